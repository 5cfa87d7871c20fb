#pragma once

// A chart window's place on screen as project files keep it: the 44-byte window placement of the
// program's first platform and the 20-byte splitter layout of its chart frame. Both are kept as
// read, field for field, so that a load and a save give back the same bytes even where this
// platform's geometry has no place for a field; they meet Qt geometry only in FrameGeometryOf
// and PlacementWithGeometry.
#include "mfc/Archive.h"
#include "win/WinTypes.h"

#include <array>
#include <vector>

struct WindowPoint
{
    LONG x = 0;
    LONG y = 0;
    friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
};

struct WindowRect
{
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

struct WindowPlacement
{
    static constexpr UINT kSize = 44;
    static constexpr UINT kShowNormal = 1;
    static constexpr UINT kShowMinimized = 2;
    static constexpr UINT kShowMaximized = 3;

    UINT length = kSize;
    UINT flags = 0;
    UINT showCmd = kShowNormal;
    WindowPoint minPosition;
    WindowPoint maxPosition;
    WindowRect normalPosition;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// Five values from the chart frame's first splitter; all 0 when the frame had none.
struct SplitterLayout
{
    static constexpr UINT kSize = 20;

    LONG valid = 0;
    std::array<LONG, 2> rowHeight{};
    std::array<LONG, 2> rowMinimum{};
    friend bool operator==(const SplitterLayout&, const SplitterLayout&) = default;
};

void SerializePlacement(CArchive& ar, WindowPlacement& placement);
void SerializeSplitterLayout(CArchive& ar, SplitterLayout& layout);

// What a Qt frame needs: the normal geometry (QWidget::setGeometry, x/y/width/height) and how it
// is shown (showNormal, showMinimized, showMaximized).
struct FrameGeometry
{
    enum class Show { normal, minimized, maximized };

    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    Show show = Show::normal;
    friend bool operator==(const FrameGeometry&, const FrameGeometry&) = default;
};

FrameGeometry FrameGeometryOf(const WindowPlacement& placement);
// The placement to save for a frame: `previous` (the one read, or a default) with the normal
// rectangle and show state of the frame; the fields Qt has no word for stay as they were.
WindowPlacement PlacementWithGeometry(const WindowPlacement& previous,
                                      const FrameGeometry& geometry);
// Row heights for QSplitter::setSizes; empty when the layout is not valid.
std::vector<int> SplitterSizesOf(const SplitterLayout& layout);
