/*
 * Fills LOGFONT structures for chart text: each entry point passes its weight to one shared
 * template, bold for titles, normal for labels and legend.
 */
#include "tesk/ChartFonts.h"

#include <cstdio>
#include <cstring>

namespace {

void DefaultFont(LOGFONT& lf, LONG weight)
{
    std::memset(&lf, 0, sizeof lf);
    // Negative means character height rather than cell height, here 12 logical units.
    lf.lfHeight = -12;
    lf.lfWeight = weight;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfClipPrecision = CLIP_CHARACTER_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = 0;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", ChartDefaultFace);
}

} // namespace

void GetDefaultChartTitleFont(LOGFONT& lf)
{
    DefaultFont(lf, FW_BOLD);
}

void GetDefaultChartAxisTitleFont(LOGFONT& lf)
{
    DefaultFont(lf, FW_BOLD);
}

void GetDefaultChartLabelsFont(LOGFONT& lf)
{
    DefaultFont(lf, FW_NORMAL);
}

void GetDefaultChartLegendFont(LOGFONT& lf)
{
    DefaultFont(lf, FW_NORMAL);
}
