/*
 * Derives what the viewer's bar shows and what its sum and remove actions cover, working only on
 * the plot rows passed in. LoadControls turns the rows into button text, slider and percentage,
 * while PlanSum and RemovalOrder choose the plots to combine or delete. Both rest on VisiblePlots,
 * so the indices they return are positions in those same rows and go stale once the plot list
 * changes.
 */
#include "workspace/TavoViewerDlgBarModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

ViewerBarControls CTavoViewerDlgBarModel::LoadControls(const std::vector<ViewerPlotRow>& rows)
{
    ViewerBarControls controls;
    const bool several = VisiblePlots(rows).size() >= 2;
    controls.sumImpulseText = several ? kSumImpulse : kCopyButton;
    controls.sumAmplitudeEnabled = several;
    // The fraction is cut, not rounded: a common smoothing of 0.255 puts the slider at 25 and the
    // text at 25%.
    controls.slider = static_cast<int>(std::trunc(CommonSmoothing(rows) * 100.0f));
    controls.percent = PercentText(controls.slider);
    return controls;
}

float CTavoViewerDlgBarModel::CommonSmoothing(const std::vector<ViewerPlotRow>& rows)
{
    bool first = true;
    float common = 0;
    for (const ViewerPlotRow& row : rows) {
        if (row.sum || !row.visible)
            continue;
        // After a mismatch common stays 0, because first is already false: 0.5, 0.3, 0.3 ends at
        // 0, the same answer as for no visible plot.
        if (first)
            common = row.smoothing;
        else if (row.smoothing != common)
            common = 0;
        first = false;
    }
    return common;
}

std::string CTavoViewerDlgBarModel::PercentText(int position)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", position);
    return text;
}

float CTavoViewerDlgBarModel::SmoothingOfPosition(int position, int maximum)
{
    // A maximum of 0 or less yields 0 instead of a division; position 25 of 50 yields 0.5.
    return maximum > 0 ? static_cast<float>(position) / static_cast<float>(maximum) : 0.0f;
}

std::string CTavoViewerDlgBarModel::SumName(const std::string& kind, int count,
                                            const std::string& names)
{
    return count < 2 ? "Copy of " + names : kind + "(" + names + ")";
}

ViewerSumPlan CTavoViewerDlgBarModel::PlanSum(const std::vector<ViewerPlotRow>& rows,
                                              const std::string& kind)
{
    ViewerSumPlan plan;
    std::string names;
    for (int index : VisiblePlots(rows)) {
        const ViewerPlotRow& row = rows[static_cast<std::size_t>(index)];
        if (!plan.members.empty()) {
            names += ", ";
            // Each plot is compared with the one counted before it.
            if (row.sampleRate != plan.sampleRate)
                plan.mixedRates = true;
        }
        names += row.name;
        // Ends as the last member's rate, so it speaks for the whole sum only while mixedRates is
        // false.
        plan.sampleRate = row.sampleRate;
        plan.members.push_back(index);
    }
    plan.name = SumName(kind, static_cast<int>(plan.members.size()), names);
    return plan;
}

std::vector<int> CTavoViewerDlgBarModel::VisiblePlots(const std::vector<ViewerPlotRow>& rows)
{
    std::vector<int> plots;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].visible && !rows[i].sum)
            plots.push_back(static_cast<int>(i));
    return plots;
}

std::vector<int> CTavoViewerDlgBarModel::VisibleSums(const std::vector<ViewerPlotRow>& rows)
{
    std::vector<int> sums;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].visible && rows[i].sum)
            sums.push_back(static_cast<int>(i));
    return sums;
}

// Visible sums come first, then the visible plots that no hidden sum still lists. With plots 0 and
// 1, a visible sum 2 over both and a hidden sum 3 over plot 0, the order is 2, 1.
std::vector<int> CTavoViewerDlgBarModel::RemovalOrder(const std::vector<ViewerPlotRow>& rows)
{
    std::vector<int> order = VisibleSums(rows);
    auto usedByRemainingSum = [&](int plot) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const ViewerPlotRow& row = rows[i];
            if (!row.sum || row.visible)
                continue;
            if (std::find(row.members.begin(), row.members.end(), plot) != row.members.end())
                return true;
        }
        return false;
    };
    for (int plot : VisiblePlots(rows))
        if (!usedByRemainingSum(plot))
            order.push_back(plot);
    return order;
}
