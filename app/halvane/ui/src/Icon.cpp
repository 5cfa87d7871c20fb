/*
 * Draws the program's icon in code with QPainter, so that one drawing on a 256-unit canvas serves
 * each size. HalvaneIconImage paints a single image and HalvaneIcon collects five of them into one
 * QIcon.
 */
#include "halvane/ui/Icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QImage HalvaneIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates below are in 256ths of the icon's edge, so strokes shrink with it: at size 16
    // the curve's 12-unit pen is 0.75 pixel wide.
    p.scale(size / 256.0, size / 256.0);
    QLinearGradient face(0, 16, 0, 240);
    face.setColorAt(0, QColor(0x1F, 0x4A, 0x80));
    face.setColorAt(1, QColor(0x0B, 0x1C, 0x33));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 40, 40);
    p.setPen(QPen(QColor(255, 255, 255, 31), 3));
    for (int y : {92, 128, 164})
        p.drawLine(48, y, 208, y);
    for (int x : {88, 128, 168})
        p.drawLine(x, 60, x, 196);
    QPainterPath curve(QPointF(44, 150));
    curve.cubicTo(70, 92, 92, 88, 112, 128);
    curve.cubicTo(132, 168, 150, 176, 176, 128);
    curve.cubicTo(190, 104, 204, 104, 212, 112);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x5C, 0xC8, 0xFF), 12, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(curve);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xF2, 0xFF));
    p.drawEllipse(QPointF(64, 196), 10, 10);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xE8, 0xF2, 0xFF), 7, Qt::SolidLine, Qt::RoundCap));
    // QPainter counts angles in sixteenths of a degree: this arc runs from -50 to +50 degrees,
    // opening towards the right.
    p.drawArc(QRectF(64, 178, 36, 36), -50 * 16, 100 * 16);
    p.drawArc(QRectF(50, 164, 64, 64), -45 * 16, 90 * 16);
    return image;
}

QIcon HalvaneIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 128, 256})
        icon.addPixmap(QPixmap::fromImage(HalvaneIconImage(size)));
    return icon;
}
