#pragma once

// A chart's appearance as the program keeps it (colours, fonts, show-flags), where the charts
// get it from, which record a chart reads and the chart-style bits the show-flags stand for.
#include "tesk/ChartTypes.h"

#include <array>
#include <functional>
#include <optional>

// The records: one per chart kind and a fifth that every kind uses when all charts look the same.
inline constexpr int kChartAppearanceRecords = 5;
inline constexpr int kChartAppearanceCommon = 4;
inline constexpr int kChartAppearanceColours = 13;

struct ChartAppearance
{
    struct Colour
    {
        COLORREF color = 0;
        bool named = false; // only named colours reach the chart
    };
    std::array<Colour, kChartAppearanceColours> colours{};
    LOGFONT title{};
    LOGFONT xTitle{};
    LOGFONT yTitle{};
    LOGFONT labels{};
    int flags = -1;
};

// The program's records by index; without a source (or an empty answer) charts keep the chart
// library's own look.
using ChartAppearanceSource = std::function<std::optional<ChartAppearance>(int record)>;
void SetChartAppearanceSource(ChartAppearanceSource source);
std::optional<ChartAppearance> CurrentChartAppearance(int record);

// The record a chart asking for `record` reads; an index out of range reads record 0.
int ChartAppearanceRecord(int record, bool allPlotsSame);

// Show-flag bits of a record.
inline constexpr int kShowYLabelsInside = 0x01;
inline constexpr int kShowGrid = 0x02;
inline constexpr int kShowTitle = 0x04;
inline constexpr int kShowXLabels = 0x08;
inline constexpr int kShowXTitle = 0x10;
inline constexpr int kShowYLabels = 0x20;
inline constexpr int kShowYTitle = 0x40;

// The chart-style bits the show-flags decide; the chart's other bits stay as they are.
inline constexpr DWORD kAppearanceStyleMask = 0x81C073;

// The style bits of the flags in a view type (0 impulse and 1 step have no minor grid).
DWORD ChartStyleFromFlags(int flags, int viewType);

// The style bits to set within the mask. With reset the sub-document's chosen style is cleared;
// without, a chosen style wins over the flags.
DWORD ResolveAppearanceStyle(DWORD flagBits, DWORD& subDocStyle, bool reset);
