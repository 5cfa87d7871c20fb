#pragma once

// The program's banner on charts and printouts, with the "96 kHz" stamp of 96 kHz data.
#include "tesk/ChartPaintTarget.h"

// The banner picture's frame, width to height.
inline constexpr int kBannerFrameWidth = 400;
inline constexpr int kBannerFrameHeight = 100;

// Draws the banner right-aligned at full height of the area and, with the stamp, the stamp
// left of it (StampArea). Returns the banner's rectangle.
CRect DrawBanner(CChartPaintTarget* dc, const CRect& area, BOOL stamp);
// The stamp at the bottom right of the area: "96" large, "kHz" small, in grey. Returns the
// rectangle drawn.
CRect DrawSampleRateStamp(CChartPaintTarget* dc, const CRect& area);
