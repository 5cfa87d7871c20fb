#include "widgets/ChartAppearance.h"

#include <utility>

namespace {

ChartAppearanceSource& Source()
{
    static ChartAppearanceSource source;
    return source;
}

} // namespace

void SetChartAppearanceSource(ChartAppearanceSource source)
{
    Source() = std::move(source);
}

std::optional<ChartAppearance> CurrentChartAppearance(int record)
{
    if (!Source())
        return std::nullopt;
    return Source()(record);
}

int ChartAppearanceRecord(int record, bool allPlotsSame)
{
    if (allPlotsSame)
        return kChartAppearanceCommon;
    return record >= 0 && record < kChartAppearanceRecords ? record : 0;
}

DWORD ChartStyleFromFlags(int flags, int viewType)
{
    struct Bit
    {
        int flag;
        DWORD style;
    };
    // The chart's bits: x axis 0x1, y axis 0x2, title 0x10, x title 0x20, y title 0x40,
    // x and y grid 0xC000, y labels inside 0x10000, minor x grid 0x800000.
    const bool time = viewType == 0 || viewType == 1;
    const Bit bits[] = {
        {kShowGrid, time ? 0xC000u : 0x80C000u},
        {kShowTitle, 0x10},
        {kShowXLabels, 0x1},
        {kShowXTitle, 0x20},
        {kShowYLabelsInside, 0x10000},
        {kShowYLabels, 0x2},
        {kShowYTitle, 0x40},
    };
    DWORD style = 0;
    for (const Bit& bit : bits)
        if ((flags & bit.flag) != 0)
            style |= bit.style;
    return style;
}

DWORD ResolveAppearanceStyle(DWORD flagBits, DWORD& subDocStyle, bool reset)
{
    if (reset)
        subDocStyle = 0;
    else if (subDocStyle != 0)
        flagBits = subDocStyle; // (flags AND chosen) OR chosen is the chosen style itself
    return flagBits & kAppearanceStyleMask;
}
