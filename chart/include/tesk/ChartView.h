#pragma once

// The document view that hosts one chart filling its client area: it routes the standard chart
// commands (axes, titles, legend, grids, zoom, cursors, selection, fonts, adding points) to the
// chart with their update rules, prints the chart, reacts to the document's update hints and
// passes the chart's notifications on through hooks a derived view overrides.
#include "mfc/window/CommandTable.h"
#include "mfc/command/CommandTarget.h"
#include "tesk/ChartCtrl.h"
#include "tesk/ChartParent.h"
#include "tesk/TView.h"

#include <cstdint>
#include <functional>
#include <memory>

class ChartWidget;
class CFontDlg;

// The chart commands, as the library's string table numbers them.
enum ChartCommand : unsigned {
    ID_CHART_AUTOSCALE = 53249,
    ID_CHART_ZOOMIN = 53250,
    ID_CHART_ZOOMOUT = 53251,
    ID_CHART_INTERPOLATE = 53252,
    ID_CHART_XAXIS = 53253,
    ID_CHART_Y1AXIS = 53254,
    ID_CHART_Y2AXIS = 53255,
    ID_CHART_TITLE = 53256,
    ID_CHART_LEGEND = 53257,
    ID_CHART_XGRID = 53258,
    ID_CHART_YGRID = 53259,
    ID_CHART_XAXIS_TITLE = 53260,
    ID_CHART_XAXIS_TOP = 53261,
    ID_CHART_XAXIS_BOTTOM = 53262,
    ID_CHART_YAXIS_TITLE = 53264,
    ID_CHART_YLABELS_INSIDE = 53265,
    ID_CHART_YAXIS_LEFT = 53266,
    ID_CHART_YAXIS_RIGHT = 53267,
    ID_CHART_LEGEND_LEFT = 53269,
    ID_CHART_LEGEND_RIGHT = 53270,
    ID_CHART_YAXIS_HIDE = 53273,
    ID_CHART_XAXIS_HIDE = 53274,
    ID_CHART_LEGEND_HIDE = 53275,
    ID_CHART_TITLE_HIDE = 53276,
    ID_CHART_YZERO = 53277,
    ID_CHART_TITLE_TOP = 53278,
    ID_CHART_TITLE_BOTTOM = 53279,
    ID_CHART_YTITLE_HORZ = 53280,
    ID_CHART_YTITLE_VERT = 53281,
    ID_CHART_COLORS = 53282,
    ID_CHART_FONTS = 53283,
    ID_CHART_PLOT_SETTINGS = 53284,
    ID_CHART_XTITLE_HIDE = 53285,
    ID_CHART_YTITLE_HIDE = 53286,
    ID_CHART_SELECTION = 53287,
    ID_CHART_YAXIS_FRONT = 53288,
    ID_CHART_YAXIS_LABELS = 53289,
    ID_CHART_XAXIS_LABELS = 53290,
    ID_CHART_AUTOCOLOR = 53291,
    ID_CHART_PLOT_COLOR = 53292,
    ID_CHART_PLOT_TITLE = 53293,
    ID_CHART_PLOT_MARKER = 53294,
    ID_CHART_ZOOMRECT = 53300,
    ID_CHART_HORZ_CURSORS = 53308,
    ID_CHART_VERT_CURSORS = 53309,
    ID_CHART_LOCK_CURSOR = 53310,
    ID_CHART_REMOVE_CURSORS = 53311,
    ID_CHART_YMINOR_GRID = 53312,
    ID_CHART_XMINOR_GRID = 53313,
    ID_CHART_ADDPOINT = 53314,
};

// The update hints of a chart document: 0x1008 the data changed; any other hint with 0x1000
// sets the axis mapping, where a set bit 0x1, 0x2, 0x4 makes X, Y, Z linear (the reverse of
// the mapping flags, where a set bit means logarithmic).
constexpr std::uintptr_t HINT_CHART_MAPPING = 0x1000;
constexpr std::uintptr_t HINT_CHART_DATA_CHANGED = 0x1008;
int MappingFromHint(std::uintptr_t hint);

class CChartView : public CTView, public CommandTarget, public CChartParent
{
public:
    static constexpr UINT chartControlId = 100;
    static constexpr UINT CHN_PLOTDRAGEND = 0x8200;

    explicit CChartView(QWidget* parent = nullptr);
    ~CChartView() override;

    // The rows of the chart commands: prompts and tool tips, check and radio kinds.
    static const CommandTable& ChartCommands();

    CChartCtrl* GetChartCtrl() const { return m_pChart.get(); }
    ChartWidget* GetChartWidget() const { return m_pChartWidget; }
    DWORD GetChartStyle() const;
    BOOL TestStyleBits(DWORD bits, BOOL all) const;
    void ModifyChartStyle(DWORD bits, BOOL set);

    // Makes the chart (window text "Chart", id 100) filling the view; 0, or -1 on failure. The
    // constructor calls it.
    int OnCreate();
    void OnSize();
    virtual void OnInitialUpdate() {}
    // A document update; the hint object is null or the chart data it concerns.
    virtual void OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject);
    // The command target's update registration has the same name.
    using CommandTarget::OnUpdate;

    // The hooks of the chart, for a derived view.
    void OnSelectionChange() override {}
    void OnPositionChange() override {}
    void OnHitTest(UINT, int, int) override {}
    virtual void OnAddPlot(int, CPlot*) {}
    // TRUE when the view has coloured the plots itself.
    virtual BOOL OnSetupStandardColors() { return FALSE; }

    long OnChartNotify(UINT id, NMHDR* record) override;
    void SetModifiedFlag(BOOL modified) override;
    // The document's "modified" switch.
    void SetModifiedHandler(std::function<void(BOOL)> handler)
    {
        m_setModified = std::move(handler);
    }

    void OnChartFonts();
    // Runs the font dialog; TRUE for OK. Tests answer it without a window.
    void SetFontDialogRunner(std::function<BOOL(CFontDlg&)> runner)
    {
        m_runFontDialog = std::move(runner);
    }

    // Printing: the chart is one page, drawn into the page's drawing rectangle.
    UINT GetPageCount() const override { return 1; }
    void OnBeginPrinting(CPrintDC* dc, CPrintInfo* info) override;
    void OnPrint(CPrintDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CPrintDC* dc, CPrintInfo* info) override;
    // The framework's own print loop had no header or footer: nor has the chart's page.
    void OnPrintHeader(CPrintDC*, CPrintInfo*, CRect) override {}
    void OnPrintFooter(CPrintDC*, CPrintInfo*, CRect) override {}
    void OnDraw(CPrintDC*, CPrintInfo*) override {}

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void AddCommands();
    void Toggle(DWORD bits);
    void CheckBits(CommandUpdate& update, DWORD bits, bool whenSet) const;

    std::unique_ptr<CChartCtrl> m_pChart;
    ChartWidget* m_pChartWidget = nullptr;
    std::function<void(BOOL)> m_setModified;
    std::function<BOOL(CFontDlg&)> m_runFontDialog;
};
