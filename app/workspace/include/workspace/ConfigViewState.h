#pragma once

// The display state of an open device-configuration window, the block its sub-document writes
// into the project's view state: the EQ plot's pen and colour cursor, the current profile, the
// pens of the six outputs' plots (and one spare) for the Filters and the Equalizer/Result charts,
// and the splitter layout of the window (from version 3).
#include "mfc/Archive.h"
#include "win/WinTypes.h"
#include "workspace/WindowState.h"

#include <array>

inline constexpr WORD kConfigViewStateSchema = 0x0203;

struct ConfigViewState
{
    static constexpr int kPlotRows = 2;
    static constexpr int kPlotsPerRow = 7;
    static constexpr LONG kProfileCount = 4; // 0 "Bypass", 1 to 3 the profiles

    LONG eqColourCycleIndex = 0;
    LONG eqColour = 0;
    LONG eqLineStyle = 0;
    std::array<LONG, 2> reserved{};
    LONG currentProfile = 1;
    std::array<std::array<LONG, kPlotsPerRow>, kPlotRows> plotColours{};
    std::array<std::array<LONG, kPlotsPerRow>, kPlotRows> plotLineStyles{};
    SplitterLayout layout;
    friend bool operator==(const ConfigViewState&, const ConfigViewState&) = default;
};

// Storing writes version 3. Loading reads by the block's version (1: no reserved words; 1 and 2:
// no layout, which is then all zero) and returns it. A current profile outside 0 to 3 is
// refused with CArchiveException(badIndex): it indexes the profiles. A refused schema word throws
// the schema routine's badSchema.
int SerializeConfigViewState(CArchive& ar, ConfigViewState& state);
