/*
 * Captures a frame window's rectangle, show state and splitter layout as a ViewStateWindow, and
 * puts a stored geometry back on a frame. Restoring covers the rectangle and show state but not
 * the splitter.
 */
#include "workspace/ui/FrameViewState.h"

#include "widgets/ui/TavoFrame.h"
#include "workspace/WindowState.h"

ViewStateWindow FrameViewState(CTavoFrame* frame)
{
    ViewStateWindow state;
    if (!frame)
        return state;
    FrameGeometry geometry;
    // While maximized or minimized, the frame's own rectangle is not the one to return to, so the
    // normal one is taken.
    const QRect normal =
        frame->isMaximized() || frame->isMinimized() ? frame->normalGeometry() : frame->geometry();
    geometry.x = normal.x();
    geometry.y = normal.y();
    geometry.width = normal.width();
    geometry.height = normal.height();
    geometry.show = frame->isMaximized()   ? FrameGeometry::Show::maximized
                    : frame->isMinimized() ? FrameGeometry::Show::minimized
                                           : FrameGeometry::Show::normal;
    state.placement = PlacementWithGeometry(WindowPlacement{}, geometry);
    SPLITTER_LAYOUT layout;
    frame->ReadSplitterLayout(&layout);
    state.layout = {layout.bValid, {layout.nCur0, layout.nCur1}, {layout.nMin0, layout.nMin1}};
    return state;
}

// False means that no show call was made, even if the rectangle was set.
bool RestoreFrameGeometry(CTavoFrame* frame, const FrameGeometry& geometry)
{
    // Set before maximizing, so that this rectangle is the one the frame later returns to.
    if (geometry.width > 0 && geometry.height > 0)
        frame->setGeometry(geometry.x, geometry.y, geometry.width, geometry.height);
    if (geometry.show == FrameGeometry::Show::maximized)
        frame->showMaximized();
    else if (geometry.show == FrameGeometry::Show::minimized)
        frame->showMinimized();
    else
        return false;
    return true;
}
