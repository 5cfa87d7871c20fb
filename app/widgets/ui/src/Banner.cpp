/*
 * Paints the program's name as a banner in a chart area and, on request, a sample-rate stamp
 * placed relative to it. DrawBanner works out the banner's rectangle first and returns it even
 * when the target is null, so the same call can serve for layout alone. An empty banner leaves out
 * the stamp as well, while a name font that cannot be made leaves out only the name.
 */
#include "widgets/ui/Banner.h"

#include "widgets/BannerLayout.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr COLORREF kBannerColor = RGB(70, 96, 140);
constexpr COLORREF kGrayText = RGB(109, 109, 109);

LOGFONT Font(const char* face, LONG height, LONG weight, BYTE italic)
{
    LOGFONT lf{};
    lf.lfHeight = -height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    // The structure starts zeroed and its last byte is not copied over, so a face name that is too
    // long is cut but still terminated.
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    return lf;
}

} // namespace

CRect DrawBanner(CChartPaintTarget* dc, const CRect& area, BOOL stamp)
{
    const CRect banner = BannerRect(area, kBannerFrameWidth, kBannerFrameHeight);
    if (dc == nullptr || banner.IsRectEmpty())
        return banner;
    // Our picture: the program's name, right-aligned on the banner's baseline.
    CChartFont font;
    TEXTMETRIC metrics;
    // Three fifths of the banner's height, so 50 gives 30; at least 1, because a font height of 0
    // asks for the default size.
    const LONG height = std::max<LONG>(1, banner.Height() * 3 / 5);
    if (dc->CreateFont(font, Font("DejaVu Sans", height, 700, 1), false, metrics)) {
        dc->SetClipRect(&banner);
        dc->TextOut(banner.right - banner.Height() / 10, banner.bottom - banner.Height() / 5,
                    "Halvane", font, kBannerColor, TA_RIGHT | TA_BOTTOM);
        dc->SetClipRect(nullptr);
    }
    if (stamp)
        DrawSampleRateStamp(dc, StampArea(area, banner));
    return banner;
}

CRect DrawSampleRateStamp(CChartPaintTarget* dc, const CRect& area)
{
    const int dpi = dc->GetLogPixelsY();
    CChartFont large, small;
    TEXTMETRIC largeMetrics, smallMetrics;
    // Points become pixels: 28 points at 96 dpi give 28 * 96 / 72 = 37.
    dc->CreateFont(large, Font("Script MT Bold", 28 * dpi / 72, 700, 0), false, largeMetrics);
    dc->CreateFont(small, Font("Lucida Console", 8 * dpi / 72, 400, 0), false, smallMetrics);
    const CSize number = dc->GetTextExtent(large, "96");
    const CSize unit = dc->GetTextExtent(small, "kHz");
    // The text metrics hold no descent: a fifth of the height stands for it.
    const int baseline = area.bottom - largeMetrics.tmHeight / 5;
    const int left = area.right - number.cx - unit.cx;
    dc->TextOut(left, baseline, "96", large, kGrayText, TA_LEFT | TA_BOTTOM);
    dc->TextOut(left + number.cx, baseline, "kHz", small, kGrayText, TA_LEFT | TA_BOTTOM);
    return CRect(left, baseline - number.cy, area.right, baseline);
}
