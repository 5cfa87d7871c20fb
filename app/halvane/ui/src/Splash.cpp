/*
 * Draws the splash window: a generated picture with the version text, whose border fades into the
 * desktop. Picture and mask are made once in the constructor, and Frame puts them together for
 * both paintEvent and Render. m_bFirstPaint is the state they share: the first call of Frame grabs
 * the screen and blends, later ones start from the plain picture.
 */
#include "halvane/ui/Splash.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>

#include <cmath>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

} // namespace

// The mask's blue channel is the picture's weight: 255 shows the picture, 0 the screen. With
// screen 100, picture 200 and weight 127 the result is (100 * 128 + 200 * 127) / 255 = 149. Only
// the area common to the three images is blended; beyond it the picture stays as it is.
QImage BlendOverScreen(const QImage& screen, const QImage& picture, const QImage& mask)
{
    // RGB32 gives all three images 32-bit pixels, which the casts to QRgb below rely on.
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    const QImage under = screen.convertToFormat(QImage::Format_RGB32);
    const QImage alpha = mask.convertToFormat(QImage::Format_RGB32);
    const int w = std::min({out.width(), under.width(), alpha.width()});
    const int h = std::min({out.height(), under.height(), alpha.height()});
    for (int y = 0; y < h; ++y) {
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* s = reinterpret_cast<const QRgb*>(under.constScanLine(y));
        const auto* m = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = qBlue(m[x]);
            const auto mix = [a](int scr, int pic) { return (scr * (255 - a) + pic * a) / 255; };
            o[x] = qRgb(mix(qRed(s[x]), qRed(o[x])), mix(qGreen(s[x]), qGreen(o[x])),
                        mix(qBlue(s[x]), qBlue(o[x])));
        }
    }
    return out;
}

QImage SplashPicture()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(0x12, 0x2A, 0x4C));
    sky.setColorAt(1, QColor(0x06, 0x10, 0x1E));
    p.fillRect(image.rect(), sky);
    // A response curve over a faint grid.
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    for (int x = 20; x < kWidth; x += 25)
        p.drawLine(x, 150, x, 220);
    for (int y = 150; y <= 220; y += 14)
        p.drawLine(20, y, kWidth - 20, y);
    QPainterPath curve;
    for (int x = 20; x <= kWidth - 20; ++x) {
        // t runs from 0 at x = 20 to 1 at x = 300. The curve is a damped wave that starts at y =
        // 190, ends near 183 and stays inside the grid's 150 to 220.
        const double t = (x - 20) / double(kWidth - 40);
        const double y = 190 - 18 * std::sin(t * 9.0) * std::exp(-2.5 * t) - 6 * t;
        if (x == 20)
            curve.moveTo(x, y);
        else
            curve.lineTo(x, y);
    }
    p.setPen(QPen(QColor(0x5C, 0xC8, 0xFF), 2));
    p.drawPath(curve);
    p.setPen(QColor(0xE8, 0xF2, 0xFF));
    QFont title(QStringLiteral("DejaVu Sans"), 24, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(0, 8, kWidth, 44), Qt::AlignHCenter, QStringLiteral("Halvane"));
    QFont line(QStringLiteral("DejaVu Sans"), 9);
    p.setFont(line);
    p.setPen(QColor(0xA8, 0xC0, 0xE0));
    p.drawText(QRect(0, 50, kWidth, 18), Qt::AlignHCenter,
               QStringLiteral("Loudspeaker and room calibration"));
    return image;
}

QImage SplashMask()
{
    // Opaque inside, fading out over the last 12 pixels of the border.
    QImage mask(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Distance to the nearest edge: 0 gives weight 0, 6 gives 127, and from 12 on the
            // clamp holds 255.
            const int edge = std::min({x, y, kWidth - 1 - x, kHeight - 1 - y});
            const int a = std::clamp(edge * 255 / 12, 0, 255);
            // The weight goes into blue, the channel BlendOverScreen reads.
            mask.setPixel(x, y, qRgb(0, 0, a));
        }
    }
    return mask;
}

CSplashWindow::CSplashWindow(QString versionText)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_strVersion(std::move(versionText)), m_picture(SplashPicture()), m_mask(SplashMask())
{
    setFixedSize(m_picture.size());
    setCursor(Qt::ArrowCursor);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The screen's origin is added because the primary screen need not start at 0, 0.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

QImage CSplashWindow::Frame()
{
    QImage frame = m_picture;
    // Once the window is up, a grab could catch the splash itself, so it is done only once. A
    // Render before the first paint uses up the blended frame.
    if (m_bFirstPaint) {
        m_bFirstPaint = false;
        QImage under(size(), QImage::Format_RGB32);
        // Black remains when there is no screen or the grab returns nothing; the border then fades
        // to black.
        under.fill(Qt::black);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QPixmap grabbed = screen->grabWindow(0, x(), y(), width(), height());
            if (!grabbed.isNull())
                under = grabbed.toImage();
        }
        frame = BlendOverScreen(under, m_picture, m_mask);
    }
    QPainter p(&frame);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // Drawn after the blending, so the mask does not dim it. A long version text runs on beyond
    // the 130 pixel box instead of being cut.
    p.drawText(QRect(80, 75, 130, 135), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine |
                                            Qt::TextDontClip,
               m_strVersion);
    return frame;
}

QImage CSplashWindow::Render()
{
    return Frame();
}

void CSplashWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, Frame());
}
