/*
 * Copies one record of the plot settings into a ChartAppearance of its own. The record index first
 * goes through ChartAppearanceRecord, which is told whether all plots share one look.
 */
#include "halvane/ChartAppearanceOf.h"

#include <algorithm>

// A chart's record number indexes the settings' records.
static_assert(kChartAppearanceRecords == kPlotSettingsCount);

ChartAppearance AppearanceOf(const CAppSettings& settings, int record)
{
    const CPlotSettings& plot = settings.m_PlotSettings[static_cast<std::size_t>(
        ChartAppearanceRecord(record, settings.m_bAllPlotsSame != 0))];
    ChartAppearance appearance;
    // The smaller of both counts bounds the loop, so neither side is overrun; further slots keep
    // their defaults.
    const int count = std::min(plot.GetNumColors(), kChartAppearanceColours);
    for (int i = 0; i < count; ++i) {
        CString name;
        plot.GetColorName(i, name);
        // The second member is true when the colour has a name.
        appearance.colours[static_cast<std::size_t>(i)] = {plot.GetColor(i), !name.IsEmpty()};
    }
    appearance.title = plot.m_lfTitle;
    appearance.xTitle = plot.m_lfXTitle;
    appearance.yTitle = plot.m_lfYTitle;
    appearance.labels = plot.m_lfLabels;
    appearance.flags = plot.m_nStyle;
    return appearance;
}
