/*
 * Shows a design as a tabbed chart window in the program's MDI area. A factory registered at load
 * time builds the frame, its control bar and the room progress dialog, so the design itself deals
 * only with an interface. The frame keeps a list of charts in step with the tab widget, and
 * bringing up a tab passes that chart's kind to the design as its process level. Chart views
 * restart their plots on the design's update hints and write edited windows, crossovers and limits
 * back to the design. The limits chart also gets a legend with sensitivity and scale columns, the
 * latter editable while automatic rescale is off.
 */
#include "design/ui/DesignFrame.h"

#include "design/Design.h"
#include "design/DesignPlotPoints.h"
#include "design/DesignRoom.h"
#include "design/DesignRules.h"
#include "design/DesignSpkr.h"
#include "design/MeasWndPlot.h"
#include "design/ui/DesignRoomBar.h"
#include "design/ui/DesignSpkrDlgBar.h"

#include "tesk/ChartCtrl.h"
#include "tesk/LimitPlot.h"
#include "tesk/XoverPlot.h"

#include "shell/MessageSink.h"
#include "tesk/ChartPaintTarget.h"
#include "widgets/ui/Banner.h"
#include "widgets/ui/WaitCursor.h"
#include "workspace/ui/FrameViewState.h"
#include "workspace/ui/TreeDrop.h"

#include <QEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTabWidget>

#include <algorithm>
#include <memory>
#include <utility>

using namespace design_rules;

namespace {

// Built on the first call, so it is ready even for a caller that runs during static
// initialisation. The function inside stays empty until SetMdiArea fills it.
std::function<QMdiArea*()>& MdiArea()
{
    static std::function<QMdiArea*()> area;
    return area;
}

// The design kind's windows, registered with the design as this library loads.
class CDesignFrameFactory final : public IDesignFrameFactory
{
public:
    // The smart pointer owns the frame until its contents are complete, so on failure the
    // half-built window is destroyed and SetFrame is not called. On success ownership is released:
    // the frame is deleted by its own close or by Destroy.
    IDesignFrame* CreateFrame(CDesign& design) override
    {
        auto frame = std::make_unique<CDesignFrame>(design);
        if (!frame->OnCreateClient())
            return nullptr;
        design.SetFrame(frame.get());
        return frame.release();
    }

    // The static_cast to a room design rests on the kind tested just before it. Any other kind
    // gets an empty factory, which OnCreateClient reads as a window without a bar.
    DesignBarFactory ControlBar(SubDocumentKind kind) override
    {
        if (kind == SubDocumentKind::SpeakerDesign)
            return &CDesignSpkrDlgBarHld::Make;
        if (kind == SubDocumentKind::RoomDesign)
            return [](CDesign& design, QWidget* parent) -> QWidget* {
                return new CDesignRoomDlgBar(static_cast<CDesignRoom&>(design), parent);
            };
        return {};
    }

    bool IsRequestProgressOpen() const override
    {
        return CDesignRoomProgressDlg::Current() != nullptr;
    }
    // No pointer to the dialog is kept here; closing finds it again through Current, and does
    // nothing if it has already gone.
    void OpenRequestProgress(CDesignRoomProcess& worker) override
    {
        auto* dialog = new CDesignRoomProgressDlg(&worker);
        dialog->show();
    }
    void CloseRequestProgress() override
    {
        if (CDesignRoomProgressDlg* dialog = CDesignRoomProgressDlg::Current())
            dialog->Destroy();
    }
};

// The initialiser is run for its side effect as the library loads; the value itself is not read,
// hence the attribute. The factory is static because only its address is handed over.
[[maybe_unused]] const bool registered = [] {
    static CDesignFrameFactory factory;
    SetDesignFrameFactory(&factory);
    return true;
}();

} // namespace

void CDesignFrame::SetMdiArea(std::function<QMdiArea*()> area)
{
    MdiArea() = std::move(area);
}

// The downcast relies on CDesignFrame being the only kind of frame the factory makes. A design
// without a window gives null, which callers must test.
CDesignFrame* DesignFrameOf(const CDesign& design)
{
    return static_cast<CDesignFrame*>(design.GetDesignFrame());
}

// The dynamic_cast tells the speaker bar from any other bar, so a missing window, a missing bar
// and a different bar all give null.
CDesignSpkrDlgBarHld* SpeakerStepBarOf(const CDesignSpkr& design)
{
    CDesignFrame* frame = DesignFrameOf(design);
    return frame ? dynamic_cast<CDesignSpkrDlgBarHld*>(frame->GetDialogBar()) : nullptr;
}

// The frame keeps a reference to the design, so the design must outlive it. Closing the window
// deletes the frame, which is why it has to be created on the heap. The tab handler tolerates a
// tab with no chart, which happens while a tab is being added and when the last one goes.
CDesignFrame::CDesignFrame(CDesign& design, QWidget* parent)
    : CTavoFrame(true, parent), m_design(design)
{
    SetSubDoc(&design);
    SetDocument(&design);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(design.Title()));
    connect(GetTabWindow(), &QTabWidget::currentChanged, this, [this](int tab) {
        if (CDesignChartData* chart = TabChart(tab))
            m_design.SetProcessLevel(chart->GetKind());
    });
    OnCommand(ID_DESIGN_NOT_IMPLEMENTED, [] { AfxMessageBox("Not Implemented"); });
    OnUpdate(ID_DESIGN_NOT_IMPLEMENTED, [](CommandUpdate& update) { update.Enable(); });
}

CDesignFrame::~CDesignFrame()
{
    // The design keeps the splitter layout as its window closes: read it while this frame is
    // still whole, not from the base class's destructor.
    GoneAway();
    // The tabs going must not reach the design through the tab handler.
    GetTabWindow()->disconnect(this);
}

// Returning false makes the factory discard the frame, so a bar that cannot be made means no
// window. Empty chart slots are skipped, so tab numbers are not slot numbers: with charts in slots
// 0 and 2, the second is tab 1.
bool CDesignFrame::OnCreateClient()
{
    if (const DesignBarFactory& makeBar = m_design.GetBarFactory()) {
        QWidget* bar = makeBar(m_design, this);
        if (bar == nullptr || !CreateDialogBar(bar))
            return false;
    }
    for (int slot = 0; slot < m_design.GetChartCount(); ++slot)
        if (CDesignChartData* chart = m_design.GetChart(slot))
            AddChartTab(*chart);
    if (TabCount() > 0) {
        GetTabWindow()->setCurrentIndex(0);
        OnActivateTab(0);
        // The first tab comes up without a change of tab: its chart asks for its worker level
        // as every tab does when it comes up, or the worker's results are never shown there.
        if (CDesignChartData* chart = TabChart(0))
            m_design.SetProcessLevel(chart->GetKind());
    }
    return true;
}

// The factories capture the design and the chart by reference and not this frame, so both objects
// must outlive the views made from them. Only the limits chart supplies its own legend; for other
// kinds the legend factory stays empty.
void CDesignFrame::AddChartTab(CDesignChartData& chart)
{
    CDesign& design = m_design;
    LegendFactory legend;
    if (chart.GetKind() == kLimits)
        legend = [&design, &chart](QWidget* parent, CTavoChartData&) -> QWidget* {
            return new CDesignLegendView(chart, design, parent);
        };
    const bool added = CTavoFrame::AddChartTab(
        &chart,
        [&design, &chart](QWidget* parent) -> CChartView* {
            return new CDesignChartView(chart, design, parent);
        },
        true, legend);
    if (!added)
        return;
    // Reached only when the base has really added a tab, which keeps the list the same length and
    // order as the tabs. The tab exists before its chart is listed, so a change of tab signalled
    // in between finds no chart and sets no level.
    m_tabCharts.push_back(&chart);
    if (CLegendSplitter* splitter = GetLegendSplitter(GetTabWindow()->count() - 1))
        splitter->setStretchFactor(0, 2);
    CString title;
    chart.GetTitle(title);
    GetTabWindow()->setTabText(GetTabWindow()->count() - 1, QString::fromUtf8(title.GetString()));
}

void CDesignFrame::RemoveChartTab(const CDesignChartData& chart)
{
    for (std::size_t tab = 0; tab < m_tabCharts.size(); ++tab)
        if (m_tabCharts[tab] == &chart) {
            QWidget* page = GetTabWindow()->widget(static_cast<int>(tab));
            // The chart leaves the list before its tab goes, because removeTab can signal a change
            // of tab and the handler looks the new number up in this list. With charts A, B and C
            // and B removed, tab 1 must already mean C.
            m_tabCharts.erase(m_tabCharts.begin() + static_cast<std::ptrdiff_t>(tab));
            GetTabWindow()->removeTab(static_cast<int>(tab));
            // QTabWidget's removeTab does not delete the page, so it is deleted here; its view
            // holds a reference to the chart and must not stay behind.
            delete page;
            return;
        }
}

void CDesignFrame::RelabelTabs()
{
    for (std::size_t tab = 0; tab < m_tabCharts.size(); ++tab) {
        CString title;
        m_tabCharts[tab]->GetTitle(title);
        const QString text = QString::fromUtf8(title.GetString());
        // Only a changed text is set, which spares the tab bar a new layout when the titles are as
        // before.
        if (GetTabWindow()->tabText(static_cast<int>(tab)) != text)
            GetTabWindow()->setTabText(static_cast<int>(tab), text);
    }
}

void CDesignFrame::ActivateTabOfKind(int kind)
{
    for (std::size_t tab = 0; tab < m_tabCharts.size(); ++tab)
        if (m_tabCharts[tab]->GetKind() == kind) {
            // Setting the index sends no signal when the tab is already in front, so OnActivateTab
            // is called explicitly in either case.
            GetTabWindow()->setCurrentIndex(static_cast<int>(tab));
            OnActivateTab(static_cast<int>(tab));
        }
}

void CDesignFrame::ShowBarStep(int step)
{
    // Only the speaker bar has steps; with another bar, or none, the call does nothing.
    if (auto* bar = dynamic_cast<CDesignSpkrDlgBarHld*>(GetDialogBar()))
        bar->ShowStep(step);
}

void CDesignFrame::UpdateBarFromDesign()
{
    if (auto* bar = dynamic_cast<CDesignSpkrDlgBarHld*>(GetDialogBar()))
        bar->OnDesignAttached();
}

void CDesignFrame::RedrawBar()
{
    if (QWidget* bar = GetDialogBar())
        bar->update();
}

// The size follows the MDI area, held between 640 and 1080 wide and 480 and 720 high. An area of
// 1500 by 600 gives 1080 by 600, and one of 500 by 400 gives 640 by 480. The first call on MdiArea
// fetches the function, the second runs it, and it may be unset or return null; the window then
// gets a fixed size.
void CDesignFrame::Place()
{
    if (QMdiArea* area = MdiArea() ? MdiArea()() : nullptr) {
        area->addSubWindow(this);
        resize(std::min(std::max(area->width(), 640), 1080),
               std::min(std::max(area->height(), 480), 720));
    } else {
        resize(960, 640);
    }
}

void CDesignFrame::SetPendingLayout(const SplitterLayout& layout)
{
    CTavoFrame::SetPendingLayout({layout.valid, layout.rowHeight[0], layout.rowHeight[1],
                                  layout.rowMinimum[0], layout.rowMinimum[1]});
}

// A layout the base marks as not valid is returned as a default one, so its row heights are not
// passed on.
SplitterLayout CDesignFrame::ReadLayout() const
{
    SPLITTER_LAYOUT layout;
    ReadSplitterLayout(&layout);
    if (!layout.bValid)
        return {};
    return {layout.bValid, {layout.nCur0, layout.nCur1}, {layout.nMin0, layout.nMin1}};
}

// When the stored geometry cannot be applied the window is still shown, at the size it has. The
// layout is worked out again in both cases.
void CDesignFrame::Restore(const FrameGeometry& geometry)
{
    if (!RestoreFrameGeometry(this, geometry))
        show();
    RecalcLayout();
}

void CDesignFrame::Activate()
{
    if (QMdiArea* area = mdiArea())
        area->setActiveSubWindow(this);
}

void CDesignFrame::SetTitle(const std::string& title)
{
    setWindowTitle(QString::fromStdString(title));
}

ViewStateWindow CDesignFrame::ViewState() const
{
    // The const_cast is needed because the helper takes a frame it may change, while the interface
    // method is const.
    return FrameViewState(const_cast<CDesignFrame*>(this));
}

// Cuts the link to the design before the frame is deleted. The delete must stay the last
// statement, since no member may be touched after it.
void CDesignFrame::Destroy()
{
    SetSubDoc(nullptr);
    delete this;
}

int CDesignFrame::TabCount() const
{
    return static_cast<int>(m_tabCharts.size());
}

// Answers null for a number outside the list, including the -1 that QTabWidget signals when no tab
// is left.
CDesignChartData* CDesignFrame::TabChart(int tab) const
{
    return tab >= 0 && tab < TabCount() ? m_tabCharts[static_cast<std::size_t>(tab)] : nullptr;
}

void CDesignFrame::resizeEvent(QResizeEvent* event)
{
    CTavoFrame::resizeEvent(event);
    // The resize event Qt sends as a window is first shown has no valid old size. Skipping it
    // keeps merely opening the window from marking the design as modified.
    if (event->oldSize().isValid())
        m_design.SetModified(true);
}

CDesignChartView::CDesignChartView(CDesignChartData& data, CDesign& design, QWidget* parent)
    : CTavoChartView(data, design, parent), m_chart(data), m_design(design)
{
    // The point is looked up again when the command runs and not taken from the time the menu was
    // enabled. The design is updated only if EditPoint reports a change.
    OnCommand(ID_DESIGN_POINT_PROPERTIES, [this] {
        if (CPlot* plot = SelectedPointPlot())
            if (plot->EditPoint(GetChartCtrl()->GetHitResult()->m_nPoint, GetChartCtrl()))
                OnPlotEdited(plot);
    });
    OnUpdate(ID_DESIGN_POINT_PROPERTIES,
             [this](CommandUpdate& update) { update.Enable(SelectedPointPlot() != nullptr); });
    // Each chart tab has a view with this same handler, so the visibility test keeps views on tabs
    // behind from pasting too.
    OnCommand(ID_DESIGN_PASTE, [this] {
        if (isVisible())
            m_design.Paste();
    });
    OnUpdate(ID_DESIGN_PASTE,
             [this](CommandUpdate& update) { update.Enable(m_design.CanPaste()); });
}

// A reload restarts the view whatever its kind. Smoothed measurements concern only kinds below
// kFirstCorrectionSlot, and finished corrections only that kind and above. Other hints, and hints
// that do not carry this design, go to the base class.
void CDesignChartView::OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject)
{
    const bool mine = hintObject == &m_design;
    const bool rerun =
        mine && (hint == HINT_DESIGN_RELOADED ||
                 (hint == HINT_MEASUREMENTS_SMOOTHED && m_chart.GetKind() < kFirstCorrectionSlot) ||
                 (hint == HINT_CORRECTIONS_READY && m_chart.GetKind() >= kFirstCorrectionSlot));
    if (!rerun) {
        CTavoChartView::OnUpdate(sender, hint, hintObject);
        return;
    }
    RerunView();
}

// Keeps the current view type if the chart still supports it and otherwise takes the chart's
// default. The type is read again after the start because it may have changed.
void CDesignChartView::RerunView()
{
    const int view = Model().GetViewType();
    Model().StartWithViewType(m_chart.IsViewTypeSupported(view) ? view
                                                                : m_chart.GetDefaultViewType());
    // The first zoom is applied once in the view's life, on the first run in view type 0. The flag
    // stops later restarts from applying it again over the user's own zoom.
    if (Model().GetViewType() == 0 && !m_bImpulseFitted) {
        m_bImpulseFitted = true;
        CChartCtrl* chart = GetChartCtrl();
        CZoomData axes = chart->GetAxes();
        const AxisRange range =
            FirstImpulseZoom(axes.m_fYMin, axes.m_fYMax, m_design.GetMeasureEnd());
        axes.m_fXMin = static_cast<float>(range.xMin);
        axes.m_fXMax = static_cast<float>(range.xMax);
        axes.m_fYMin = static_cast<float>(range.yMin);
        axes.m_fYMax = static_cast<float>(range.yMax);
        chart->SetAxes(axes);
    }
    update();
}

void CDesignChartView::OnActivate(bool active)
{
    if (active)
        m_design.SetProcessLevel(m_chart.GetKind());
}

// The design is changed between BeginUpdate(true) and BeginUpdate(false), and the pair must stay
// balanced. Exceptions are dropped inside it so that the closing call is reached whatever the
// storing does. The plot's class decides which part of the design is written; a plot of another
// class changes nothing.
void CDesignChartView::OnPlotEdited(CPlot* plot)
{
    m_design.BeginUpdate(true);
    try {
        // The window starts at the impulse whatever was dragged; crossovers and limits are
        // stored as the design's tables.
        COleSafeArray table;
        if (const auto* window = dynamic_cast<CMeasWndPlot*>(plot)) {
            const auto [start, end] = MeasureWindowOfPlot(*window);
            m_design.SetMeasureWindow(start, end);
            m_design.SetModified(true);
        } else if (dynamic_cast<CXoverPlot*>(plot)) {
            if (m_design.GetCrossoverDataFromPlot(table))
                m_design.SetCrossoverData(table);
            m_design.SetModified(true);
        } else if (dynamic_cast<CLimitPlot*>(plot)) {
            if (m_design.GetLimitDataFromPlot(table))
                m_design.SetLimitData(table);
            m_design.SetModified(true);
        }
    } catch (...) {
    }
    m_design.BeginUpdate(false);
}

// The missing-crossover text takes precedence over the window hint, and an empty string means
// there is nothing to show. The window hint belongs to the anechoic chart and ends once the user
// zooms in.
std::string CDesignChartView::ReadoutHint() const
{
    if (ShowsCrossoverHint(m_chart.GetKind(), m_design.GetCrossoverMethod()))
        return std::string(kNoCrossoverLine1) + "\n" + kNoCrossoverLine2;
    if (m_chart.GetKind() == kAnechoic && m_bWindowHint)
        return WindowHintText(m_chart.GetPlotCount());
    return {};
}

// Finds the plot whose point was last hit, or null. The indexes in the hit are checked against the
// chart's present plots and points before use: a plot with five points accepts 0 to 4. The plot
// must also support points, and the chart's kind must offer the command.
CPlot* CDesignChartView::SelectedPointPlot() const
{
    if (!OffersChartCommand(m_chart.GetKind(), ID_DESIGN_POINT_PROPERTIES))
        return nullptr;
    const CChartHP& hit = *GetChartCtrl()->GetHitResult();
    if (hit.m_wKind != CHK_PLOT || hit.m_nPlot < 0 || hit.m_nPlot >= m_chart.GetPlotCount() ||
        hit.m_nPoint < 0)
        return nullptr;
    CPlot* plot = m_chart.GetPlot(hit.m_nPlot);
    return plot->DoesSupportPoints() && hit.m_nPoint < plot->GetPointCount() ? plot : nullptr;
}

long CDesignChartView::OnChartNotify(UINT id, NMHDR* record)
{
    if (id == chartControlId && record != nullptr) {
        // These two cursor notices are answered here and go no further, so the base class does not
        // act on them.
        if (record->code == CHN_SETCURSOR || record->code == CHN_CURSORDRAGGED)
            return 0;
        if (record->code == CHN_POINTCHANGED) {
            // The base class handles the moved point first, and only then is the plot written to
            // the design. The cast to the larger record is right for this code alone, so it must
            // stay inside the test.
            CTavoChartView::OnChartNotify(id, record);
            OnPlotEdited(reinterpret_cast<NMCHARTPLOT*>(record)->pPlot);
            return 0;
        }
    }
    return CTavoChartView::OnChartNotify(id, record);
}

// The base class answers first, then the chart's kind overrides it for the cursor commands and for
// adding a point. The range test needs the cursor command ids to stay consecutive between its two
// ends.
bool CDesignChartView::UpdateCommand(CommandUpdate& update)
{
    const bool answered = CTavoChartView::UpdateCommand(update);
    const unsigned id = update.GetID();
    const bool gated =
        (id >= ID_CHART_HORZ_CURSORS && id <= ID_CHART_REMOVE_CURSORS) || id == ID_CHART_ADDPOINT;
    if (!gated)
        return answered;
    update.Enable(OffersChartCommand(m_chart.GetKind(), id));
    return true;
}

bool CDesignChartView::RunCommand(unsigned id)
{
    // The same rule that greys commands out is asked again here, so a command that arrives by
    // another way than the menu is refused as well.
    if (!OffersChartCommand(m_chart.GetKind(), id))
        return false;
    // Zooming in is the user looking closer: the window hint has done its work.
    if (id == ID_CHART_ZOOMIN)
        m_bWindowHint = false;
    return CTavoChartView::RunCommand(id);
}

// Gathers what the layout needs from the chart, the design and the status panes, and leaves the
// placing of text to LayoutDesignInfo. The window fields are filled only when the anechoic chart's
// first plot is a measurement window; otherwise they keep their defaults. Without status panes,
// feet counts as false.
DesignInfoLayout CDesignChartView::InfoLayout(const CHARTINFOTEXT& area,
                                              const DesignTextWidth& measure) const
{
    CChartCtrl& chart = *GetChartCtrl();
    DesignInfoInput in;
    in.kind = m_chart.GetKind();
    in.crossoverMethod = m_design.GetCrossoverMethod();
    in.readout = area.rcReadout;
    // The hint keeps clear of the banner and the read-out column.
    in.plot = area.rcText;
    in.charWidth = chart.GetChartMetrics(18);
    in.lineHeight = chart.GetChartMetrics(4);
    if (m_chart.GetKind() == kAnechoic && m_chart.GetPlotCount() > 0)
        if (const auto* window = dynamic_cast<const CMeasWndPlot*>(m_chart.GetPlot(0))) {
            const auto [start, end] = MeasureWindowOfPlot(*window);
            in.windowStart = start;
            in.windowEnd = end;
            in.windowEndX = chart.XDPtoLP(static_cast<float>(end));
        }
    in.xUnits = chart.GetXAxisUnits().GetString();
    const IChartStatusPanes* panes = GetChartStatusPanes();
    in.feet = panes != nullptr && panes->IsUnitsFeet();
    in.showHints = ms_bShowChartHints != 0;
    in.canZoomOut = chart.CanZoomOut() != 0;
    in.hintFlag = m_bWindowHint;
    in.plotCount = m_chart.GetPlotCount();
    return LayoutDesignInfo(in, measure);
}

// Returns 1 after drawing the text itself and 0 when there is nothing to draw on. Only the
// anechoic chart and a chart due the crossover hint are drawn here.
long CDesignChartView::OnDrawInfoText(CHARTINFOTEXT* record)
{
    if (record == nullptr || record->pDC == nullptr)
        return 0;
    // The other charts keep the common read-out, so that their cursors show their values.
    if (m_chart.GetKind() != kAnechoic &&
        !ShowsCrossoverHint(m_chart.GetKind(), m_design.GetCrossoverMethod()))
        return CTavoChartView::OnDrawInfoText(record);
    CChartCtrl& chart = *GetChartCtrl();
    CChartPaintTarget* dc = record->pDC;
    // The exact comparison works because 96000 is a whole number that a float holds exactly;
    // 48000, for example, gives false.
    DrawBanner(dc, record->rcBand, m_design.GetSampleRate() == 96000.0f);
    const CChartFont& font = *chart.GetLabelsFont();
    // Text is measured with the same font and on the same target as it is drawn, so the layout's
    // widths match the result.
    const DesignInfoLayout layout = InfoLayout(*record, [dc, &font](std::string_view text) {
        return static_cast<int>(dc->GetTextExtent(font, std::string(text).c_str()).cx);
    });
    const COLORREF color = chart.GetColor(7);
    for (const DesignInfoLine& line : layout.readout)
        dc->TextOut(line.x, line.y, line.text.c_str(), font, color, TA_TOP | TA_LEFT);
    if (!layout.hint.empty()) {
        dc->SetClipRect(&layout.hintClip);
        for (const DesignInfoLine& line : layout.hint)
            dc->TextOut(line.x, line.y, line.text.c_str(), font, color, TA_TOP | TA_LEFT);
        // The clip is lifted again, or whatever is drawn next on this target would be cut to the
        // hint's rectangle.
        dc->SetClipRect(nullptr);
    }
    return 1;
}

namespace {

// The Scale editor: read-only while automatic rescale is on, and it tells the legend when it
// takes the focus.
class ScaleDelegate final : public QStyledItemDelegate
{
public:
    ScaleDelegate(CDesignLegendView& legend, int column)
        : QStyledItemDelegate(&legend), m_legend(legend), m_nColumn(column)
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override
    {
        auto* editor = new QLineEdit(parent);
        // Read-only is decided once, as the editor opens. If automatic rescale comes on later, the
        // legend's OnUpdate has to cancel the open editor.
        editor->setReadOnly(m_legend.IsExtraReadOnly(m_nColumn));
        // Lets eventFilter see the editor gaining focus. Qt holds a given filter once per object,
        // so the view installing this delegate again does not double the events. The const_cast is
        // there because createEditor is const.
        editor->installEventFilter(const_cast<ScaleDelegate*>(this));
        return editor;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_legend.OnEditorFocus(m_nColumn);
        // The event is passed on after the notice, because the base filter handles the keys and
        // the loss of focus that commit or close the editor.
        return QStyledItemDelegate::eventFilter(watched, event);
    }

private:
    CDesignLegendView& m_legend;
    int m_nColumn;
};

} // namespace

CDesignLegendView::CDesignLegendView(CDesignChartData& data, CDesign& design, QWidget* parent)
    : CTavoLegendView(data, design, false, parent), m_chart(data), m_design(design)
{
    SetExtraColumns(this);
    const QFontMetrics metrics(font());
    const int sensitivity = metrics.horizontalAdvance(QString::fromLatin1(kSensitivityHeader));
    const int first = FirstExtraColumn();
    // Both widths start from the sensitivity header in the current font. If that text is 60 pixels
    // wide, the columns become 67 and 74.
    setColumnWidth(first + kSensitivityColumn, sensitivity + 7);
    setColumnWidth(first + kScaleColumn, sensitivity + 14);
    setItemDelegateForColumn(first + kScaleColumn, new ScaleDelegate(*this, kScaleColumn));
}

// The extra columns follow the base ones, so with four base columns extra column n stands at 4 +
// n.
int CDesignLegendView::FirstExtraColumn() const
{
    return const_cast<CDesignLegendView*>(this)->Model().BaseColumnCount();
}

std::string CDesignLegendView::ExtraHeader(int column) const
{
    return column == kSensitivityColumn ? kSensitivityHeader : kScaleHeader;
}

std::string CDesignLegendView::ExtraCellText(int column, int row) const
{
    return column == kSensitivityColumn ? SensitivityCell(row) : ScaleCell(row);
}

// The read-only rule is checked again at saving, so a text that arrives after automatic rescale
// came on is refused with false.
bool CDesignLegendView::SaveExtraCell(int column, int row, const std::string& text)
{
    if (IsExtraReadOnly(column))
        return false;
    SaveScaleCell(row, text);
    return true;
}

bool CDesignLegendView::IsExtraReadOnly(int column) const
{
    return IsLegendColumnReadOnly(column, IsAutoScaleOn());
}

// A design that does not implement IDesignScales counts as having automatic rescale off.
bool CDesignLegendView::IsAutoScaleOn() const
{
    const auto* scales = dynamic_cast<const IDesignScales*>(&m_design);
    return scales != nullptr && scales->IsAutoScaleOn();
}

// When automatic rescale comes on while a scale cell is being edited, the edit is cancelled before
// the base class updates, so the typed value is not saved over the automatic one. Edits in other
// columns are left alone.
void CDesignLegendView::OnUpdate(std::uintptr_t hint, const void* object)
{
    if (hint == HINT_AUTOSCALE && IsAutoScaleOn() && IsEditing() &&
        currentIndex().column() == FirstExtraColumn() + kScaleColumn)
        CancelEdit();
    CTavoLegendView::OnUpdate(hint, object);
}

// The notice object decides whether the warning is due, from the column and the state of automatic
// rescale. It is activated again each time the legend is shown.
void CDesignLegendView::OnEditorFocus(int column)
{
    if (m_notice.OnEditorFocus(column, IsAutoScaleOn()))
        AfxMessageBox(kAutoScaleWarning, MB_OK | MB_ICONWARNING, IDS_AUTOSCALE_ON);
}

void CDesignLegendView::showEvent(QShowEvent* event)
{
    CTavoLegendView::showEvent(event);
    m_notice.Activate();
}

// A legend row is the index of a plot in the chart. A row out of range, or a plot with no cube
// behind it, gives an empty cell.
std::string CDesignLegendView::SensitivityCell(int row) const
{
    if (row < 0 || row >= m_chart.GetPlotCount())
        return {};
    const CPelmCube* cube = PelmCubeOf(m_chart.GetPlot(row));
    return cube ? SensitivityText(cube->GetSplScale()) : std::string();
}

// Unlike the sensitivity, which the cube carries itself, the scale is held by the design under the
// cube's item. The cell is therefore empty when the design keeps no scales.
std::string CDesignLegendView::ScaleCell(int row) const
{
    if (row < 0 || row >= m_chart.GetPlotCount())
        return {};
    const CPelmCube* cube = PelmCubeOf(m_chart.GetPlot(row));
    auto* speaker = dynamic_cast<const IDesignScales*>(&m_design);
    return cube && speaker ? ScaleText(speaker->GetMeasureScaleOf(cube->GetItem())) : std::string();
}

// The typed decibels are converted before being stored under the cube's item. std::stod reads a
// leading number and ignores the rest, so "3.5 dB" counts as 3.5. A text such as "abc", or a
// number out of range, makes it throw; the exception is caught and the old scale stays.
void CDesignLegendView::SaveScaleCell(int row, const std::string& decibels)
{
    if (row < 0 || row >= m_chart.GetPlotCount())
        return;
    const CPelmCube* cube = PelmCubeOf(m_chart.GetPlot(row));
    auto* speaker = dynamic_cast<IDesignScales*>(&m_design);
    if (!cube || !speaker)
        return;
    try {
        const double db = std::stod(decibels);
        speaker->SetMeasureScaleOf(static_cast<float>(ScaleFromDecibels(db)), cube->GetItem());
    } catch (const std::exception&) {
    }
}
