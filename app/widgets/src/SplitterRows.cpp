/*
 * Works out the chart row that leaves the legend its height when the window is resized.
 */
#include "widgets/SplitterRows.h"

#include <algorithm>

int LegendSplitterChartRow(const LegendSplitterState& state, int chartRow, int newHeight)
{
    if (!state.keepLegendHeight || state.lastWindowHeight < 0)
        return -1;
    // A row of 300 with the window going from 500 to 450 becomes 250; -1 above means no
    // adjustment.
    return std::max(0, chartRow + newHeight - state.lastWindowHeight);
}
