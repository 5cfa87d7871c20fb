#pragma once

// What every chart view of the program shares, without its window: the five view types with
// axes, titles and units from the sub-document's limits, the axes dialog's result, the chart
// styles shared by the views of one sub-document, point deletion on editable plots, zoom
// keeping and the printer's orientation.
#include "widgets/ChartSites.h"
#include "widgets/TavoChartData.h"
#include "tesk/ChartCtrl.h"

#include <string>
#include <vector>

class QPrinter;

// What a chart view asks of the program: the status bar's two read-out panes and the units
// setting. The program sets it once; without it the read-outs go nowhere.
class IChartStatusPanes
{
public:
    virtual void SetCursorPanes(const std::string& x, const std::string& y) = 0;
    virtual bool IsUnitsFeet() const { return false; }

protected:
    ~IChartStatusPanes() = default;
};
void SetChartStatusPanes(IChartStatusPanes* panes);
IChartStatusPanes* GetChartStatusPanes();

// The gain axis a reader needs for curves from `lowest` to `highest` dB: some room above their
// peak, and below it down to their lowest level or to kGainFloorDb under the peak, whichever
// is higher, both ends on whole steps of the axis. A crossover filter's stop band, or a
// measurement's noise, lies far below what a reader looks for and would squeeze the curves
// into the top of the chart. Limits that are not a range come back unchanged.
inline constexpr float kGainFloorDb = 60.0f;
struct GainAxis
{
    float low;
    float high;
};
GainAxis FitGainAxis(float lowest, float highest);

// One entry of a chart view's context menu: a command, a separator (id 0, no text) or a
// submenu (id 0 with items).
struct ChartMenuItem
{
    unsigned id = 0;
    std::string text;
    std::vector<ChartMenuItem> items;
};
struct ChartMenu
{
    unsigned id = 0; // 0: no menu for the hit
    std::string title;
    std::vector<ChartMenuItem> items;
};
// The menu for the kind of the chart's last hit: the title, an axis, or a plot or point.
ChartMenu ChartContextMenu(int hitKind);

class CTavoChartViewModel
{
public:
    CTavoChartViewModel(CChartCtrl& chart, CTavoChartData& data, CChartAxisState& axes,
                        IChartViewSite& site);

    int GetViewType() const { return m_nViewType; }
    // Commands 35161, 35310, 35160, 35168 and 35159, hints 273 and 275 to 278.
    void SwitchToViewType(int type);
    // The first switch of a new view: the range the chart took from the data it was given is
    // no zoom of the user's to keep.
    void StartWithViewType(int type)
    {
        m_nViewType = -1;
        SwitchToViewType(type);
    }

    // The axes dialog's OK: each pair stored lower first.
    void StoreAxesDialog(const float limits[4][2], const int automatic[4]);
    // After one of the chart's own style commands ran on this view's chart.
    void OnChartStyleCommand();
    // Hint 279: the chart takes the shared styles.
    void ApplySharedStyle();
    // The chart data's appearance on the chart: show-flags, named colours, fonts. Reset clears
    // the styles chosen in the sub-document's views; without it a chosen style wins.
    void ApplyChartSettings(bool reset);

    // The status bar's read-out of the pointer position (the chart's last position).
    void OnPositionChange();
    // Over anything but a plot, a point or a cursor the read-out is cleared.
    void OnHitTest(UINT kind);
    // Both panes take the fill (six spaces when the read-out is withdrawn, empty when a view
    // is activated); the read-out is no longer shown.
    void ClearReadout(const char* fill);
    bool IsReadoutShown() const { return m_bReadout; }

    // Command 35231 and its update.
    bool CanDeletePoint() const;
    bool DeletePoint();

    // Command 35244: one flag for every chart of the program.
    static void ToggleKeepZoom() { CChartCtrl::ms_bPersistZoom = !CChartCtrl::ms_bPersistZoom; }
    static bool IsKeepZoom() { return CChartCtrl::ms_bPersistZoom != 0; }

private:
    CZoomData ComputedAxes() const;
    // The lowest and the highest level of the plots that take part in the data's Y bounds.
    bool PlotLevels(float& lowest, float& highest) const;
    int LargestCubeRows() const;

    CChartCtrl& m_chart;
    CTavoChartData& m_data;
    CChartAxisState& m_axes;
    IChartViewSite& m_site;
    int m_nViewType = 2;
    bool m_bReadout = false;
};

// What the status bar shows when a read-out is withdrawn.
inline constexpr const char* kClearedReadout = "      ";

// Every chart prints in landscape, whatever the printer's default.
void PrepareChartPrinter(QPrinter& printer);
