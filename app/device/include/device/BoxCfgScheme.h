#pragma once

// How the configuration diagram is drawn: its five colours (background, borders, filters,
// selected filter, text), its font and its flags. The program copies the application's scheme
// into this record; the diagram never reaches the settings itself.
#include "tesk/ChartTypes.h"
#include "win/Gdi.h"

#include <array>

inline constexpr int kBoxCfgSchemeShowProperties = 1;
inline constexpr int kBoxCfgSchemeSync = 2;
inline constexpr int kBoxCfgSchemeDropShadows = 4;

enum BoxCfgSchemeColor {
    kSchemeBackground = 0,
    kSchemeBorders = 1,
    kSchemeFilters = 2,
    kSchemeSelectedFilter = 3,
    kSchemeText = 4
};

struct BoxCfgScheme
{
    std::array<COLORREF, 5> colors{};
    LOGFONT font{};
    int flags = 7;
};

// The system colours, Tahoma at height -12, every flag set.
BoxCfgScheme DefaultBoxCfgScheme();
// The colour scaled to `percent` brightness, each component clamped to 255.
COLORREF PixelAlpha(COLORREF color, int percent);
