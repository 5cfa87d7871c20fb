#pragma once

// Where the banner goes on a chart or a printout.
#include "tesk/ChartTypes.h"

// The banner drawn right-aligned at full height of the area, its width from the picture's
// frame; and, with the stamp, the sample-rate stamp's area, which ends one fifth of the
// banner's width left of it.
CRect BannerRect(const CRect& area, int frameWidth, int frameHeight);
CRect StampArea(const CRect& area, const CRect& banner);
