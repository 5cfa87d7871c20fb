/*
 * Draws a logo, splits a drawing into colours and a mask, and shows a picture on a background
 * colour in a widget. PictureColours and PictureMask turn an image with alpha into two images of
 * equal size, the form SetBitmap takes for blending. The blend happens once, when the picture is
 * set, so paintEvent only has to scale the stored result. BitsOf and ImageOf convert between
 * QImage and the pixel vector that BlendPicture works on.
 */
#include "device/ui/PictureCtrl.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>

namespace {

// Rows are packed without gaps, so pixel (x, y) sits at y * width + x: in an image 4 wide, (1, 2)
// is element 9. ImageOf reads by the same rule.
PictureBits BitsOf(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    PictureBits bits{rgb.width(), rgb.height(), {}};
    // The cast comes first so that the product is computed in size_t and not in int.
    bits.pixels.reserve(static_cast<std::size_t>(rgb.width()) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        bits.pixels.insert(bits.pixels.end(), line, line + rgb.width());
    }
    return bits;
}

// Needs at least width * height pixels. The top byte is forced to 0xFF because Format_RGB32
// expects it there, whatever the blend left in it.
QImage ImageOf(const PictureBits& bits)
{
    QImage image(bits.width, bits.height, QImage::Format_RGB32);
    for (int y = 0; y < bits.height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < bits.width; ++x)
            line[x] = bits.pixels[static_cast<std::size_t>(y) * bits.width + x] | 0xFF000000u;
    }
    return image;
}

} // namespace

QImage IOManagerLogo(const QSize& size)
{
    QImage drawing(size, QImage::Format_ARGB32_Premultiplied);
    drawing.fill(Qt::transparent);
    QPainter p(&drawing);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Drawn in a 600 x 200 box, kept in shape and centred.
    const double scale = std::min(size.width() / 600.0, size.height() / 200.0);
    // For a size of 300 x 200 the scale is min(0.5, 1) = 0.5, the box becomes 300 x 100 and the
    // shift is 0 across and 50 down. The shift must come before the scaling, as it is measured in
    // unscaled pixels.
    p.translate((size.width() - 600 * scale) / 2, (size.height() - 200 * scale) / 2);
    p.scale(scale, scale);
    const QColor blue(0x2F, 0x6F, 0xC0), navy(0x1D, 0x3F, 0x6E), green(0x2E, 0x9E, 0x3F),
        amber(0xE8, 0xA8, 0x20);
    p.setPen(QPen(navy, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(blue);
    p.drawPolygon(QPolygonF({QPointF(40, 78), QPointF(78, 78), QPointF(128, 38), QPointF(128, 162),
                             QPointF(78, 122), QPointF(40, 122)}));
    p.setPen(QPen(green, 12, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int arc = 0; arc < 3; ++arc) {
        // The arcs start at x 152, 176 and 200 and reach 28, 48 and 68 above and below y = 100. A
        // quadratic curve goes only halfway to its control point, so the first one bulges to 166,
        // not 180.
        const double x = 152 + 24 * arc, reach = 28 + 18 * arc, half = 28 + 20 * arc;
        QPainterPath sound(QPointF(x, 100 - half));
        sound.quadTo(QPointF(x + reach, 100), QPointF(x, 100 + half));
        p.drawPath(sound);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(104);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    p.setFont(font);
    p.setPen(navy);
    p.drawText(QPointF(262, 128), QStringLiteral("TAVO"));
    p.setPen(Qt::NoPen);
    p.setBrush(amber);
    p.drawRoundedRect(QRectF(266, 146, 300, 10), 5, 5);
    // Ended by hand so that no painter is active on the image when it is converted.
    p.end();
    return drawing.convertToFormat(QImage::Format_ARGB32);
}

QImage PictureColours(const QImage& drawing)
{
    // Straight alpha is needed here: in a premultiplied image a half-transparent 200 is stored as
    // about 100 and would come out too dark.
    const QImage straight = drawing.convertToFormat(QImage::Format_ARGB32);
    QImage colours(straight.size(), QImage::Format_RGB32);
    for (int y = 0; y < straight.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(colours.scanLine(y));
        for (int x = 0; x < straight.width(); ++x)
            to[x] = qRgb(qRed(from[x]), qGreen(from[x]), qBlue(from[x]));
    }
    return colours;
}

// Writes alpha as a grey level: transparent gives black, opaque white, and an alpha of 128 gives
// (128, 128, 128).
QImage PictureMask(const QImage& drawing)
{
    const QImage straight = drawing.convertToFormat(QImage::Format_ARGB32);
    QImage mask(straight.size(), QImage::Format_RGB32);
    for (int y = 0; y < straight.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < straight.width(); ++x)
            to[x] = qRgb(qAlpha(from[x]), qAlpha(from[x]), qAlpha(from[x]));
    }
    return mask;
}

CPictureCtrl::CPictureCtrl(QWidget* parent) : QWidget(parent)
{
    setObjectName("PictureCtrl");
}

bool CPictureCtrl::SetBitmap(const QImage& image, const QImage& mask, COLORREF background)
{
    // The old picture is dropped first, so a null image or a failed blend leaves the control
    // empty. update() only schedules the repaint, which is why it can come before the new picture
    // is stored.
    m_bLoaded = false;
    m_background = background;
    m_picture = QImage();
    update();
    if (image.isNull())
        return false;
    // Without a mask there is nothing to blend, and the image is kept as it came.
    if (mask.isNull()) {
        m_picture = image;
        m_bLoaded = true;
        return true;
    }
    PictureBits blended;
    if (!BlendPicture(BitsOf(image), BitsOf(mask), background, blended))
        return false;
    m_picture = ImageOf(blended);
    m_bLoaded = true;
    return true;
}

// Until a picture is loaded, or when FitPicture finds no rectangle for it, not even the background
// is filled.
void CPictureCtrl::paintEvent(QPaintEvent*)
{
    if (!m_bLoaded)
        return;
    const std::optional<PictureRect> target =
        FitPicture(width(), height(), m_picture.width(), m_picture.height());
    if (!target)
        return;
    QPainter painter(this);
    const QColor back(GetRValue(m_background), GetGValue(m_background), GetBValue(m_background));
    painter.fillRect(rect(), back);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(target->x, target->y, target->width, target->height), m_picture);
}
