/*
 * Builds the control panel window: a side bar at the left, the equaliser's bar above, and tabs for
 * the I/O manager, equaliser chart, configuration and filters. A point edited on the chart goes to
 * the view's throttle, which sends it through SendEQPoint to the I/O bar; settings from the device
 * come back through OnDeviceEQ into the document and chart. The throttle decides whether a drag is
 * running, and SyncDragTimer makes the Qt timer follow it. A composite, supplied or owned,
 * provides the viewer for measurements. Commands go to the frame first, then to that viewer, then
 * to the workspace document.
 */
#include "device/ui/ControlPanelFrame.h"

#include "device/BoxCfgSubDoc.h"
#include "device/RTBCSubDoc.h"
#include "device/SideBarModel.h"
#include "device/ui/AutoSetEQDlg.h"
#include "device/ui/BoxCfgCtrl.h"
#include "device/ui/ParaEQDlgBar.h"
#include "device/ui/SideBar.h"
#include "widgets/ui/ItemDrop.h"
#include "widgets/ui/LiveControls.h"
#include "widgets/ui/TavoLegendView.h"
#include "shell/MessageSink.h"
#include "tesk/ChartCtrl.h"
#include "tesk/ChartParent.h"
#include "tesk/EqPlot.h"
#include "workspace/TavoViewerSubDoc.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <chrono>

namespace {

constexpr unsigned ID_DELETE_ALL_POINTS = 35243;
constexpr unsigned ID_EDIT_PASTE = 57637;
// The panel asks about the hold at this interval, so it can notice the end of one up to half a
// second late.
constexpr int kHoldCheckMs = 500;

// Used when the services supply no clock. It is monotonic, so a change of the system time cannot
// stretch or shorten the throttle's intervals.
class SteadyClock final : public IIOManagerClock
{
public:
    std::uint64_t NowMs() override
    {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
};

// The mode is read through a static call, so it needs no chart and does not belong to one
// particular chart.
int ChartMode()
{
    return static_cast<int>(CChartCtrl::GetZoomDir());
}

} // namespace

CRTParaEQChartView::CRTParaEQChartView(CTavoChartData& data, CBoxCfgSubDoc& doc,
                                       IIOManagerClock& clock,
                                       std::function<void(int, const _PARAMETRICDATAV1&)> send,
                                       IControlPanelBar* bar, const ControlPanelServices& services,
                                       QWidget* parent)
    : CParaEQChartView(data, doc, parent), m_services(services),
      m_throttle(clock, std::move(send), bar, services.busyCount)
{
    // Qt's default coarse timers may be off by about 5% of the interval; the precise type keeps
    // the ticks close to the throttle's own sending interval.
    m_dragTimer.setTimerType(Qt::PreciseTimer);
    m_dragTimer.setInterval(static_cast<int>(CRTParaEQThrottle::kSendIntervalMs));
    connect(&m_dragTimer, &QTimer::timeout, this, [this] {
        m_throttle.OnDragTimer(ChartMode());
        // Matched after the tick, so that the Qt timer also stops if the throttle has ended its
        // drag meanwhile.
        SyncDragTimer();
    });
}

void CRTParaEQChartView::SyncDragTimer()
{
    // Starting a QTimer that is already active restarts its interval. This runs on each drag move,
    // so without the isActive test moves arriving faster than the interval would keep putting off
    // the tick.
    if (m_throttle.IsDragTimerRunning() && !m_dragTimer.isActive())
        m_dragTimer.start();
    else if (!m_throttle.IsDragTimerRunning())
        m_dragTimer.stop();
}

// Gives 0 both for an empty plot and for a document that has no equaliser plot, so callers that
// must tell the two apart have to test the plot as well.
int CRTParaEQChartView::PlotPointCount() const
{
    CEqPlot* plot = GetConfigDoc().GetEQPlot();
    return plot ? plot->GetPointCount() : 0;
}

QString CRTParaEQChartView::HintText() const
{
    // Calling an empty std::function throws, so the service is tested first; a panel without it
    // counts as not connected.
    const bool connected = m_services.isLinkConnected && m_services.isLinkConnected();
    return QString::fromUtf8(RTParaEQHintText(connected, PlotPointCount()));
}

CRTBoxCfgFiltersView::CRTBoxCfgFiltersView(CTavoChartData& data, CBoxCfgSubDoc& doc,
                                           const ControlPanelServices& services, QWidget* parent)
    : CTavoChartView(data, doc, parent), m_services(services)
{
}

QString CRTBoxCfgFiltersView::HintText() const
{
    const bool connected = m_services.isLinkConnected && m_services.isLinkConnected();
    return QString::fromUtf8(RTFiltersHintText(connected));
}

void CRTParaEQChartView::OnPointsChanged(const BoxCfgMatrix& now, const BoxCfgMatrix& before)
{
    m_throttle.OnPointsChanged(now, before);
}

long CRTParaEQChartView::OnChartNotify(UINT id, NMHDR* record)
{
    // The record is read only after this test, so a null record or one from another control goes
    // to the base class untouched.
    if (!record || id != chartControlId)
        return CParaEQChartView::OnChartNotify(id, record);
    if (record->code == CHN_POINTDRAGGING) {
        // Called for each move and not just the first, so OnDragBegin has to accept being repeated
        // while a drag is running.
        m_throttle.OnDragBegin(ChartMode());
        SyncDragTimer();
        // Each move is stored and offered to the throttle, which decides what goes out.
        const auto* change = reinterpret_cast<const NMCHARTPLOT*>(record);
        // The cast gives null for a null plot or one of another kind, so only a moved equaliser
        // point is stored as an equaliser change.
        if (dynamic_cast<CEqPlot*>(change->pPlot))
            OnEqPlotChanged();
        return 0;
    }
    if (record->code == CHN_POINTCHANGED) {
        // Read before the base class handles the record, so that the test below sees the state in
        // which the drag ended.
        const bool dragging = m_throttle.IsDragTimerRunning();
        // Stops only the Qt timer; the throttle's own state stays as it was until OnDragEnd, and
        // SyncDragTimer then brings the two together again.
        m_dragTimer.stop();
        const long result = CParaEQChartView::OnChartNotify(id, record);
        // A change made without a drag is also finished here if the throttle still holds a pending
        // point. Index 0 is a valid point, so only a negative index means that none is waiting.
        if (dragging || m_throttle.PendingIndex() >= 0) {
            // A true result asks for the chart to be made ready for adding another point.
            if (m_throttle.OnDragEnd(ChartMode(), PlotPointCount()))
                if (CChartCtrl* chart = GetChartCtrl())
                    chart->PrepareAddPoint();
        }
        SyncDragTimer();
        return result;
    }
    return CParaEQChartView::OnChartNotify(id, record);
}

void CRTParaEQChartView::OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject)
{
    // A drag begun on the old profile must not continue on the new one, so it is cancelled both in
    // the chart and in the throttle. The base class does not see this hint.
    if (hint == HINT_PROFILE_CHANGED) {
        if (CChartCtrl* chart = GetChartCtrl()) {
            chart->ClearSelection();
            chart->CancelDrag(FALSE);
        }
        m_throttle.CancelDrag();
        SyncDragTimer();
        return;
    }
    CParaEQChartView::OnUpdate(sender, hint, hintObject);
}

// Takes the hints that the composite's viewer sends by way of the frame. A changed equaliser is
// recalculated for the chart before OnEqPlotChanged reads it, and the redraw comes after both.
void CRTParaEQChartView::OnViewerHint(int hint)
{
    CChartCtrl* chart = GetChartCtrl();
    if (hint == static_cast<int>(HINT_EQ_CHANGED)) {
        if (CEqPlot* plot = GetConfigDoc().GetEQPlot(); plot && chart)
            plot->Recalc(chart);
        OnEqPlotChanged();
    }
    if (chart)
        chart->NotifyDataChanged();
    // Switching to the view type that is already set applies it again, so that the view takes in
    // the changed set of plots.
    if (hint == static_cast<int>(HINT_PLOTS_CHANGED))
        Model().SwitchToViewType(Model().GetViewType());
    update();
}

void CRTParaEQChartView::dragEnterEvent(QDragEnterEvent* event)
{
    OnItemDragEnter(Drop(), event, m_pComposite);
}

void CRTParaEQChartView::dropEvent(QDropEvent* event)
{
    OnItemDrop(Drop(), event, m_pComposite);
}

bool CRTParaEQChartView::HasCommand(unsigned id) const
{
    return id == ID_DELETE_ALL_POINTS || id == ID_CHART_DELETE_POINT || id == ID_EDIT_PASTE ||
           CParaEQChartView::HasCommand(id);
}

bool CRTParaEQChartView::UpdateCommand(CommandUpdate& update)
{
    switch (update.GetID()) {
    case ID_ADD_POINT:
        update.Enable(IsRTAddPointEnabled(GetConfigDoc().GetEQPlot() != nullptr, PlotPointCount(),
                                          ChartMode()));
        return true;
    case ID_DELETE_ALL_POINTS:
        update.Enable(PlotPointCount() > 0);
        return true;
    // Only the state is answered here. RunCommand has no case for this command and leaves its
    // execution to the base class.
    case ID_CHART_DELETE_POINT:
        update.Enable(true);
        return true;
    case ID_EDIT_PASTE:
        // Pasting needs a visible chart: while another tab covers it, the command is greyed even
        // if the composite could paste.
        update.Enable(isVisible() && m_pComposite && m_pComposite->CanPaste());
        return true;
    default:
        return CParaEQChartView::UpdateCommand(update);
    }
}

bool CRTParaEQChartView::RunCommand(unsigned id)
{
    if (id == ID_ADD_POINT) {
        OnAddPoint();
        return true;
    }
    if (id == ID_DELETE_ALL_POINTS) {
        OnDeleteAllPoints();
        return true;
    }
    if (id == ID_EDIT_PASTE) {
        // The command counts as handled even when nothing can be pasted, so it does not travel on
        // to another target.
        if (isVisible() && m_pComposite)
            m_pComposite->Paste();
        return true;
    }
    return CParaEQChartView::RunCommand(id);
}

void CRTParaEQChartView::OnAddPoint()
{
    // Asked before the chart is touched, so a refusal leaves selection and mode as they were.
    if (!ConfirmRTAddPoint(PlotPointCount(), m_services.askWarning))
        return;
    CChartCtrl* chart = GetChartCtrl();
    if (!chart)
        return;
    chart->ClearSelection();
    // The chart adds points only to its selected plot: the equaliser's, whatever was selected.
    if (CChartCtrl::GetZoomDir() != CChartCtrl::ZOOM_ADDPOINT)
        if (CEqPlot* plot = GetConfigDoc().GetEQPlot()) {
            CTavoChartData& data = GetChartData();
            // The chart selects by plot index while the document hands out a pointer, so the index
            // is found by comparing pointers. The hit record is then filled by hand, as if the
            // plot itself had been clicked.
            for (int n = 0; n < data.GetPlotCount(); ++n)
                if (data.GetPlot(n) == plot) {
                    CChartHP hit;
                    hit.m_nPlot = n;
                    hit.m_wKind = CHK_PLOT;
                    chart->SelectPlot(hit, TRUE);
                    break;
                }
        }
    // Reached also when the chart was already in add-point mode, in which case the selection step
    // above was skipped.
    chart->PrepareAddPoint();
}

void CRTParaEQChartView::OnDeleteAllPoints()
{
    CEqPlot* plot = GetConfigDoc().GetEQPlot();
    if (!plot || plot->GetPointCount() == 0)
        return;
    CTavoChartData& data = GetChartData();
    // Notifications are held back while the points go, so that listeners do not react to each
    // half-emptied state; the chart is told once afterwards.
    data.DisableNotify();
    // Runs from the last point down because deleting one shifts those behind it. With three points
    // it deletes 2, 1, 0; counting upwards would delete 0 and 1 and then miss the one that is
    // left.
    for (int i = plot->GetPointCount() - 1; i >= 0; --i)
        plot->DeletePoint(i);
    data.EnableNotify();
    if (CChartCtrl* chart = GetChartCtrl()) {
        plot->Recalc(chart);
        chart->NotifyDataChanged();
    }
    // Outside the chart test, so the deletion is taken up even when no chart control exists yet.
    OnEqPlotChanged();
}

CRealTimeBoxCfgFrame::CRealTimeBoxCfgFrame(CBoxCfgSubDoc& doc, ControlPanelServices services,
                                           QWidget* parent)
    : CBoxCfgFrame(doc, OwnTabs{}, parent), m_services(std::move(services))
{
    setObjectName("RealTimeBoxCfgFrame");
    // The clock and the composite may each come from the services or be made here. The raw
    // pointers name whichever is in use, while the unique pointers own only what this frame made.
    IIOManagerClock* clock = m_services.clock;
    if (!clock) {
        m_pOwnClock = std::make_unique<SteadyClock>();
        clock = m_pOwnClock.get();
    }
    m_pComposite = m_services.composite;
    if (!m_pComposite) {
        m_pOwnComposite = std::make_unique<CRTBCSubDoc>(&doc);
        m_pComposite = m_pOwnComposite.get();
    }
    // The side bar docked left; the equaliser's bar above the tabs.
    QTabWidget* tabs = GetTabWindow();
    auto* client = new QWidget(this);
    auto* row = new QHBoxLayout(client);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_pSideBar = new CKwtSideBar(client);
    m_pSideBar->SetConfiguration(&doc);
    row->addWidget(m_pSideBar, 0, Qt::AlignTop);
    setWidget(client);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addLayout(column, 1);
    m_pEqBar =
        new CParaEQDlgBar([this](AutoSetEQOptions& options) { return AskAutoSetOptions(options); },
                          [this](UINT id, const std::string& text) {
                              return m_services.askWarning ? m_services.askWarning(id, text) : IDOK;
                          },
                          client);
    column->addWidget(m_pEqBar);
    tabs->setParent(client);
    column->addWidget(tabs, 1);
    // Qt hides a widget when setParent gives it a new parent, so the tabs must be shown again.
    tabs->show();

    // The bar is made before the equaliser tab because that view's throttle receives m_bar.eq when
    // it is constructed.
    if (m_services.makeBar)
        m_bar = m_services.makeBar(tabs, *m_pSideBar);
    // If there is no bar, a label takes its tab. The tabs after it thus keep their positions,
    // which code here looks up by constants such as kEqualizerTab.
    QWidget* barTab = m_bar.widget;
    if (!barTab) {
        auto* none = new QLabel(QStringLiteral("The I/O manager is not available."), tabs);
        none->setAlignment(Qt::AlignCenter);
        barTab = none;
    }
    m_pSideBar->SetIOManagerBar(m_bar.side);
    // The charts draw their hints from a cached picture; a hint that names the device must be
    // drawn again when the link changes.
    m_pSideBar->SetOnConnectionChanged([this] {
        // The cast gives both list elements the same type, as a braced list in a range loop
        // requires. The link may change before a view or its chart exists, so both are tested.
        for (CTavoChartView* view : {static_cast<CTavoChartView*>(m_pRTEqView), m_pFiltersView})
            if (view && view->GetChartCtrl())
                view->GetChartCtrl()->Invalidate(TRUE);
    });
    tabs->addTab(barTab, QStringLiteral("IO Manager"));

    // Items dropped on the equaliser's legend go where the chart's own drops go: the composite,
    // whose viewer takes measurements.
    auto legend = [this, &doc](QWidget* legendParent, CTavoChartData& data) {
        auto* view = new CTavoLegendView(data, doc, true, legendParent);
        view->SetDropTarget(m_pComposite);
        return view;
    };
    CTavoChartData& eq = doc.ChartData(CBoxCfgSubDoc::kEqualizer);
    auto send = [this](int index, const _PARAMETRICDATAV1& point) { SendEQPoint(index, point); };
    AddChartTab(
        &eq,
        [this, &eq, &doc, clock, send](QWidget* viewParent) {
            // Kept under its own type for the throttle and the viewer hints, and in m_pEqView as
            // well.
            m_pRTEqView =
                new CRTParaEQChartView(eq, doc, *clock, send, m_bar.eq, m_services, viewParent);
            m_pEqView = m_pRTEqView;
            return m_pRTEqView;
        },
        true, legend);
    tabs->addTab(MakeConfigView(tabs), QStringLiteral("Configuration"));
    CTavoChartData& filters = doc.ChartData(CBoxCfgSubDoc::kFilters);
    AddChartTab(
        &filters,
        [this, &filters, &doc](QWidget* viewParent) {
            m_pFiltersView = new CRTBoxCfgFiltersView(filters, doc, m_services, viewParent);
            return m_pFiltersView;
        },
        true);

    // The measurements for autoset lie in the equaliser chart, through the viewer.
    std::weak_ptr<bool> alive = m_pAlive;
    // A composite from the services can outlive this frame, and its viewer with it. The callback
    // therefore checks a shared flag: it is false once destruction has begun, and the weak pointer
    // fails to lock once the flag itself is gone.
    CTavoViewerSubDoc* viewer =
        m_pComposite->CreateViewer(eq, [this, alive](int hint, void* object) {
            if (const std::shared_ptr<bool> flag = alive.lock(); flag && *flag)
                OnViewerHint(hint, object);
        });
    viewer->SetDialogBarOverride(m_pEqBar);
    m_pEqBar->SetViewer(viewer);
    m_pEqBar->LoadControls();
    m_pEqBar->UpdateButtons();
    // Until this call the view has no composite, and its paste command stays disabled.
    if (m_pRTEqView)
        m_pRTEqView->SetComposite(m_pComposite);
    m_pEqBar->hide();
    connect(tabs, &QTabWidget::currentChanged, this,
            [this](int tab) { m_pEqBar->setVisible(tab == kEqualizerTab); });

    tabs->setCurrentIndex(kIOManagerTab);
    // Called directly because setCurrentIndex emits nothing when the tab is already current. The
    // equaliser's bar is hidden by hand above for the same reason.
    OnActivateTab(kIOManagerTab);
    setWindowTitle(QString::fromUtf8(kControlPanelTitle));

    // A measurement's hold on the device ends without telling the panel.
    m_holdCheck.setInterval(kHoldCheckMs);
    connect(&m_holdCheck, &QTimer::timeout, this, [this] {
        if (m_pRTEqView)
            m_pRTEqView->Throttle().UpdatePollingHold();
    });
    m_holdCheck.start();
    // Installed on the application rather than on this frame, because a key press goes straight to
    // the control that has the focus.
    qApp->installEventFilter(this);
    // Done once at the start, so that a hold already in force is respected without waiting for the
    // first timer tick.
    if (m_pRTEqView)
        m_pRTEqView->Throttle().UpdatePollingHold();
    UpdateProfileButtons();
}

CRealTimeBoxCfgFrame::~CRealTimeBoxCfgFrame()
{
    *m_pAlive = false;
    // The viewer may live on in a shared composite, so it must let go of the bar, which is
    // destroyed with this frame. The bar likewise drops its pointer to the viewer.
    if (CTavoViewerSubDoc* viewer = m_pComposite->GetViewer()) {
        viewer->SetDialogBarOverride(nullptr);
        if (m_pEqBar)
            m_pEqBar->SetViewer(nullptr);
    }
    qApp->removeEventFilter(this);
    m_holdCheck.stop();
    if (m_bar.release)
        m_bar.release();
}

void CRealTimeBoxCfgFrame::UpdateProfileButtons()
{
    // The diagram in the configuration view is shown only while the link is connected; without the
    // service it stays hidden.
    const bool connected = m_services.isLinkConnected && m_services.isLinkConnected();
    if (CBoxCfgView* view = GetConfigView()) {
        view->ShowDiagram(connected);
        view->update();
    }
    if (m_pSideBar)
        m_pSideBar->UpdateProfileButtons();
}

// The end of the throttle's path. Without an I/O bar the point is dropped here and remains only in
// the document.
void CRealTimeBoxCfgFrame::SendEQPoint(int index, const _PARAMETRICDATAV1& point)
{
    if (m_bar.eq)
        m_bar.eq->SetEQPoint(index, point);
}

DeviceEQArrival CRealTimeBoxCfgFrame::OnDeviceEQ()
{
    if (!m_bar.eq)
        return DeviceEQArrival::noCache;
    // A grabbed mouse counts as editing whichever widget holds it, so settings from the device do
    // not change the chart under a drag. OnDeviceEQArrived is told of this and calls ApplyDeviceEQ
    // if the settings are to be loaded.
    const bool editing = QWidget::mouseGrabber() != nullptr ||
                         (m_pRTEqView && m_pRTEqView->Throttle().IsDragTimerRunning());
    return OnDeviceEQArrived(
        editing, *m_bar.eq, m_services.askDeviceEQAgain,
        [this](const std::array<BoxCfgMatrix, 4>& profiles) { ApplyDeviceEQ(profiles); });
}

void CRealTimeBoxCfgFrame::ApplyDeviceEQ(const std::array<BoxCfgMatrix, 4>& profiles)
{
    CBoxCfgSubDoc* doc = GetConfigDoc();
    if (!doc)
        return;
    try {
        for (int p = 0; p < 4; ++p) {
            const BoxCfgMatrix& points = profiles[static_cast<std::size_t>(p)];
            // A refused profile ends the whole function: the profiles before it stay stored, but
            // the later ones are not tried and SetDeviceEQRead is not reached.
            if (!doc->Model().SetEqualiserData(p, points))
                return;
            // The model receives all four profiles, but the plot shows one, so only the current
            // profile is loaded into it.
            if (p == doc->GetCurrentProfile())
                doc->LoadEQPlot(points);
        }
        // The panel's filters can now be read back to match the device.
        doc->Model().SetDeviceEQRead(true);
    } catch (...) {
        // A data-model error ends the loading; what was loaded stays.
    }
    // Also runs after a caught exception, because the current profile may already have been loaded
    // into the plot.
    if (m_pRTEqView && m_pRTEqView->GetChartCtrl())
        m_pRTEqView->GetChartCtrl()->NotifyDataChanged();
}

void CRealTimeBoxCfgFrame::ToggleWindow()
{
    QTabWidget* tabs = GetTabWindow();
    // Hides the panel only if the I/O manager is the tab in front. From another tab, or when
    // hidden, the same call brings that tab up instead.
    if (isVisible() && tabs->currentIndex() == kIOManagerTab) {
        hide();
        return;
    }
    show();
    raise();
    tabs->setCurrentIndex(kIOManagerTab);
    if (QMdiArea* area = mdiArea())
        area->setActiveSubWindow(this);
}

void CRealTimeBoxCfgFrame::OnViewerHint(int hint, void* object)
{
    if (m_pRTEqView)
        m_pRTEqView->OnViewerHint(hint);
    if (auto* legend = dynamic_cast<CTavoLegendView*>(GetTabLegend(kEqualizerTab)))
        legend->OnUpdate(static_cast<std::uintptr_t>(hint), object);
}

bool CRealTimeBoxCfgFrame::AskAutoSetOptions(AutoSetEQOptions& options)
{
    // The dialog works on a copy, so cancelling changes neither the caller's options nor the
    // stored ones.
    AutoSetEQOptions remembered =
        m_services.readAutoSetOptions ? m_services.readAutoSetOptions() : AutoSetEQOptions{};
    const bool ok = m_services.askAutoSetOptions ? m_services.askAutoSetOptions(remembered)
                                                 : CAutoSetEQDlg::Ask(remembered, this);
    if (!ok)
        return false;
    if (m_services.writeAutoSetOptions)
        m_services.writeAutoSetOptions(remembered);
    options = remembered;
    return true;
}

CommandTarget* CRealTimeBoxCfgFrame::WorkspaceDocument() const
{
    return m_services.workspaceDocument ? m_services.workspaceDocument() : nullptr;
}

bool CRealTimeBoxCfgFrame::HasCommand(unsigned id) const
{
    if (CBoxCfgFrame::HasCommand(id))
        return true;
    if (CTavoViewerSubDoc* viewer = m_pComposite->GetViewer(); viewer && viewer->HasCommand(id))
        return true;
    CommandTarget* workspace = WorkspaceDocument();
    return workspace && workspace->HasCommand(id);
}

bool CRealTimeBoxCfgFrame::RunCommand(unsigned id)
{
    if (CBoxCfgFrame::RunCommand(id))
        return true;
    // Once the viewer claims the command its answer is final: the workspace document is not asked
    // even if the viewer returns false. The frame's own refusal, by contrast, lets the search go
    // on.
    if (CTavoViewerSubDoc* viewer = m_pComposite->GetViewer(); viewer && viewer->HasCommand(id))
        return viewer->RunCommand(id);
    CommandTarget* workspace = WorkspaceDocument();
    return workspace && workspace->RunCommand(id);
}

bool CRealTimeBoxCfgFrame::UpdateCommand(CommandUpdate& update)
{
    if (CBoxCfgFrame::UpdateCommand(update))
        return true;
    if (CTavoViewerSubDoc* viewer = m_pComposite->GetViewer();
        viewer && viewer->HasCommand(update.GetID()))
        return viewer->UpdateCommand(update);
    CommandTarget* workspace = WorkspaceDocument();
    return workspace && workspace->UpdateCommand(update);
}

bool CRealTimeBoxCfgFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the events of the whole application, so it leaves at the first test for
    // those that are not key presses.
    if (event->type() != QEvent::KeyPress || !m_pSideBar)
        return CBoxCfgFrame::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool faderKey = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End;
    QWidget* fader = m_pSideBar->Fader();
    // Keys are redirected only from widgets inside this frame, and not on the equaliser tab, whose
    // chart keeps them for itself.
    if (!faderKey || !widget || widget == fader || !isAncestorOf(widget) ||
        GetTabWindow()->currentIndex() == kEqualizerTab)
        return CBoxCfgFrame::eventFilter(watched, event);
    // The event sent on passes through this filter again with the fader as its target. The widget
    // == fader test above lets it through; without that test this call would repeat without end.
    QCoreApplication::sendEvent(fader, event);
    return true;
}

void CRealTimeBoxCfgFrame::closeEvent(QCloseEvent* event)
{
    // The panel lives until the program ends: closing only hides it.
    event->ignore();
    // Another window is activated while this one is still shown, so that the focus has somewhere
    // to go before the panel disappears.
    if (QMdiArea* area = mdiArea())
        area->activateNextSubWindow();
    hide();
}
