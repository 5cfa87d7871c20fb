/*
 * Archives window placements and splitter layouts field by field, and converts them to and from
 * simpler geometry. Each serializer handles both directions, so the order of its fields is the
 * stored format and can't change without breaking existing data. Converting out replaces unusable
 * sizes with 0, while converting back starts from the previous placement to keep the fields that
 * geometry does not carry.
 */
#include "workspace/WindowState.h"

namespace {

// Reads through a local because a UINT can't bind to the DWORD reference that the archive fills.
void SerializeValue(CArchive& ar, UINT& value)
{
    if (ar.IsStoring())
        ar << static_cast<DWORD>(value);
    else {
        DWORD read = 0;
        ar >> read;
        value = read;
    }
}

void SerializeValue(CArchive& ar, LONG& value)
{
    if (ar.IsStoring())
        ar << value;
    else
        ar >> value;
}

} // namespace

void SerializePlacement(CArchive& ar, WindowPlacement& placement)
{
    SerializeValue(ar, placement.length);
    SerializeValue(ar, placement.flags);
    SerializeValue(ar, placement.showCmd);
    for (LONG* value :
         {&placement.minPosition.x, &placement.minPosition.y, &placement.maxPosition.x,
          &placement.maxPosition.y, &placement.normalPosition.left, &placement.normalPosition.top,
          &placement.normalPosition.right, &placement.normalPosition.bottom})
        SerializeValue(ar, *value);
}

void SerializeSplitterLayout(CArchive& ar, SplitterLayout& layout)
{
    for (LONG* value : {&layout.valid, &layout.rowHeight[0], &layout.rowHeight[1],
                        &layout.rowMinimum[0], &layout.rowMinimum[1]})
        SerializeValue(ar, *value);
}

FrameGeometry FrameGeometryOf(const WindowPlacement& placement)
{
    FrameGeometry geometry;
    const WindowRect& r = placement.normalPosition;
    geometry.x = r.left;
    geometry.y = r.top;
    // Widened first: a damaged rectangle must not overflow.
    const long long width = static_cast<long long>(r.right) - r.left;
    const long long height = static_cast<long long>(r.bottom) - r.top;
    // With left at 100, a right edge of 900 gives 800, while 50 gives -50 and so 0. A span too
    // large for an int also becomes 0.
    geometry.width = width > 0 && width <= 0x7FFFFFFF ? static_cast<int>(width) : 0;
    geometry.height = height > 0 && height <= 0x7FFFFFFF ? static_cast<int>(height) : 0;
    // A show command other than these two counts as normal.
    geometry.show =
        placement.showCmd == WindowPlacement::kShowMaximized   ? FrameGeometry::Show::maximized
        : placement.showCmd == WindowPlacement::kShowMinimized ? FrameGeometry::Show::minimized
                                                               : FrameGeometry::Show::normal;
    return geometry;
}

WindowPlacement PlacementWithGeometry(const WindowPlacement& previous,
                                      const FrameGeometry& geometry)
{
    WindowPlacement placement = previous;
    placement.length = WindowPlacement::kSize;
    // The reverse of FrameGeometryOf: x 100 and width 800 give a right edge of 900.
    placement.normalPosition = {geometry.x, geometry.y, geometry.x + geometry.width,
                                geometry.y + geometry.height};
    const UINT show =
        geometry.show == FrameGeometry::Show::maximized   ? WindowPlacement::kShowMaximized
        : geometry.show == FrameGeometry::Show::minimized ? WindowPlacement::kShowMinimized
                                                          : WindowPlacement::kShowNormal;
    // A frame shown as before keeps the exact word read (another normal state, say).
    if (FrameGeometryOf(previous).show != geometry.show)
        placement.showCmd = show;
    return placement;
}

// An empty result means that no valid layout was stored, which differs from two rows of height 0.
// Negative heights become 0, and the row minimums are not passed on.
std::vector<int> SplitterSizesOf(const SplitterLayout& layout)
{
    if (!layout.valid)
        return {};
    return {layout.rowHeight[0] > 0 ? layout.rowHeight[0] : 0,
            layout.rowHeight[1] > 0 ? layout.rowHeight[1] : 0};
}
