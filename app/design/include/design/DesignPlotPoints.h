#pragma once

// Copying the speaker design's tables in and out of the chart's limit and crossover plots. The
// functions are templates over the plot classes (any plot with the chart's point accessors
// serves), so that the design library itself needs no chart; the document instantiates them
// with its CLimitPlot, CMeasWndPlot and CXoverPlot.
#include "design/DesignPlots.h"

#include <algorithm>
#include <utility>

// The measurement window is drawn up to this end at most (ms).
inline constexpr float kMeasureWindowMaxEnd = 170.0f;

template <class LimitPlot> DesignLimits LimitsOfPlot(const LimitPlot& plot)
{
    DesignLimits limits;
    limits.yMax = plot.GetPlotYMax();
    limits.yMin = plot.GetPlotYMin();
    for (int i = 0; i < plot.GetPointCount(); ++i)
        if (const auto* p = plot.GetPoint(i))
            limits.bands.push_back(
                {p->GetX(), p->GetAlpha(), p->GetYMax(), p->GetYMin(), p->GetType()});
    return limits;
}

template <class Plot> void DeleteAllPoints(Plot& plot)
{
    // A plot that refuses a deletion must not hold the loop.
    for (int n = plot.GetPointCount(); n > 0; --n)
        if (!plot.DeletePoint(0))
            break;
}

// The limit plot takes what a stored "LimitData" loads as (its bands, or the default band).
// Bands are counted afterwards: the plot's AddPoint answers an index, 0 for a first band too.
template <class LimitPlot> void LoadLimitTable(LimitPlot& plot, const VARIANT& stored)
{
    const DesignLimits limits = LoadDesignLimits(stored);
    DeleteAllPoints(plot);
    plot.SetPlotYMax(limits.yMax);
    plot.SetPlotYMin(limits.yMin);
    for (const DesignLimitBand& band : limits.bands)
        plot.AddPoint(band.x, band.upperOffset, band.lowerOffset, band.w);
    if (plot.GetPointCount() != static_cast<int>(limits.bands.size()))
        plot.AutoInit(1, 20.0f, 20000.0f);
}

// Reloads the plot when its table differs from the stored one; true when it did.
template <class LimitPlot> bool SyncLimitPlot(LimitPlot& plot, const VARIANT& stored)
{
    COleSafeArray current;
    MakeLimitTable(LimitsOfPlot(plot), current);
    if (SameDesignTable(current, stored))
        return false;
    LoadLimitTable(plot, stored);
    return true;
}

template <class XoverPlot> std::vector<DesignCrossover> CrossoversOfPlot(const XoverPlot& plot)
{
    std::vector<DesignCrossover> points;
    for (int i = 0; i < plot.GetPointCount(); ++i)
        if (const auto* p = plot.GetPoint(i))
            points.push_back({p->GetFrequency(), p->GetSlope()});
    return points;
}

// The crossover plot takes the valid stored points; one the plot refuses (overlapping its
// neighbour) spoils the table like an invalid one. Then the mode's defaults replace a count
// that does not fit.
template <class XoverPlot>
void LoadCrossoverTable(XoverPlot& plot, int mode, const VARIANT& stored, float minFrequency,
                        float maxFrequency)
{
    DeleteAllPoints(plot);
    for (const DesignCrossover& p : ReadDesignCrossovers(stored, minFrequency, maxFrequency))
        if (plot.AddPoint(p.frequency, p.slope) < 0) {
            DeleteAllPoints(plot);
            break;
        }
    const int needed = DesignCrossoverCount(mode);
    if (needed == 0 || plot.GetPointCount() == needed)
        return;
    DeleteAllPoints(plot);
    for (const DesignCrossover& p : DefaultDesignCrossovers(mode))
        plot.AddPoint(p.frequency, p.slope);
}

template <class XoverPlot>
bool SyncCrossoverPlot(XoverPlot& plot, int mode, const VARIANT& stored, float minFrequency,
                       float maxFrequency)
{
    COleSafeArray current;
    MakeCrossoverTable(mode, CrossoversOfPlot(plot), current);
    if (SameDesignTable(current, stored))
        return false;
    LoadCrossoverTable(plot, mode, stored, minFrequency, maxFrequency);
    return true;
}

// The window plot's one point spans (0, end), the end capped; true when it had to change.
template <class LimitPlot> bool SyncMeasureWindow(LimitPlot& plot, float measureEnd)
{
    if (plot.GetPointCount() != 1)
        return false;
    auto* point = plot.GetPoint(0);
    const float end = std::min(measureEnd, kMeasureWindowMaxEnd);
    const float a = point->GetLowerX(), b = point->GetUpperX();
    if (std::min(a, b) == 0.0f && std::max(a, b) == end)
        return false;
    point->SetXRange(0.0f, end);
    return true;
}

// The window that a drag of the point stores: it always starts at 0.
template <class LimitPlot> std::pair<float, float> MeasureWindowOfPlot(const LimitPlot& plot)
{
    if (plot.GetPointCount() < 1)
        return {0.0f, 0.0f};
    const auto* point = plot.GetPoint(0);
    return {0.0f, std::max(point->GetLowerX(), point->GetUpperX())};
}
