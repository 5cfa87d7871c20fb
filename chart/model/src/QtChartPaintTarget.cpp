/*
 * Paints chart shapes and text through a QPainter and measures text on a QPaintDevice, turning
 * GDI-style rectangles, brushes, pens and fonts into Qt ones. The painter may be null: drawing
 * then does nothing, while measuring still works. Measuring and painting build their fonts by the
 * same conversion, so extents match what is drawn. Lines use the pen and raster mode set on the
 * target beforehand, and whole-pixel lines pass through the fractional version.
 */
#include "tesk/QtChartPaintTarget.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QRect ToQRect(const CRect& rc)
{
    // Right and bottom are exclusive, so left 10 and right 20 become a width of 10 covering pixels
    // 10 to 19.
    return QRect(rc.left, rc.top, rc.Width(), rc.Height());
}

bool IsVertical(const CChartFont& font)
{
    // Escapement counts tenths of a degree. Just the quarter turn is recognised; text at other
    // angles is drawn level.
    return font.m_lf.lfEscapement == 900;
}
} // namespace

QtChartPaintTarget::QtChartPaintTarget(QPaintDevice* device, QPainter* painter, bool printing)
    : m_pDevice(device), m_pPainter(painter), m_bPrinting(printing)
{
}

int QtChartPaintTarget::GetLogPixelsX() const
{
    return m_pDevice->logicalDpiX();
}

int QtChartPaintTarget::GetLogPixelsY() const
{
    return m_pDevice->logicalDpiY();
}

QFont QtChartPaintTarget::ToQFont(const CChartFont& font) const
{
    const LOGFONT& lf = font.m_lf;
    QFont q(QString::fromLatin1(lf.lfFaceName));
    q.setStyleStrategy(QFont::PreferDefault);
    q.setHintingPreference(QFont::PreferNoHinting);
    // The sign is dropped, so -12 and 12 both give 12. The floor of 1 is there because Qt refuses
    // a size of zero.
    const int height = std::max<LONG>(1, std::abs(lf.lfHeight));
    // A point size grows with the device's resolution, a pixel size does not. Qt reports a point
    // size of -1 for a font set in pixels, which TextOut relies on.
    if (font.m_bPointFont)
        q.setPointSizeF(height);
    else
        q.setPixelSize(height);
    // Weights shrink to two steps: 700 and above is bold, 600 is still normal.
    q.setWeight(lf.lfWeight >= FW_BOLD ? QFont::Bold : QFont::Normal);
    q.setItalic(lf.lfItalic != 0);
    q.setUnderline(lf.lfUnderline != 0);
    return q;
}

bool QtChartPaintTarget::CreateFont(CChartFont& font, const LOGFONT& lf, bool pointFont,
                                    TEXTMETRIC& metrics)
{
    font.m_lf = lf;
    font.m_bPointFont = pointFont;
    font.m_bValid = true;
    // The font's fields must be filled in before this, since ToQFont reads them. No QFont is kept;
    // one is built again at each use.
    const QFontMetrics fm(ToQFont(font), m_pDevice);
    metrics.tmHeight = fm.height();
    metrics.tmAveCharWidth = fm.averageCharWidth();
    // Qt may report a negative leading, which would pull lines together.
    metrics.tmExternalLeading = std::max(0, fm.leading());
    return true;
}

CSize QtChartPaintTarget::GetTextExtent(const CChartFont& font, const char* text)
{
    const QFontMetrics fm(ToQFont(font), m_pDevice);
    return CSize(fm.horizontalAdvance(QString::fromUtf8(text)), fm.height());
}

bool QtChartPaintTarget::RectVisible(const CRect& rc) const
{
    // Tests against the whole device, without regard to a clip rectangle.
    return !rc.IsRectEmpty() &&
           ToQRect(rc).intersects(QRect(0, 0, m_pDevice->width(), m_pDevice->height()));
}

void QtChartPaintTarget::SetClipRect(const CRect* rc)
{
    if (m_pPainter == nullptr)
        return;
    if (rc == nullptr)
        m_pPainter->setClipping(false);
    else
        m_pPainter->setClipRect(ToQRect(*rc));
}

void QtChartPaintTarget::PatBlt(const CRect& rc, const CChartBrush& brush)
{
    if (m_pPainter == nullptr || rc.IsRectEmpty())
        return;
    switch (brush.m_kind) {
    case CChartBrush::none:
        return;
    case CChartBrush::solid:
        m_pPainter->fillRect(ToQRect(rc), ToQColor(brush.m_color));
        return;
    case CChartBrush::hatch:
        // The diagonal pattern leaves its gaps unpainted, so the background has to be filled
        // first.
        m_pPainter->fillRect(ToQRect(rc), ToQColor(brush.m_backColor));
        m_pPainter->fillRect(ToQRect(rc), QBrush(ToQColor(brush.m_color), Qt::BDiagPattern));
        return;
    case CChartBrush::pattern: {
        const int n = brush.m_nPatternSize;
        if (n <= 0)
            return;
        QImage tile(n, n, QImage::Format_RGB32);
        // Colours are stored row by row: with n = 8, the pixel at x 3, y 2 comes from entry 19.
        // The pattern must hold n * n entries.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                tile.setPixelColor(x, y,
                                   ToQColor(brush.m_pattern[static_cast<std::size_t>(y) * n + x]));
        // Patterns line up with the device origin, as brushes do on every device context.
        m_pPainter->setBrushOrigin(0, 0);
        m_pPainter->fillRect(ToQRect(rc), QBrush(tile));
        return;
    }
    }
}

void QtChartPaintTarget::FrameRect(const CRect& rc, const CChartBrush& brush)
{
    // Four strips one pixel thick, kept inside rc: for 0 to 10 they lie on rows and columns 0 and
    // 9.
    PatBlt(CRect(rc.left, rc.top, rc.right, rc.top + 1), brush);
    PatBlt(CRect(rc.left, rc.bottom - 1, rc.right, rc.bottom), brush);
    PatBlt(CRect(rc.left, rc.top, rc.left + 1, rc.bottom), brush);
    PatBlt(CRect(rc.right - 1, rc.top, rc.right, rc.bottom), brush);
}

void QtChartPaintTarget::Draw3dRect(const CRect& rc, COLORREF topLeft, COLORREF bottomRight)
{
    if (m_pPainter == nullptr)
        return;
    // The top and left strips stop one pixel short, so the top right and bottom left corners take
    // the bottomRight colour.
    m_pPainter->fillRect(QRect(rc.left, rc.top, rc.Width() - 1, 1), ToQColor(topLeft));
    m_pPainter->fillRect(QRect(rc.left, rc.top, 1, rc.Height() - 1), ToQColor(topLeft));
    m_pPainter->fillRect(QRect(rc.right - 1, rc.top, 1, rc.Height()), ToQColor(bottomRight));
    m_pPainter->fillRect(QRect(rc.left, rc.bottom - 1, rc.Width(), 1), ToQColor(bottomRight));
}

void QtChartPaintTarget::DrawFocusRect(const CRect& rc)
{
    if (m_pPainter == nullptr || rc.IsRectEmpty())
        return;
    m_pPainter->save();
    QPen pen(Qt::black, 0, Qt::DotLine);
    pen.setCosmetic(true);
    m_pPainter->setPen(pen);
    m_pPainter->setBrush(Qt::NoBrush);
    // An outline drawn by Qt covers one pixel more than the width given, hence the - 1.
    m_pPainter->drawRect(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1));
    m_pPainter->restore();
}

void QtChartPaintTarget::TextOut(int x, int y, const char* text, const CChartFont& font,
                                 COLORREF color, UINT align)
{
    if (m_pPainter == nullptr || text == nullptr || *text == '\0')
        return;
    const QFont q = ToQFont(font);
    const QFontMetrics fm(q, m_pDevice);
    const QString s = QString::fromUtf8(text);
    const int width = fm.horizontalAdvance(s);
    int dx = 0;
    // TA_CENTER contains the bit of TA_RIGHT, so it is compared as a whole and tested first;
    // otherwise centred text would be taken as right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        dx = -width / 2;
    else if ((align & TA_RIGHT) == TA_RIGHT)
        dx = -width;
    const int dy = (align & TA_BOTTOM) != 0 ? -fm.height() : 0;
    m_pPainter->save();
    // A point size counts on the painter's device; where that is not the device measured on
    // (a print preview paints the printer's pixels scaled onto the screen) it is scaled to
    // come out as large as on the measured device.
    QFont painted = q;
    const QPaintDevice* target = m_pPainter->device();
    // For example, size 10 measured at 600 dpi and painted on a 96 dpi device becomes 62.5. Pixel
    // fonts are left alone.
    if (q.pointSizeF() > 0 && target != nullptr && target != m_pDevice &&
        target->logicalDpiY() > 0 && target->logicalDpiY() != m_pDevice->logicalDpiY())
        painted.setPointSizeF(q.pointSizeF() * m_pDevice->logicalDpiY() / target->logicalDpiY());
    m_pPainter->setFont(painted);
    m_pPainter->setPen(ToQColor(color));
    // Moving the origin before turning keeps dx and dy along the text's own axes, so alignment
    // also works for vertical text.
    m_pPainter->translate(x, y);
    if (IsVertical(font))
        m_pPainter->rotate(-90.0); // the text runs upwards from the reference point
    // Qt places text by its baseline; adding the ascent makes dy the top of the line.
    m_pPainter->drawText(QPoint(dx, dy + fm.ascent()), s);
    m_pPainter->restore();
}

void QtChartPaintTarget::Polyline(const CPoint* points, int count)
{
    // A negative count would turn into a huge size here; as zero it reaches PolylineF, which
    // returns.
    std::vector<CChartPointF> between(static_cast<std::size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        between[static_cast<std::size_t>(i)] = {double(points[i].x), double(points[i].y)};
    PolylineF(between.data(), count);
}

void QtChartPaintTarget::PolylineF(const CChartPointF* points, int count)
{
    if (m_pPainter == nullptr || count < 1 || !m_pen.m_bValid)
        return;
    Qt::PenStyle style = Qt::SolidLine;
    if (m_pen.m_nStyle == PS_DOT)
        style = Qt::DotLine;
    else if (m_pen.m_nStyle == PS_DASH)
        style = Qt::DashLine;
    QPen pen(ToQColor(m_pen.m_color), m_pen.m_bGeometric ? std::max(1, m_pen.m_nWidth) : 1, style,
             Qt::FlatCap, Qt::BevelJoin);
    // Smooth curves, drawn through the pixel centres so that level runs stay sharp; an
    // inverting line is drawn plain, so that drawing it twice removes it.
    const bool inverting = GetROP2() == R2_NOTXORPEN;
    const double centre = pen.width() % 2 == 1 ? 0.5 : 0.0;
    QPolygonF polygon(count);
    for (int i = 0; i < count; ++i)
        polygon[i] = QPointF(points[i].x + centre, points[i].y + centre);
    m_pPainter->save();
    m_pPainter->setRenderHint(QPainter::Antialiasing, !inverting);
    // Paint engines without raster operations keep the ordinary composition mode.
    if (inverting && m_pPainter->paintEngine() != nullptr &&
        m_pPainter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        m_pPainter->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    m_pPainter->setPen(pen);
    m_pPainter->drawPolyline(polygon);
    m_pPainter->restore();
}
