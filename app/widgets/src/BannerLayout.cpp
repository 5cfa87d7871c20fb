/*
 * Fits a frame of given proportions to an area's full height at its right edge, and leaves the
 * rest, less a gap, for a stamp.
 */
#include "widgets/BannerLayout.h"

#include <algorithm>

CRect BannerRect(const CRect& area, int frameWidth, int frameHeight)
{
    if (frameHeight == 0)
        return CRect(area.right, area.top, area.right, area.bottom);
    const LONG height = area.bottom - area.top;
    const LONG width = static_cast<LONG>(static_cast<long long>(height) * frameWidth / frameHeight);
    CRect banner(area.right - width, area.top, area.right, area.bottom);
    // A banner wider than the area is squeezed to it.
    banner.left = std::clamp(banner.left, area.left, area.right);
    return banner;
}

CRect StampArea(const CRect& area, const CRect& banner)
{
    CRect stamp = area;
    stamp.right = banner.left - (banner.right - banner.left) / 5;
    return stamp;
}
