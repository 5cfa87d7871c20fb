#include "device/ui/PictureCtrl.h"

#include <QPainter>

namespace {

PictureBits BitsOf(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    PictureBits bits{rgb.width(), rgb.height(), {}};
    bits.pixels.reserve(static_cast<std::size_t>(rgb.width()) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        bits.pixels.insert(bits.pixels.end(), line, line + rgb.width());
    }
    return bits;
}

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

CPictureCtrl::CPictureCtrl(QWidget* parent) : QWidget(parent)
{
    setObjectName("PictureCtrl");
}

bool CPictureCtrl::SetBitmap(const QImage& image, const QImage& mask, COLORREF background)
{
    m_bLoaded = false;
    m_background = background;
    m_picture = QImage();
    update();
    if (image.isNull())
        return false;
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
