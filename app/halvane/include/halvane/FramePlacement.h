#pragma once

// Where the main window opens again: its remembered normal rectangle, kept only when it lands
// on one of the screens there are now, and made to fit that screen.
#include "halvane/SettingsRecords.h"

#include <optional>
#include <vector>

// The smallest main window a remembered placement may give.
inline constexpr LONG kMinFrameWidth = 320;
inline constexpr LONG kMinFrameHeight = 200;

// The rectangle to give the window, or nothing (the window keeps its default place) when the
// remembered one is empty or its centre lies on none of the screens' work areas. It is shrunk
// to that area when larger, and moved wholly onto it.
std::optional<CRect> PlaceOnScreens(const CRect& normal, const std::vector<CRect>& screens);

// A child window's rectangle made to lie inside an area of `area`'s size (origin at the area's
// top left): shrunk to the area where larger, then moved back wholly inside. Unchanged where it
// fits, or when the area's size is not known (empty).
CRect FitIntoArea(const CRect& rect, const CSize& area);

// Whether a remembered placement opens the window maximised; a minimised one opens normal.
bool OpensMaximized(const WINDOWPLACEMENT& placement);

// The placement to keep for a window with this normal rectangle.
WINDOWPLACEMENT MakeFramePlacement(const CRect& normal, bool maximized);
