#pragma once

// The chart frame's legend splitter gives a change of the window's height to the chart row
// only, so the legend row keeps its height.
struct LegendSplitterState
{
    bool keepLegendHeight = false;
    int lastWindowHeight = -1; // none remembered
};

// The chart row's new height when the window becomes `newHeight` high; -1 when the splitter
// sizes its rows as usual (the flag is clear or no height is remembered). Never below 0.
int LegendSplitterChartRow(const LegendSplitterState& state, int chartRow, int newHeight);
