/*
 * Ties a viewer's chart to its worker: dropped or pasted items become plots, plots become
 * requests, and notifications bring the results back. Plots remember their smoothing and normalise
 * keys, the viewer remembers the equaliser key, and a key of 0 means nothing is asked for. The
 * result handlers poll these keys, store what is ready, and then update the views. Requests go
 * through Worker first and StartWorker last. The chart may be the viewer's own or one that belongs
 * to the caller.
 */
#include "workspace/TavoViewerSubDoc.h"

#include "workspace/TavoViewerDlgBarModel.h"
#include "workspace/WorkspaceDoc.h"

#include "com/Bstr.h"
#include "com/Dispatch.h"
#include "common/SorvanException.h"
#include "widgets/WaitCursorHook.h"
#include "shell/ErrorReport.h"
#include "tesk/EqPlot.h"
#include "workspace/PelmDragDrop.h"

#include <algorithm>

namespace {

CTavoViewerSubDoc::WorkerFactory& Workers()
{
    // One factory for all viewers, empty until SetWorkerFactory is called; Worker then falls back
    // to the standard worker.
    static CTavoViewerSubDoc::WorkerFactory factory;
    return factory;
}

std::function<IProject*()>& ScratchProject()
{
    static std::function<IProject*()> project;
    return project;
}

// Column `column` (0-based) of an array as an array of its own.
CMklArray ColumnOf(const CMklArray& array, int column)
{
    // An empty array gives zero rows, so the element reads below are skipped. Otherwise the column
    // has to exist, and only the real parts are copied.
    const int rows = array.IsEmpty() ? 0 : array.Size(1);
    std::vector<double> values(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
        values[static_cast<std::size_t>(row)] = array.GetAt(row + 1, column + 1).re;
    return CMklArray(rows, 1, values.data(), nullptr);
}

bool ColumnIsZero(const CMklArray& array, int column)
{
    // A column beyond the array counts as zero, which lets AddItemPlots skip it like a silent
    // channel.
    if (array.IsEmpty() || column >= array.Size(2))
        return true;
    for (int row = 1; row <= array.Size(1); ++row) {
        const MklElement value = array.GetAt(row, column + 1);
        if (value.re != 0 || value.im != 0)
            return false;
    }
    return true;
}

// The impulse face of the plot's channel in one of its cube copies.
CMklArray ImpulseOf(CPelmCube* cube, int channel)
{
    if (cube == nullptr)
        return CMklArray();
    // The modulo lets a copy with fewer series serve any channel: with one series, channel 3 reads
    // series 0. The max avoids a division by zero for a cube without series.
    return ColumnOf(cube->GetMklArray(),
                    cube->ViewColumn(0, channel % std::max(1, cube->GetSeriesCount())));
}

// Columns side by side; shorter ones end in zeros.
CMklArray SideBySide(const std::vector<CMklArray>& columns)
{
    int rows = 0;
    for (const CMklArray& column : columns)
        rows = std::max(rows, column.IsEmpty() ? 0 : column.Size(1));
    std::vector<double> values(static_cast<std::size_t>(rows) * columns.size(), 0.0);
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (int row = 0; !columns[c].IsEmpty() && row < columns[c].Size(1); ++row)
            values[c * static_cast<std::size_t>(rows) + static_cast<std::size_t>(row)] =
                columns[c].GetAt(row + 1, 1).re;
    return CMklArray(rows, static_cast<int>(columns.size()), values.data(), nullptr);
}

} // namespace

void CTavoViewerSubDoc::SetWorkerFactory(WorkerFactory factory)
{
    // Affects viewers that have not made their worker yet; one that exists is kept. An empty
    // factory brings back the standard worker.
    Workers() = std::move(factory);
}

void CTavoViewerSubDoc::SetScratchProject(std::function<IProject*()> project)
{
    ScratchProject() = std::move(project);
}

IProject* CTavoViewerSubDoc::GetScratchProject()
{
    return ScratchProject() ? ScratchProject()() : nullptr;
}

// This viewer shows its own chart data. With a workspace present it also receives a viewer number
// there, and m_bRegistered records that so the destructor gives back just what was taken. A
// document passed in takes precedence over the workspace as the document.
CTavoViewerSubDoc::CTavoViewerSubDoc(CDocument* document) : m_data(m_ownData)
{
    m_data.SetTitle(kViewerChartTitle);
    CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    m_pDocument = document != nullptr ? document : workspace;
    if (workspace != nullptr) {
        m_model.SetNumber(workspace->AddViewer(this));
        m_bRegistered = true;
    }
    RegisterHandlers();
}

// Works on a chart held elsewhere, so the chart must outlive this object. No viewer number is
// taken, and view updates go to the given function instead of the document's views.
CTavoViewerSubDoc::CTavoViewerSubDoc(CTavoChartData& chart,
                                     std::function<void(int hint, void* object)> views)
    : m_data(chart), m_otherViews(std::move(views))
{
    m_pDocument = CWorkspaceDoc::Get();
    RegisterHandlers();
}

void CTavoViewerSubDoc::RegisterHandlers()
{
    AxisState().m_bAuto[0] = 0;
    AxisState().m_bAuto[1] = 1;
    AxisState().m_bAuto[2] = 1;
    // The id is what Worker hands to the thread as its owner, so it must exist before the first
    // request.
    m_targetId = GetCommandTargetMap().AddCommandTarget(this);

    OnCommand(ID_VIEWER_SMOOTHED, [this] { OnSmoothingResults(); });
    OnCommand(ID_VIEWER_NORMALISED, [this] { OnNormaliseResults(); });
    OnCommand(ID_VIEWER_EQ_FITTED, [this] { OnEqResults(); });
    // A result command is enabled according to whether there is a worker and whether it is
    // running; the null test guards the call on it.
    for (UINT id : {ID_VIEWER_SMOOTHED, ID_VIEWER_NORMALISED, ID_VIEWER_EQ_FITTED})
        CommandTarget::OnUpdate(id, [this](CommandUpdate& update) {
            update.Enable(CTavoViewerModel::AcceptsResults(m_worker.get() != nullptr,
                                                           m_worker && m_worker->IsRunning()));
        });
    OnCommand(ID_VIEWER_PASTE, [this] { Paste(); });
    CommandTarget::OnUpdate(ID_VIEWER_PASTE,
                            [this](CommandUpdate& update) { update.Enable(CanPaste()); });
}

CTavoViewerSubDoc::~CTavoViewerSubDoc()
{
    // A viewer discarded while its window is open takes the window along.
    if (IViewerWindow* frame = FrameWindow()) {
        // The frame pointer was fetched beforehand, because both references to the window are
        // dropped before it is destroyed.
        m_pWindow = nullptr;
        SetFrame(nullptr);
        frame->Destroy();
    }
    if (m_bRegistered)
        if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get())
            workspace->RemoveViewer(m_model.GetNumber());
    // The worker is stopped before the command target goes, since the target is where its
    // notifications are sent.
    if (m_worker) {
        m_worker->Stop(TRUE);
        m_worker = nullptr;
    }
    GetCommandTargetMap().RemoveCommandTarget(m_targetId);
}

bool CTavoViewerSubDoc::CanAcceptItem(IUnknown* item)
{
    return CTavoViewerModel::CanAcceptItem(item);
}

IUnknown* CTavoViewerSubDoc::ClipboardItem(com::ComPtr<IUnknown>& holder) const
{
    // The raw pointer returned is valid only as long as the caller's holder keeps its reference.
    holder = WorkspaceClipboardItem();
    return holder.Get();
}

bool CTavoViewerSubDoc::CanPaste() const
{
    com::ComPtr<IUnknown> holder;
    IUnknown* item = ClipboardItem(holder);
    return item != nullptr && CTavoViewerModel::CanAcceptItem(item);
}

void CTavoViewerSubDoc::AcceptItem(IUnknown* item)
{
    try {
        if (!CanAcceptItem(item))
            return;
        // Starts with no smoothing and no normalising; AddItem changes both for room items. An
        // item without the collectable interface is passed over silently.
        if (auto collectable = com::QueryAs<_Collectable>(item))
            AddItem(collectable.Get(), 0, false);
    } catch (...) {
        // A drop that fails adds what it could and says nothing.
    }
}

void CTavoViewerSubDoc::Paste()
{
    com::ComPtr<IUnknown> holder;
    if (IUnknown* item = ClipboardItem(holder))
        AcceptItem(item);
}

void CTavoViewerSubDoc::AddItem(_Collectable* item, float smoothing, bool normalise)
{
    CWaitCursorScope wait;
    CTavoViewerModel::ApplyRoomRule(item, smoothing, normalise);
    try {
        // The item joins the list before its plots are made, so it appears in the title even if
        // plotting then fails. The bar and title below are refreshed in that case too.
        m_model.AppendItem(item);
        if (CanAcceptItem(item))
            AddItemPlots(item, smoothing, normalise);
    } catch (...) {
        ReportCurrentException();
    }
    RefreshViewerBar();
    if (GetFrame() != nullptr)
        UpdateTitle();
}

void CTavoViewerSubDoc::AddItemPlots(_Collectable* item, float smoothing, bool normalise)
{
    const float rate = CTavoViewerModel::ItemSampleRate(item);
    TInstancePtr<CPelmCube> cube(new CPelmCube);
    cube->Load(com::QueryAs<IDispatch>(item).Get(), rate, 1.0, FALSE, 0);
    m_model.TakeItemRate(rate);
    const int channels = CTavoViewerModel::GetChannelCount(item);
    const std::string fullName = CTavoViewerModel::FullName(item);
    const CMklArray samples = cube->GetArray();
    std::vector<CPlot*> normaliseList;
    for (int channel = 0; channel < cube->GetSeriesCount(); ++channel) {
        // Silent channels get no plot, but the loop index is still the item's channel number, so
        // the names of later channels stay right.
        if (ColumnIsZero(samples, channel))
            continue;
        // Picked before the plot joins the chart, so the choice rests on the plots already there.
        const COLORREF colour = NextPlotColor();
        TInstancePtr<CTavoPlot> plot(new CTavoPlot);
        plot->ModifyPlotStyle(kViewerPlotStyle | (m_bPlotStyle ? kViewerPlotStyleExtra : 0), TRUE);
        const std::string name = CTavoViewerModel::PlotName(
            fullName, channels, CTavoViewerModel::GetChannelName(item, channel));
        plot->SetTitle(name.c_str());
        cube->AttachToPlot(plot.get(), m_data.GetCubeViewType(m_data.GetViewType()), channel);
        // The rate and the copies must be in place before SetSmoothing, which builds the request
        // from the plot's loaded copy and its rate.
        plot->m_fSampleRate = rate;
        plot->TakeCopies();
        plot->SetPenStyle(colour, 0, 1, 2);
        m_data.AddPlot(plot.get());
        // Hidden until its smoothed faces come back.
        plot->Show(smoothing == 0);
        SetSmoothing(smoothing, plot.get(), true);
        if (normalise)
            normaliseList.push_back(plot.get());
    }
    // Asked for once, after the loop, so that the item's channels go into a common request and get
    // one scale instead of being levelled one by one.
    if (normalise)
        RequestNormalise(normaliseList);
}

// Creates the worker on first use and reuses it afterwards. Code that is about to make a request
// calls this first, because StartWorker uses m_worker without a null test.
CTavoViewerProcess& CTavoViewerSubDoc::Worker()
{
    if (!m_worker) {
        CTavoViewerProcess* made =
            Workers() ? Workers()() : new CTavoViewerProcess(GetRindleCalls());
        // A factory may return null; throwing here keeps callers from having to check the
        // reference.
        if (made == nullptr)
            throw CSorvanException(CSorvanException::kMissingObject);
        m_worker = made;
    }
    m_worker->SetOwner(m_targetId);
    return *m_worker;
}

void CTavoViewerSubDoc::StartWorker()
{
    // Set before the thread starts, so that even its first pass works on the entries.
    m_worker->SetCommand(1);
    if (!m_worker->IsRunning())
        m_worker->Start(0);
}

// With a plot, files or updates that plot's request. With null, it calls itself for the plots that
// the change affects.
void CTavoViewerSubDoc::SetSmoothing(float smoothing, CTavoPlot* plot, bool show)
{
    CTavoViewerProcess& worker = Worker();
    if (plot != nullptr) {
        plot->m_fSmoothing = smoothing;
        plot->m_bShowWhenSmoothed = show ? 1 : 0;
        // A plot keeps one request for life: a further change reuses its key, and with it the
        // prepared data in the worker. If no key was free the field is still 0, and the next call
        // files a new request.
        if (plot->m_wSmoothingKey != 0) {
            worker.ChangeSmoothing(plot->m_wSmoothingKey, smoothing);
        } else {
            // Takes the loaded copy, not the processed one, so smoothing starts from unsmoothed
            // data.
            const CMklArray impulse = ImpulseOf(plot->GetLoadedCopy(), plot->GetChannel());
            plot->m_wSmoothingKey = worker.AddRequest(&impulse, plot->m_fSampleRate, smoothing,
                                                      kViewerSmooth, 0, 0, 0, 0, 0, 0, 1);
        }
    } else {
        for (int index = 0; index < m_data.GetPlotCount(); ++index) {
            auto* each = dynamic_cast<CTavoPlot*>(m_data.GetPlot(index));
            if (each == nullptr)
                continue;
            // A hidden plot still matters when a visible sum contains it, as the sum is built from
            // its data. The inner loop ends at the first such sum.
            bool inVisibleSum = false;
            for (int other = 0; other < m_data.GetPlotCount() && !inVisibleSum; ++other) {
                const auto* sum = dynamic_cast<const CSumPlot*>(m_data.GetPlot(other));
                inVisibleSum = sum != nullptr && sum->IsVisible() && sum->HasMember(each);
            }
            if (each->IsVisible() || inVisibleSum)
                SetSmoothing(smoothing, each, true);
        }
    }
    StartWorker();
}

void CTavoViewerSubDoc::RequestNormalise(const std::vector<CPlot*>& plots)
{
    CTavoViewerProcess& worker = Worker();
    std::vector<CTavoPlot*> members;
    std::vector<float> rates;
    for (CPlot* plot : plots)
        if (auto* each = dynamic_cast<CTavoPlot*>(plot)) {
            members.push_back(each);
            rates.push_back(each->m_fSampleRate);
            // Forgets an earlier request, so a scale still being calculated for it is not applied
            // to this plot.
            each->m_wNormaliseKey = 0;
        }
    // Group members are positions in rates, which is filled in step with members, so the same
    // index finds the plot.
    for (const CTavoViewerModel::NormaliseGroup& group : CTavoViewerModel::NormaliseGroups(rates)) {
        std::vector<CMklArray> columns;
        for (int member : group.members) {
            CTavoPlot* each = members[static_cast<std::size_t>(member)];
            columns.push_back(ImpulseOf(each->GetProcessedCopy(), each->GetChannel()));
        }
        const CMklArray block = SideBySide(columns);
        // The plots of a group share one request and one key. They all receive the same scale,
        // which keeps the level differences between them.
        const std::uint16_t key =
            worker.AddRequest(&block, group.sampleRate, 0, kViewerNormalise, 0, 0, 0, 0, 0, 0, 1);
        for (int member : group.members)
            members[static_cast<std::size_t>(member)]->m_wNormaliseKey = key;
    }
    StartWorker();
}

void CTavoViewerSubDoc::RequestEqSliders(const ViewerEqRequest& request)
{
    CTavoViewerProcess& worker = Worker();
    // A newer fit replaces the key, so the result of an earlier one is no longer fetched.
    m_wEqKey = worker.AddRequest(&request.response, request.sampleRate, 0, kViewerEqFit,
                                 request.minFrequency, request.maxFrequency, request.bandCount,
                                 request.maxBoost, request.maxCut, request.paraEq, request.common);
    StartWorker();
}

void CTavoViewerSubDoc::InvertEqualizer()
{
    // The equaliser is expected as the first plot; in any other chart the method does nothing.
    auto* eq = m_data.GetPlotCount() > 0 ? dynamic_cast<CEqPlot*>(m_data.GetPlot(0)) : nullptr;
    if (eq == nullptr)
        return;
    // Notifications are held back during the loop, so the views see one update at the end instead
    // of one per point.
    m_data.DisableNotify();
    for (int point = eq->GetPointCount() - 1; point >= 0; --point)
        eq->GetPoint(point)->SetGain(-eq->GetPoint(point)->GetGain());
    m_data.EnableNotify();
    UpdateAllViews(HINT_EQ_CHANGED, &m_data);
}

void CTavoViewerSubDoc::ResetEqualizer()
{
    auto* eq = m_data.GetPlotCount() > 0 ? dynamic_cast<CEqPlot*>(m_data.GetPlot(0)) : nullptr;
    if (eq == nullptr)
        return;
    m_data.DisableNotify();
    for (int point = eq->GetPointCount() - 1; point >= 0; --point)
        eq->GetPoint(point)->SetGain(0);
    m_data.EnableNotify();
    UpdateAllViews(HINT_EQ_CHANGED, &m_data);
}

void CTavoViewerSubDoc::RemovePlot(CPlot* plot)
{
    // A sum keeps raw pointers to what it adds: the plot leaves every sum before it goes.
    for (int index = 0; index < m_data.GetPlotCount(); ++index)
        if (auto* sum = dynamic_cast<CSumPlot*>(m_data.GetPlot(index)))
            sum->RemoveMember(plot);
    // The chart lets go of the plot before Release, since both steps still need a live pointer.
    m_data.RemovePlot(plot);
    plot->Release();
}

void CTavoViewerSubDoc::RemovePlots()
{
    // The plots are collected first, because removing while walking the chart would shift the
    // indices and skip plots. Sums stay in the chart but lose these members.
    std::vector<CPlot*> plots;
    for (int index = 0; index < m_data.GetPlotCount(); ++index)
        if (dynamic_cast<CTavoPlot*>(m_data.GetPlot(index)) != nullptr)
            plots.push_back(m_data.GetPlot(index));
    for (CPlot* plot : plots)
        RemovePlot(plot);
}

COLORREF CTavoViewerSubDoc::NextPlotColor() const
{
    return ::NextPlotColor(m_data);
}

void CTavoViewerSubDoc::UpdateTitle()
{
    if (IViewerWindow* frame = FrameWindow())
        frame->SetTitle(m_model.Title());
}

bool CTavoViewerSubDoc::CreateFrame(bool show, QWidget* area)
{
    IViewerFrameFactory* factory = GetViewerFrameFactory();
    // Answers false both without a factory and when the factory makes no window.
    return factory != nullptr && factory->CreateFrame(*this, show, area) != nullptr;
}

void CTavoViewerSubDoc::CloseFrame()
{
    m_pWindow = nullptr;
    CSubDocObject::CloseFrame();
}

IViewerBar* CTavoViewerSubDoc::GetDialogBar() const
{
    // The override wins even when a frame with its own bar is open.
    if (m_pBarOverride != nullptr)
        return m_pBarOverride;
    IViewerWindow* frame = FrameWindow();
    return frame != nullptr ? frame->Bar() : nullptr;
}

std::vector<ViewerPlotRow> CTavoViewerSubDoc::PlotRows() const
{
    std::vector<ViewerPlotRow> rows;
    // One row per plot, in chart order and including hidden plots, so that an index from
    // CTavoViewerDlgBarModel is also the chart's index.
    for (int index = 0; index < m_data.GetPlotCount(); ++index) {
        const CPlot* plot = m_data.GetPlot(index);
        ViewerPlotRow row;
        row.visible = plot->IsVisible();
        row.name = plot->GetTitle().str();
        if (const auto* each = dynamic_cast<const CTavoPlot*>(plot)) {
            row.smoothing = each->m_fSmoothing;
            row.sampleRate = each->m_fSampleRate;
        } else if (const auto* sum = dynamic_cast<const CSumPlot*>(plot)) {
            row.sum = true;
            // Pointers become chart positions; a member that the chart does not hold is left out
            // of the row.
            for (const CPlot* member : sum->GetMembers())
                if (const int at = m_data.IndexOf(member); at >= 0)
                    row.members.push_back(at);
        } else {
            // Neither kind (an equaliser): the bar leaves it alone.
            row.visible = false;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void CTavoViewerSubDoc::RecomputeSums()
{
    // Has to run after a member's data or scale has changed, because sums hold a result calculated
    // for the current view type.
    for (int index = 0; index < m_data.GetPlotCount(); ++index)
        if (auto* sum = dynamic_cast<CSumPlot*>(m_data.GetPlot(index)))
            sum->SumAmplitude(m_data.GetViewType());
}

void CTavoViewerSubDoc::OnSmoothingResults()
{
    if (!m_worker)
        return;
    CWaitCursorScope wait;
    bool changed = false;
    // The notification does not say which request finished, so each plot with a key is asked.
    // Those still being calculated answer FALSE and are picked up by a later notification.
    for (int index = 0; index < m_data.GetPlotCount(); ++index) {
        auto* plot = dynamic_cast<CTavoPlot*>(m_data.GetPlot(index));
        if (plot == nullptr || plot->m_wSmoothingKey == 0)
            continue;
        CMklArray response, faces;
        if (!m_worker->GetSmoothResult(plot->m_wSmoothingKey, &response, &faces))
            continue;
        // The faces go into the processed copy only; the loaded copy stays as the source for other
        // smoothing values.
        if (CPelmCube* processed = plot->GetProcessedCopy())
            processed->SetArrays(faces, plot->m_fSampleRate);
        plot->SetScale(plot->GetScale());
        if (plot->m_bShowWhenSmoothed)
            plot->Show(TRUE);
        changed = changed || plot->IsVisible();
    }
    RecomputeSums();
    if (changed) {
        UpdateAllViews(HINT_PLOTS_CHANGED, &m_data);
        RefreshViewerBar();
    }
}

void CTavoViewerSubDoc::OnNormaliseResults()
{
    if (!m_worker)
        return;
    CWaitCursorScope wait;
    for (int index = 0; index < m_data.GetPlotCount(); ++index) {
        auto* plot = dynamic_cast<CTavoPlot*>(m_data.GetPlot(index));
        if (plot == nullptr || plot->m_wNormaliseKey == 0)
            continue;
        float scale = 1;
        if (!m_worker->GetNormResult(plot->m_wNormaliseKey, &scale))
            continue;
        plot->SetScale(scale);
        // Clearing the key means that later notifications leave this scale alone. The result stays
        // in the worker for the other plots of the group.
        plot->m_wNormaliseKey = 0;
    }
    RecomputeSums();
    UpdateAllViews(HINT_PLOTS_CHANGED, &m_data);
    RefreshViewerBar();
}

void CTavoViewerSubDoc::OnEqResults()
{
    if (!m_worker)
        return;
    CWaitCursorScope wait;
    auto* eq = m_data.GetPlotCount() > 0 ? dynamic_cast<CEqPlot*>(m_data.GetPlot(0)) : nullptr;
    CMklArray frequencies, gains, q;
    const bool ready =
        m_wEqKey != 0 && m_worker->GetEqResult(m_wEqKey, &frequencies, &gains, &q) != FALSE;
    m_data.DisableNotify();
    // The old points go even when the fit brought nothing. Deleting from the end keeps the
    // remaining indices valid.
    if (eq != nullptr)
        for (int point = eq->GetPointCount() - 1; point >= 0; --point)
            eq->DeletePoint(point);
    const int count =
        ready && !frequencies.IsEmpty() ? frequencies.Size(1) * frequencies.Size(2) : 0;
    if (eq != nullptr)
        for (int i = 1; i <= count; ++i)
            eq->AddPoint(static_cast<float>(frequencies.GetAt(i).re),
                         static_cast<float>(gains.GetAt(i).re), static_cast<float>(q.GetAt(i).re));
    // Reached both when there is no result and when a result holds no points.
    if (count == 0)
        AfxMessageBox(kAutoEqFailed, MB_OK);
    m_data.EnableNotify();
    UpdateAllViews(HINT_EQ_CHANGED, &m_data);
}

void CTavoViewerSubDoc::SetWorkspaceModified()
{
    if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get())
        workspace->SetModifiedFlag(true);
}

void CTavoViewerSubDoc::UpdateAllViews(int hint, void* object)
{
    // Given for a chart held elsewhere; the document's own views are then not notified at all.
    if (m_otherViews) {
        m_otherViews(hint, object);
        return;
    }
    // A null sender means that no view is left out of the update.
    CDocument::UpdateAllViews(nullptr, static_cast<std::uintptr_t>(hint), object);
}

void CTavoViewerSubDoc::UpdateOtherViews(int hint)
{
    // Passes the viewer itself as the object, where the plot and equaliser updates pass the chart
    // data.
    UpdateAllViews(hint, this);
}

void CTavoViewerSubDoc::RefreshViewerBar()
{
    // Does nothing without a bar, so items can be added before a window exists.
    if (IViewerBar* bar = GetDialogBar())
        bar->LoadControls();
}
