/*
 * Hosts one chart in a view: it creates the chart control and the child widget that paints it, and
 * connects menu and toolbar commands to the chart's state. ChartCommands supplies the texts, kinds
 * and radio groups, while AddCommands registers the handlers under the same ids. A command changes
 * the chart, and its update handler later reads the chart back to set check, radio and enabled
 * states, so the view keeps no copy of them. OnUpdate brings in data changes from outside,
 * OnChartNotify reports finished plot drags as modifications, and the printing methods lend the
 * chart a print rectangle between begin and end. Most entry points accept a missing chart and then
 * do nothing.
 */
#include "tesk/ChartView.h"

#include "tesk/ChartWidget.h"
#include "tesk/FontDlg.h"
#include "tesk/Plot.h"
#include "tesk/QtChartPaintTarget.h"

#include <QResizeEvent>

namespace {

// The defaults make a plain command in group 0, so only check and radio rows need to name more.
// Many texts hold two parts split by a newline, as in "Zoom in when clicked\nZoom In", and
// FromString receives them whole.
CommandInfo Row(unsigned id, const char* promptAndTip, CommandKind kind = CommandKind::Plain,
                int group = 0)
{
    return CommandInfo::FromString(id, QString(), QString::fromUtf8(promptAndTip), kind, group);
}

// Numbering starts at 1 because 0 is what Row passes for a command without a group. Rows that
// share a value belong to one exclusive choice, so a new set of radio commands needs a value of
// its own.
enum RadioGroup {
    groupZoomMode = 1,
    groupXAxisPosition,
    groupYAxisPosition,
    groupLegendPosition,
    groupTitlePosition,
    groupYTitleDirection,
    groupCursors,
};

} // namespace

// The low three bits mean "linear" for X, Y and Z, so a clear bit is what selects a logarithmic
// axis. With hint 0x5 only bit 0x2 is clear and the result is CHM_LOGY; with all three set the
// result is 0, and with none set all three axes become logarithmic.
int MappingFromHint(std::uintptr_t hint)
{
    return ((hint & 0x1) ? 0 : CHM_LOGX) | ((hint & 0x2) ? 0 : CHM_LOGY) |
           ((hint & 0x4) ? 0 : CHM_LOGZ);
}

const CommandTable& CChartView::ChartCommands()
{
    using K = CommandKind;
    // Built on the first call and then shared by all views, so the returned reference stays valid
    // while the program runs. A row gives a command its text and kind only; what it does comes
    // from the handler registered under the same id in AddCommands.
    static const CommandTable table{
        Row(ID_CHART_AUTOSCALE, "Enable or disable auto-scaling\nAutoscale"),
        Row(ID_CHART_ZOOMIN, "Zoom in when clicked\nZoom In", K::Radio, groupZoomMode),
        Row(ID_CHART_ZOOMOUT, "Zoom out when clicked\nZoom Out", K::Radio, groupZoomMode),
        Row(ID_CHART_INTERPOLATE, "Enable or disable point interpolation\nInterpolation"),
        Row(ID_CHART_XAXIS, "Show or hide the X-axis\nToggle XAxis", K::Check),
        Row(ID_CHART_Y1AXIS, "Show or hide the Y1-axis\nToggle YAxis", K::Check),
        Row(ID_CHART_Y2AXIS, "Show or hide the Y2-axis\nToggle YAxis", K::Check),
        Row(ID_CHART_TITLE, "Show or hide the chart title\nToggle Title", K::Check),
        Row(ID_CHART_LEGEND, "Show or hide the chart legend\nToggle Legend", K::Check),
        Row(ID_CHART_XGRID, "Show or hide the X grid lines\nToggle XGrid", K::Check),
        Row(ID_CHART_YGRID, "Show or hide the Y grid lines\nToggle YGrid", K::Check),
        Row(ID_CHART_XAXIS_TITLE, "Show or hide X-axis title\nToggle XTitle", K::Check),
        Row(ID_CHART_XAXIS_TOP, "Show X-axis on top\nView XAxis Top", K::Radio, groupXAxisPosition),
        Row(ID_CHART_XAXIS_BOTTOM, "Show X-axis on bottom\nView XAxis Bottom", K::Radio,
            groupXAxisPosition),
        Row(ID_CHART_YAXIS_TITLE, "Show or hide Y-axis title\nToggleYTitle", K::Check),
        Row(ID_CHART_YLABELS_INSIDE,
            "Show Y-axis labels inside or outside the plotting area\nYLabels Position", K::Check),
        Row(ID_CHART_YAXIS_LEFT, "Show Y-axis on left\nView YAxis Left", K::Radio,
            groupYAxisPosition),
        Row(ID_CHART_YAXIS_RIGHT, "Show Y-axis on right\nView YAxis Right", K::Radio,
            groupYAxisPosition),
        Row(ID_CHART_LEGEND_LEFT, "Show legend on left\nView Legend Left", K::Radio,
            groupLegendPosition),
        Row(ID_CHART_LEGEND_RIGHT, "Show legend on right\nView Legend Right", K::Radio,
            groupLegendPosition),
        Row(ID_CHART_YAXIS_HIDE, "Hide the Y-axis", K::Check),
        Row(ID_CHART_XAXIS_HIDE, "Hide the X-axis", K::Check),
        Row(ID_CHART_LEGEND_HIDE, "Hide the legend", K::Check),
        Row(ID_CHART_TITLE_HIDE, "Hide the chart title", K::Check),
        Row(ID_CHART_YZERO, "Show or hide zero Y-value\nToggle YZero", K::Check),
        Row(ID_CHART_TITLE_TOP, "Show chart title on top\nView Title Top", K::Radio,
            groupTitlePosition),
        Row(ID_CHART_TITLE_BOTTOM, "Show chart title on bottom\nView Title Bottom", K::Radio,
            groupTitlePosition),
        Row(ID_CHART_YTITLE_HORZ, "Show Y-axis title horizontally\nYTitle Horz", K::Radio,
            groupYTitleDirection),
        Row(ID_CHART_YTITLE_VERT, "Show Y-axis title vertically\nYTitle Vert", K::Radio,
            groupYTitleDirection),
        Row(ID_CHART_COLORS, "View or change color settings\nChart Colors"),
        Row(ID_CHART_FONTS, "View or change font settings\nChart Fonts"),
        Row(ID_CHART_PLOT_SETTINGS, "View or change the plot settings\nPlot Settings"),
        Row(ID_CHART_XTITLE_HIDE, "Hide the X-axis title", K::Check),
        Row(ID_CHART_YTITLE_HIDE, "Hide the Y-axis title", K::Check),
        Row(ID_CHART_SELECTION, "Enable or disable point/plot selection\nToggle Selection",
            K::Check),
        Row(ID_CHART_YAXIS_FRONT, "Bring the Y-axis to the front"),
        Row(ID_CHART_YAXIS_LABELS, "Show Y-axis labels"),
        Row(ID_CHART_XAXIS_LABELS, "Show X-axis labels"),
        Row(ID_CHART_AUTOCOLOR, "Enable or disable automatic plot coloring"),
        Row(ID_CHART_PLOT_COLOR, "Change the plot color settings"),
        Row(ID_CHART_PLOT_TITLE, "Edit the plot title"),
        Row(ID_CHART_PLOT_MARKER, "Change the plot marker settings"),
        Row(ID_CHART_ZOOMRECT, "Zoom rectangle\nZoom Rect"),
        Row(ID_CHART_HORZ_CURSORS, "Add horizontal cursors", K::Radio, groupCursors),
        Row(ID_CHART_VERT_CURSORS, "Add vertical cursors", K::Radio, groupCursors),
        Row(ID_CHART_LOCK_CURSOR, "Add locked cursor", K::Radio, groupCursors),
        Row(ID_CHART_REMOVE_CURSORS, "Remove cursors"),
        Row(ID_CHART_YMINOR_GRID, "Show or hide the Y minor grid lines\nToggle YMinorGrid",
            K::Check),
        Row(ID_CHART_XMINOR_GRID, "Show or hide the X minor grid lines\nToggle XMinorGrid",
            K::Check),
        Row(ID_CHART_ADDPOINT, "Add a new point to the user modifiable curve\nAdd Point", K::Radio,
            groupZoomMode),
    };
    return table;
}

// The commands can be registered before the chart exists because the handlers look up m_pChart
// when they run, not when they are stored.
CChartView::CChartView(QWidget* parent) : CTView(parent)
{
    AddCommands();
    OnCreate();
}

// The order matters because the widget's destructor still calls the chart to clear its host
// pointer. Deleting the widget here also takes it off the view's child list, so QWidget does not
// delete it a second time.
CChartView::~CChartView()
{
    // The window goes before the chart it paints.
    delete m_pChartWidget;
    m_pChartWidget = nullptr;
    // The chart itself goes when its unique_ptr is destroyed after this body, and by then it must
    // no longer refer to this view as its parent.
    if (m_pChart)
        m_pChart->SetParent(nullptr);
}

// A second call finds the chart in place and changes nothing, so the widget is created once per
// view.
int CChartView::OnCreate()
{
    if (m_pChart)
        return 0;
    m_pChart = std::make_unique<CChartCtrl>();
    // OnChartNotify compares against this same id and drops records that carry another one.
    m_pChart->SetDlgCtrlID(chartControlId);
    m_pChart->SetParent(this);
    // The widget gets a plain pointer and does not own the chart; ownership stays with m_pChart.
    m_pChartWidget = new ChartWidget(m_pChart.get(), this);
    m_pChartWidget->setWindowTitle("Chart");
    // This is just the starting size. Later changes arrive through resizeEvent and OnSize, which
    // keep the widget as large as the view.
    m_pChartWidget->setGeometry(0, 0, width(), height());
    m_pChartWidget->show();
    return 0;
}

void CChartView::OnSize()
{
    // A resize can come while there is no widget, and then there is nothing to fit.
    if (m_pChartWidget != nullptr)
        m_pChartWidget->resize(size());
}

void CChartView::resizeEvent(QResizeEvent* event)
{
    CTView::resizeEvent(event);
    OnSize();
}

DWORD CChartView::GetChartStyle() const
{
    // A missing chart reads as a style with no bits set.
    return m_pChart ? m_pChart->GetChartStyle() : 0;
}

BOOL CChartView::TestStyleBits(DWORD bits, BOOL all) const
{
    // The && yields a plain truth value, which is turned into exactly TRUE or FALSE; without a
    // chart the answer is FALSE.
    return m_pChart && m_pChart->TestStyleBits(bits, all) ? TRUE : FALSE;
}

void CChartView::ModifyChartStyle(DWORD bits, BOOL set)
{
    if (m_pChart)
        m_pChart->ModifyChartStyle(bits, set);
}

// Takes a change message that may be meant for several views. A null hintObject addresses every
// chart, while any other value must be the data this chart shows, or the message is ignored.
void CChartView::OnUpdate(QWidget*, std::uintptr_t hint, const void* hintObject)
{
    if (!m_pChart)
        return;
    if (hintObject != nullptr && hintObject != m_pChart->GetData())
        return;
    // The data hint is compared as a whole value and tested first. The mapping hint is tested as a
    // flag, because its low bits carry the axis choices that MappingFromHint decodes. A hint that
    // fits neither test has no effect.
    if (hint == HINT_CHART_DATA_CHANGED)
        m_pChart->NotifyDataChanged();
    else if ((hint & HINT_CHART_MAPPING) != 0)
        m_pChart->SetMapping(MappingFromHint(hint));
}

// Only the end of a plot drag counts as a modification. The result is 0 whether or not the record
// was used.
long CChartView::OnChartNotify(UINT id, NMHDR* record)
{
    if (id != chartControlId || record == nullptr)
        return 0;
    if (record->code == CHN_PLOTDRAGEND)
        SetModifiedFlag(TRUE);
    return 0;
}

void CChartView::SetModifiedFlag(BOOL modified)
{
    // The callback is optional; while none is set, the change is not reported to anyone.
    if (m_setModified)
        m_setModified(modified);
}

// Lets the user edit six fonts in one dialog and applies them together after it is accepted. An
// index means the same font throughout: 0 title, 1 X title, 2 Y1 title, 3 Y2 title, 4 labels, 5
// legend. The getters, the names, the reading loop and the setters must all keep that order, or a
// font chosen for one element ends up on another.
void CChartView::OnChartFonts()
{
    if (!m_pChart)
        return;
    CChartCtrl& chart = *m_pChart;
    // The braces zero both arrays before the getters fill them. The defaults come from static
    // functions, so they do not depend on this chart's present fonts.
    LOGFONT current[6]{}, defaults[6]{};
    chart.GetTitleFont(current[0]);
    CChartCtrl::GetDefaultTitleFont(defaults[0]);
    chart.GetXTitleFont(current[1]);
    CChartCtrl::GetDefaultXTitleFont(defaults[1]);
    chart.GetYTitleFont(current[2], CChartCtrl::YAXIS_Y1);
    CChartCtrl::GetDefaultYTitleFont(defaults[2], CChartCtrl::YAXIS_Y1);
    chart.GetYTitleFont(current[3], CChartCtrl::YAXIS_Y2);
    CChartCtrl::GetDefaultYTitleFont(defaults[3], CChartCtrl::YAXIS_Y2);
    chart.GetLabelsFont(current[4]);
    CChartCtrl::GetDefaultLabelsFont(defaults[4]);
    chart.GetLegendFont(current[5]);
    CChartCtrl::GetDefaultLegendFont(defaults[5]);

    CFontDlg dialog(this);
    const char* names[6] = {"Title",         "X-axis title",         "Y1-axis title",
                            "Y2-axis title", "X- and Y-axis labels", "Legend"};
    for (int i = 0; i < 6; ++i)
        dialog.AddFont(names[i], current[i], defaults[i]);
    // When m_runFontDialog is set it takes the place of the modal exec() and its result decides;
    // otherwise only QDialog::Accepted counts as consent.
    const BOOL ok = m_runFontDialog ? m_runFontDialog(dialog)
                                    : (dialog.exec() == QDialog::Accepted ? TRUE : FALSE);
    // Nothing has been written to the chart yet, so leaving here keeps all six fonts as they were.
    if (!ok)
        return;
    LOGFONT lf[6]{};
    for (int i = 0; i < 6; ++i)
        dialog.GetFont(i, lf[i]);
    chart.SetTitleFont(lf[0]);
    chart.SetXTitleFont(lf[1]);
    chart.SetYTitleFont(lf[2], CChartCtrl::YAXIS_Y1);
    chart.SetYTitleFont(lf[3], CChartCtrl::YAXIS_Y2);
    chart.SetLabelsFont(lf[4]);
    chart.SetLegendFont(lf[5]);
    // The chart is painted by the child widget, so that widget is asked to repaint as well as the
    // view.
    update();
    if (m_pChartWidget != nullptr)
        m_pChartWidget->update();
}

// From here until OnEndPrinting the chart holds the print rectangle, so the two calls must stay
// paired; otherwise the print settings would remain after the job.
void CChartView::OnBeginPrinting(CPrintDC* dc, CPrintInfo* info)
{
    if (m_pChart)
        m_pChart->SetPrintInfo(info->m_rectDraw);
    CTView::OnBeginPrinting(dc, info);
}

void CChartView::OnPrint(CPrintDC* dc, CPrintInfo* info)
{
    // Drawing needs both a painter and a device to measure text on. If either is missing the chart
    // is skipped, but the base class still gets its call.
    if (m_pChart && dc->GetPainter() != nullptr && dc->GetMetricsDevice() != nullptr) {
        // The last argument is true here, whereas the targets that ChartWidget makes for the
        // screen pass false.
        QtChartPaintTarget target(dc->GetMetricsDevice(), dc->GetPainter(), true);
        m_pChart->DoPrint(&target, info->m_rectDraw);
    }
    CTView::OnPrint(dc, info);
}

void CChartView::OnEndPrinting(CPrintDC* dc, CPrintInfo* info)
{
    if (m_pChart)
        m_pChart->ResetPrintInfo();
    CTView::OnEndPrinting(dc, info);
}

// ---- commands

void CChartView::Toggle(DWORD bits)
{
    // The new state is the opposite of what the chart reports now, not of what a menu last showed,
    // so changes made elsewhere are taken into account.
    if (m_pChart)
        m_pChart->ModifyChartStyle(bits, m_pChart->TestStyleBits(bits, TRUE) ? FALSE : TRUE);
}

// whenSet picks which state earns the check mark. For ID_CHART_XAXIS_HIDE it is false: with the
// axis visible the test compares true with false and the row stays unchecked, and with the axis
// hidden it is checked. Without a chart both kinds of row are unchecked.
void CChartView::CheckBits(CommandUpdate& update, DWORD bits, bool whenSet) const
{
    update.SetCheck(m_pChart && (m_pChart->TestStyleBits(bits, TRUE) == whenSet));
}

void CChartView::AddCommands()
{
    // Reads m_pChart afresh at every call. Handlers take a copy of this small lambda, which holds
    // the view pointer and not the chart, so they see a null chart instead of an outdated one.
    auto chart = [this] { return m_pChart.get(); };

    // Style toggles: "check" means the bits are set, "hide" rows check them when clear.
    const struct
    {
        unsigned id;
        // Two rows may name the same bits, such as ID_CHART_XAXIS and ID_CHART_XAXIS_HIDE. Both
        // commands flip them, and their check marks are opposite.
        DWORD bits;
        bool checkWhenSet;
    } toggles[] = {
        {ID_CHART_XAXIS, CHS_XAXIS, true},          {ID_CHART_Y1AXIS, CHS_Y1AXIS, true},
        {ID_CHART_Y2AXIS, CHS_Y2AXIS, true},        {ID_CHART_TITLE, CHS_TITLE, true},
        {ID_CHART_LEGEND, CHS_LEGEND, true},        {ID_CHART_XGRID, CHS_XGRID, true},
        {ID_CHART_YGRID, CHS_YGRID, true},          {ID_CHART_XAXIS_TITLE, CHS_XTITLE, true},
        {ID_CHART_YAXIS_HIDE, CHS_Y1AXIS, false},   {ID_CHART_XAXIS_HIDE, CHS_XAXIS, false},
        {ID_CHART_LEGEND_HIDE, CHS_LEGEND, false},  {ID_CHART_TITLE_HIDE, CHS_TITLE, false},
        {ID_CHART_YZERO, CHS_YZERO, true},          {ID_CHART_XTITLE_HIDE, CHS_XTITLE, false},
        {ID_CHART_YTITLE_HIDE, CHS_Y1TITLE, false},
    };
    // The table is local to this function while the handlers run long after it returns. The values
    // are therefore copied out and captured by value; a captured reference to t would dangle.
    for (const auto& t : toggles) {
        const DWORD bits = t.bits;
        const bool whenSet = t.checkWhenSet;
        OnCommand(t.id, [this, bits] { Toggle(bits); });
        OnUpdate(t.id, [this, bits, whenSet](CommandUpdate& u) { CheckBits(u, bits, whenSet); });
    }

    OnCommand(ID_CHART_SELECTION, [this] { Toggle(CHS_SELECTION); });
    OnUpdate(ID_CHART_SELECTION, [this](CommandUpdate& u) {
        CheckBits(u, CHS_SELECTION, true);
        // Selection is offered only while no zoom or add-point mode is on. The mode is a static
        // member, so a mode started in one chart disables this command in the other views too.
        u.Enable(CChartCtrl::m_nZoomDir == CChartCtrl::ZOOM_NONE);
    });
    OnCommand(ID_CHART_YMINOR_GRID, [this] { Toggle(CHS_YMINORGRID); });
    OnUpdate(ID_CHART_YMINOR_GRID, [this](CommandUpdate& u) {
        // Minor grid lines can be switched only while the major grid of the same axis is shown.
        // Disabling the row leaves the minor bit as it is, so its check mark still tells the
        // stored state.
        u.Enable(m_pChart && m_pChart->TestStyleBits(CHS_YGRID, TRUE));
        CheckBits(u, CHS_YMINORGRID, true);
    });
    OnCommand(ID_CHART_XMINOR_GRID, [this] { Toggle(CHS_XMINORGRID); });
    OnUpdate(ID_CHART_XMINOR_GRID, [this](CommandUpdate& u) {
        // The same dependency for the X axis.
        u.Enable(m_pChart && m_pChart->TestStyleBits(CHS_XGRID, TRUE));
        CheckBits(u, CHS_XMINORGRID, true);
    });

    // Pairs of positions: one handler for both ids.
    OnCommandRange(ID_CHART_XAXIS_TOP, ID_CHART_XAXIS_BOTTOM, [this](unsigned id) {
        // One style bit holds the pair: the top id sets it and any other id in the range clears
        // it. No unrelated command id may therefore lie between the two.
        ModifyChartStyle(CHS_XAXISTOP, id == ID_CHART_XAXIS_TOP);
    });
    OnUpdateRange(ID_CHART_XAXIS_TOP, ID_CHART_XAXIS_BOTTOM, [this](CommandUpdate& u) {
        // The comparison binds tighter than &&, so the bit is matched against the id first. With
        // the bit clear, the bottom row compares false with false and is marked, while the top row
        // is not.
        u.SetRadio(m_pChart && m_pChart->TestStyleBits(CHS_XAXISTOP, TRUE) ==
                                   (u.GetID() == ID_CHART_XAXIS_TOP));
    });
    OnCommandRange(ID_CHART_LEGEND_LEFT, ID_CHART_LEGEND_RIGHT, [this](unsigned id) {
        ModifyChartStyle(CHS_LEGENDLEFT, id == ID_CHART_LEGEND_LEFT);
    });
    OnUpdateRange(ID_CHART_LEGEND_LEFT, ID_CHART_LEGEND_RIGHT, [this](CommandUpdate& u) {
        u.SetRadio(m_pChart && m_pChart->TestStyleBits(CHS_LEGENDLEFT, TRUE) ==
                                   (u.GetID() == ID_CHART_LEGEND_LEFT));
    });
    OnCommandRange(ID_CHART_TITLE_TOP, ID_CHART_TITLE_BOTTOM, [this](unsigned id) {
        // Here the bit stands for the second id of the pair, so both handlers compare with the
        // bottom id, unlike the X-axis and legend pairs.
        ModifyChartStyle(CHS_TITLEBOTTOM, id == ID_CHART_TITLE_BOTTOM);
    });
    OnUpdateRange(ID_CHART_TITLE_TOP, ID_CHART_TITLE_BOTTOM, [this](CommandUpdate& u) {
        u.SetRadio(m_pChart && m_pChart->TestStyleBits(CHS_TITLEBOTTOM, TRUE) ==
                                   (u.GetID() == ID_CHART_TITLE_BOTTOM));
    });
    // The axis side is set per Y axis through a method of the chart rather than a style mask, and
    // this command reaches only Y1.
    OnCommandRange(ID_CHART_YAXIS_LEFT, ID_CHART_YAXIS_RIGHT, [chart](unsigned id) {
        if (CChartCtrl* c = chart())
            c->SetYAxisLeft(id == ID_CHART_YAXIS_LEFT, CChartCtrl::YAXIS_Y1);
    });
    OnUpdateRange(ID_CHART_YAXIS_LEFT, ID_CHART_YAXIS_RIGHT, [chart](CommandUpdate& u) {
        CChartCtrl* c = chart();
        u.SetRadio(c != nullptr &&
                   c->HasYAxisLeft(CChartCtrl::YAXIS_Y1) == (u.GetID() == ID_CHART_YAXIS_LEFT));
    });
    OnCommandRange(ID_CHART_YTITLE_HORZ, ID_CHART_YTITLE_VERT, [chart](unsigned id) {
        if (CChartCtrl* c = chart())
            c->SetYAxisTitleHorz(id == ID_CHART_YTITLE_HORZ, CChartCtrl::YAXIS_Y1);
    });
    OnUpdateRange(ID_CHART_YTITLE_HORZ, ID_CHART_YTITLE_VERT, [chart](CommandUpdate& u) {
        CChartCtrl* c = chart();
        // The BOOL is turned into a bool before it is compared, because a nonzero value other than
        // 1 would not equal true.
        u.SetRadio(c != nullptr && (c->HasYAxisTitleHorz(CChartCtrl::YAXIS_Y1) != FALSE) ==
                                       (u.GetID() == ID_CHART_YTITLE_HORZ));
    });

    OnCommand(ID_CHART_YAXIS_TITLE, [chart] {
        // The setter takes the wanted state, so the toggle asks for the present one and passes its
        // opposite. Y2 is not touched.
        if (CChartCtrl* c = chart())
            c->SetYAxisTitle(c->HasYAxisTitle(CChartCtrl::YAXIS_Y1) ? FALSE : TRUE,
                             CChartCtrl::YAXIS_Y1);
    });
    OnUpdate(ID_CHART_YAXIS_TITLE, [chart](CommandUpdate& u) {
        CChartCtrl* c = chart();
        u.SetCheck(c != nullptr && c->HasYAxisTitle(CChartCtrl::YAXIS_Y1));
    });
    OnCommand(ID_CHART_YLABELS_INSIDE, [chart] {
        if (CChartCtrl* c = chart())
            c->SetYAxisLabelsInside(c->HasYAxisLabelsInside(CChartCtrl::YAXIS_Y1) ? FALSE : TRUE,
                                    CChartCtrl::YAXIS_Y1);
    });
    OnUpdate(ID_CHART_YLABELS_INSIDE, [chart](CommandUpdate& u) {
        CChartCtrl* c = chart();
        u.SetCheck(c != nullptr && c->HasYAxisLabelsInside(CChartCtrl::YAXIS_Y1));
        // The label position can be changed only while the Y1 axis exists; the check mark is still
        // refreshed when the row is disabled.
        u.Enable(c != nullptr && c->HasYAxis(CChartCtrl::YAXIS_Y1));
    });

    // Zoom and add-point modes: the one interaction state of every chart.
    OnCommand(ID_CHART_ZOOMIN, [chart] {
        if (CChartCtrl* c = chart())
            c->PrepareZoomIn();
    });
    OnUpdate(ID_CHART_ZOOMIN, [chart](CommandUpdate& u) {
        CChartCtrl* c = chart();
        // The mode belongs to all charts together, so the mark appears in every view that has a
        // chart. Whether the command is enabled is asked of this view's own chart.
        u.SetRadio(c != nullptr && CChartCtrl::m_nZoomDir == CChartCtrl::ZOOM_IN);
        u.Enable(c != nullptr && c->CanZoomIn());
    });
    OnCommand(ID_CHART_ZOOMOUT, [chart] {
        if (CChartCtrl* c = chart())
            c->PrepareZoomOut();
    });
    OnUpdate(ID_CHART_ZOOMOUT, [chart](CommandUpdate& u) {
        CChartCtrl* c = chart();
        u.SetRadio(c != nullptr && CChartCtrl::m_nZoomDir == CChartCtrl::ZOOM_OUT);
        u.Enable(c != nullptr && c->CanZoomOut());
    });
    OnCommand(ID_CHART_ADDPOINT, [chart] {
        if (CChartCtrl* c = chart())
            c->PrepareAddPoint();
    });
    OnUpdate(ID_CHART_ADDPOINT, [chart](CommandUpdate& u) {
        CChartCtrl* c = chart();
        u.SetRadio(c != nullptr && CChartCtrl::m_nZoomDir == CChartCtrl::ZOOM_ADDPOINT);
        // Adding a point needs an active plot that supports points. No chart and no active plot
        // both give a null pointer here, which disables the row.
        const CPlot* plot = c != nullptr ? c->GetActivePlot() : nullptr;
        u.Enable(plot != nullptr && plot->DoesSupportPoints());
    });

    // Cursors.
    const struct
    {
        unsigned id;
        CChartCtrl::CursorType type;
        // A pointer to member lets one loop register all cursor kinds; the handler applies it to
        // whichever chart exists when the command runs.
        void (CChartCtrl::*show)();
    } cursors[] = {
        {ID_CHART_HORZ_CURSORS, CChartCtrl::CURSOR_HORZ, &CChartCtrl::ShowHorzCursors},
        {ID_CHART_VERT_CURSORS, CChartCtrl::CURSOR_VERT, &CChartCtrl::ShowVertCursors},
        {ID_CHART_LOCK_CURSOR, CChartCtrl::CURSOR_VERTLOCK, &CChartCtrl::ShowVertLockCursors},
    };
    for (const auto& entry : cursors) {
        const auto show = entry.show;
        const auto type = entry.type;
        OnCommand(entry.id, [chart, show] {
            if (CChartCtrl* c = chart())
                (c->*show)();
        });
        OnUpdate(entry.id, [chart, type](CommandUpdate& u) {
            CChartCtrl* c = chart();
            // The chart has one cursor type at a time, so at most one of these rows is marked.
            u.SetRadio(c != nullptr && c->GetCursorType() == type);
        });
    }
    OnCommand(ID_CHART_REMOVE_CURSORS, [chart] {
        if (CChartCtrl* c = chart())
            c->RemoveCursors();
    });
    OnUpdate(ID_CHART_REMOVE_CURSORS, [chart](CommandUpdate& u) {
        CChartCtrl* c = chart();
        u.Enable(c != nullptr && c->GetCursorType() != CChartCtrl::CURSOR_NONE);
    });

    // Fonts, and the handlers that a derived view fills in.
    OnCommand(ID_CHART_FONTS, [this] { OnChartFonts(); });
    OnCommand(ID_CHART_COLORS, [] {});
    OnCommand(ID_CHART_YAXIS_LABELS, [] {});
    OnUpdate(ID_CHART_YAXIS_LABELS, [](CommandUpdate&) {});
    OnCommand(ID_CHART_XAXIS_LABELS, [] {});
    OnUpdate(ID_CHART_XAXIS_LABELS, [](CommandUpdate&) {});
}
