/*
 * Fits window rectangles into the room available, either on one of several screens or inside a
 * parent's area, and converts between a maximized flag and a WINDOWPLACEMENT.
 */
#include "halvane/FramePlacement.h"

#include <algorithm>

// The first screen that contains the rectangle's centre takes it. An empty rectangle, or a centre
// on no screen, gives nullopt and leaves the choice of position to the caller.
std::optional<CRect> PlaceOnScreens(const CRect& normal, const std::vector<CRect>& screens)
{
    if (normal.IsRectEmpty())
        return std::nullopt;
    const CPoint centre(normal.left + normal.Width() / 2, normal.top + normal.Height() / 2);
    for (const CRect& screen : screens) {
        if (screen.IsRectEmpty() || !screen.PtInRect(centre))
            continue;
        // The screen's size is applied last and so beats the minimum; this also keeps the upper
        // bound of the clamps below from falling under the lower one.
        const LONG width = std::min(std::max(normal.Width(), kMinFrameWidth), screen.Width());
        const LONG height = std::min(std::max(normal.Height(), kMinFrameHeight), screen.Height());
        const LONG left = std::clamp(normal.left, screen.left, screen.right - width);
        const LONG top = std::clamp(normal.top, screen.top, screen.bottom - height);
        return CRect(left, top, left + width, top + height);
    }
    return std::nullopt;
}

CRect FitIntoArea(const CRect& rect, const CSize& area)
{
    if (area.cx <= 0 || area.cy <= 0 || rect.IsRectEmpty())
        return rect;
    const LONG width = std::min(rect.Width(), area.cx);
    const LONG height = std::min(rect.Height(), area.cy);
    // In an area 1000 wide, a rectangle 300 wide at left 900 moves to 700; its size is cut only
    // when it exceeds the area.
    const LONG left = std::clamp(rect.left, LONG{0}, area.cx - width);
    const LONG top = std::clamp(rect.top, LONG{0}, area.cy - height);
    return CRect(left, top, left + width, top + height);
}

bool OpensMaximized(const WINDOWPLACEMENT& placement)
{
    return placement.showCmd == SW_SHOWMAXIMIZED;
}

WINDOWPLACEMENT MakeFramePlacement(const CRect& normal, bool maximized)
{
    WINDOWPLACEMENT placement;
    placement.showCmd = maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    placement.rcNormalPosition = normal;
    return placement;
}
