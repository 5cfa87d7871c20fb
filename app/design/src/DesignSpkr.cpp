/*
 * Runs a speaker design document: it turns the design's linked measurements and corrections into
 * chart plots, hands the same cubes to a background worker, and writes the worker's results back
 * into the plots. CreatePlots comes first, because it sets the mode and the fixed plots that other
 * methods expect at index 0 of their charts. AddItem and LoadFromModel then follow the data model,
 * and SendToProcess replaces the worker with a freshly configured one. The worker's results are
 * taken up by the ready handlers that RegisterCommands binds to command ids. The worker can be
 * absent at any of these points, so handlers test m_worker first, and m_extraPlots has to stay in
 * the order of the worker's target columns.
 */
#include "design/DesignSpkr.h"

#include "design/DesignPlotPoints.h"
#include "design/MeasWndPlot.h"
#include "design/SpkrProcessLock.h"

#include "com/Bstr.h"
#include "common/SorvanException.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/BoxMode.h"
#include "shell/ComError.h"
#include "shell/DataModelHelpers.h"
#include "shell/ErrorReport.h"
#include "shell/IdFromText.h"
#include "shell/MessageSink.h"
#include "shell/MklCube.h"
#include "tesk/LimitPlot.h"
#include "tesk/XoverPlot.h"
#include "workspace/PelmDragDrop.h"
#include "workspace/TavoViewerModel.h"
#include "workspace/WorkspaceDoc.h"

#include <cmath>

using namespace design_rules;

namespace {

// This and the three accessors after it hold hooks shared by all speaker documents. A hook is
// empty until its setter is called, and its users then fall back: to a plain CDesignSpkrProcess,
// to Start(0), to no box information, or to a crossover range of 20 to 20000.
CDesignSpkr::WorkerFactory& Workers()
{
    static CDesignSpkr::WorkerFactory factory;
    return factory;
}

CDesignSpkr::WorkerStarter& Starter()
{
    static CDesignSpkr::WorkerStarter starter;
    return starter;
}

CDesignSpkr::BoxInfoSource& BoxInfos()
{
    static CDesignSpkr::BoxInfoSource source;
    return source;
}

CDesignSpkr::CrossoverRangeSource& CrossoverRanges()
{
    static CDesignSpkr::CrossoverRangeSource source;
    return source;
}

std::pair<float, float> CrossoverFrequencyRange()
{
    return CrossoverRanges() ? CrossoverRanges()() : std::pair<float, float>{20.0f, 20000.0f};
}

// The data column a plot shows: a data-model cube keeps its series in the plot's face.
int SeriesOfPlot(const CPlot& plot, const CPelmCube* cube)
{
    // The face number runs on across views, so the remainder gives the series: face 7 in a cube
    // with three series is series 1. The count is tested first because a remainder by zero is
    // undefined.
    if (cube && cube->GetSeriesCount() > 0)
        return plot.GetCubeFace() % cube->GetSeriesCount();
    return plot.GetCubeColumn();
}

// Command ids of the document.
constexpr UINT ID_LIMIT_RANGE = 35123;
constexpr UINT ID_REFRESH_TEMPLATE = 35112;
constexpr UINT ID_TIME_ALIGN = 7306;
constexpr UINT ID_RESCALE = 7269;
constexpr UINT ID_AUTO_SCALE = 7261;
constexpr UINT ID_MINPHASE_SMOOTH = 7353;
constexpr UINT ID_REASSIGN_COLORS = 35230;

// The member is looked up by name and its id must also be the expected one before the value is
// read. An object without such a property gets 48000.
float ItemRate(IUnknown* item)
{
    const auto dispatch = com::QueryAs<IDispatch>(item);
    DISPID member = 0;
    if (!dispatch || !FindDispatchMember(dispatch.Get(), u"SampleRate", &member) ||
        member != PQ_DISPSAMPLERATE)
        return 48000.0f;
    return static_cast<float>(pelm_props::ReadLong(dispatch.Get(), PQ_DISPSAMPLERATE));
}

std::string IdTextOf(IUnknown* item)
{
    const auto collectable = com::QueryAs<_Collectable>(item);
    com::ComBstr id;
    if (!collectable || FAILED(collectable->get_ID(id.Put())) || !id.Get())
        return {};
    return com::Utf8FromBstr(id.Get());
}

// What the worker needs to know of a speaker's data-model object, read here on the
// user-interface thread.
SpeakerSource SourceOf(IUnknown* item)
{
    SpeakerSource source;
    source.id = IdTextOf(item);
    com::ComPtr<IMeasurement> measurement = com::QueryAs<IMeasurement>(item);
    // A correction is described through the measurement it belongs to: its own id goes into id,
    // the measurement's id into sourceId, and start, SPL scale and volume are read from that
    // measurement. A value that cannot be read keeps the default of SpeakerSource.
    if (const auto correction = com::QueryAs<ICorrection>(item)) {
        measurement = nullptr;
        correction->get_Measurement(measurement.Put());
        source.sourceId = IdTextOf(measurement.Get());
    }
    if (measurement) {
        FLOAT start = 0, spl = 0, volume = 0;
        if (SUCCEEDED(measurement->get_MeasureStart(&start)))
            source.measureStart = start;
        if (SUCCEEDED(measurement->get_SPLScale(&spl)))
            source.splScale = spl;
        if (SUCCEEDED(measurement->get_Volume(&volume)))
            source.volume = volume;
    }
    return source;
}

// Ends a handler's bracket on every way out.
class UpdateBracket
{
public:
    explicit UpdateBracket(CDesign& design) : m_design(design) { m_design.BeginUpdate(true); }
    ~UpdateBracket() { m_design.BeginUpdate(false); }
    // Copying is ruled out because each destructor ends one update, and a copy would end it a
    // second time without a matching begin.
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    CDesign& m_design;
};

} // namespace

void CDesignSpkr::SetWorkerFactory(WorkerFactory factory)
{
    Workers() = std::move(factory);
}

void CDesignSpkr::SetWorkerStarter(WorkerStarter starter)
{
    Starter() = std::move(starter);
}

void CDesignSpkr::SetBoxInfoSource(BoxInfoSource source)
{
    BoxInfos() = std::move(source);
}

void CDesignSpkr::SetCrossoverRangeSource(CrossoverRangeSource source)
{
    CrossoverRanges() = std::move(source);
}

// An object that is not a speaker design leaves the document with a null design, which the later
// methods test for. A failure other than the missing interface is thrown to the caller.
CDesignSpkr::CDesignSpkr(IUnknown* object)
{
    com::ComPtr<ISpkrEQDesign> design;
    if (object != nullptr) {
        const HRESULT hr = object->QueryInterface(ISpkrEQDesign::iid, design.PutVoid());
        if (FAILED(hr) && hr != E_NOINTERFACE)
            throw _com_error(hr);
    }
    m_params.SetDesign(design.Get());
    RegisterCommands();
}

// Events are given up first, so that a model change cannot reach the document, and perhaps reload
// it, while the worker is being stopped.
CDesignSpkr::~CDesignSpkr()
{
    UnadviseEvents();
    StopWorker();
}

// Binds each command id to its handler and to the rule that enables it. The lambdas capture this,
// so they are valid for the document's lifetime only. The error command has no enabling rule here,
// because OnWorkerError itself checks that the worker is running.
void CDesignSpkr::RegisterCommands()
{
    OnCommand(ID_DESIGN_DISPLAY, [this] { OnSmoothedReady(); });
    OnCommand(ID_LIMIT_RANGE, [this] { OnLimitRange(); });
    OnCommand(ID_DESIGN_TARGET, [this] { OnDesiredReady(); });
    OnCommand(ID_DESIGN_CROSSOVERS, [this] { OnCrossoversReady(); });
    OnCommand(ID_DESIGN_ERROR, [this] { OnWorkerError(); });
    OnCommand(ID_DESIGN_CORRECTIONS, [this] { OnCorrectionsReady(); });
    OnCommand(ID_DESIGN_CORRECTION_DISPLAY, [this] { OnCalibratedReady(); });
    OnCommand(ID_REFRESH_TEMPLATE, [] {});
    for (UINT id : {ID_DESIGN_DISPLAY, ID_LIMIT_RANGE, ID_DESIGN_TARGET, ID_DESIGN_CROSSOVERS,
                    ID_DESIGN_CORRECTIONS, ID_DESIGN_CORRECTION_DISPLAY})
        OnUpdate(id, [this](CommandUpdate& update) { update.Enable(IsProcessRunning()); });
    OnCommand(ID_REASSIGN_COLORS, [this] { OnReassignColors(); });
    OnUpdate(ID_REASSIGN_COLORS, [this](CommandUpdate& update) {
        // Recolouring reads the worker's speaker list, so it is offered only while the worker
        // runs, is idle and has at least one speaker.
        update.Enable(m_worker && m_worker->IsRunning() && !m_worker->IsBusy() &&
                      m_worker->GetSpeakerCount() > 0);
    });
    for (UINT id : {IDC_XOVER_FREQ_2, IDC_XOVER_SLOPE_2, IDC_XOVER_DELAY_2, IDC_XOVER_MAXDELAY_2,
                    IDC_XOVER_FREQ_1, IDC_XOVER_SLOPE_1, IDC_XOVER_DELAY_1, IDC_XOVER_MAXDELAY_1})
        OnUpdate(id, [this, id](CommandUpdate& update) {
            // The readout is worked out from the current crossover plot on each update, so an
            // edited point shows without any notification. A readout without text leaves the
            // control's text as it is and changes only the enabled state.
            const CrossoverReadout readout =
                GetCrossoverReadout(id, m_nMode, PlotCrossovers(), CrossoverDelays());
            if (readout.text)
                update.SetText(QString::fromStdString(*readout.text));
            update.Enable(readout.enabled);
        });
    OnCommand(ID_TIME_ALIGN, [this] { OnTimeAlign(); });
    OnUpdate(ID_TIME_ALIGN, [this](CommandUpdate& update) {
        update.Enable();
        update.SetCheck(m_params.IsTimeAlignChecked() ? 1 : 0);
    });
    OnCommand(ID_RESCALE, [this] { OnRescale(); });
    OnUpdate(ID_RESCALE, [this](CommandUpdate& update) { update.Enable(m_params.CanRescale()); });
    // OnAutoScale returns the warning instead of showing it, and by then it has already told the
    // views. The message box is raised here, so the method itself can be called without one.
    OnCommand(ID_AUTO_SCALE, [this] {
        const std::string warning = OnAutoScale();
        if (!warning.empty())
            AfxMessageBox(warning, MB_OK | MB_ICONWARNING, IDS_AUTOSCALE_OFF);
    });
    OnUpdate(ID_AUTO_SCALE, [this](CommandUpdate& update) {
        update.Enable();
        update.SetCheck(m_params.IsAutoScaleChecked() ? 1 : 0);
    });
    OnCommand(ID_MINPHASE_SMOOTH, [this] { OnMinphaseSmooth(); });
    OnUpdate(ID_MINPHASE_SMOOTH, [this](CommandUpdate& update) {
        update.Enable();
        update.SetCheck(m_params.IsMinphaseSmoothChecked() ? 1 : 0);
    });
}

std::string CDesignSpkr::OnAutoScale()
{
    const std::string warning = m_params.ToggleAutoScale();
    UpdateAllViews(nullptr, HINT_AUTOSCALE, this);
    return warning;
}

// The order matters: m_params holds a plain pointer to m_workerParams, which in turn was built on
// the worker. The pointer is cleared first, then the parameter object is destroyed, and last the
// worker is told to end and its reference is dropped. Calling this without a worker is allowed.
void CDesignSpkr::StopWorker()
{
    m_params.SetWorker(nullptr);
    m_workerParams.reset();
    if (m_worker) {
        m_worker->SetCommand(-2);
        m_worker = nullptr;
    }
}

bool CDesignSpkr::IsProcessing() const
{
    return m_worker && m_worker->IsBusy();
}

bool CDesignSpkr::CanAcceptItem(IUnknown* item)
{
    return design_rules::CanAcceptItem(GetDesign(), item);
}

namespace {

com::ComPtr<IUnknown> ClipboardItem()
{
    return WorkspaceClipboardItem();
}

} // namespace

bool CDesignSpkr::CanPaste() const
{
    const com::ComPtr<IUnknown> item = ClipboardItem();
    return item && design_rules::CanAcceptItem(GetDesign(), item.Get());
}

// Takes a single measurement or each one of a collection. SuspendEvents(false) holds the project's
// events and true releases them, so the links added by AddItem do not cause a reload per item.
// Exceptions are swallowed here so that the release at the end is still reached.
void CDesignSpkr::AcceptItem(IUnknown* item)
{
    if (CProjectDoc* project = GetProjectDoc())
        project->SuspendEvents(false);
    try {
        if (com::QueryAs<IMeasurement>(item)) {
            AddItem(item);
        } else if (const auto measurements = com::QueryAs<IMeasurements>(item)) {
            LONG count = 0;
            ThrowIfFailed(measurements->get_Count(&count));
            for (LONG n = 1; n <= count; ++n) {
                com::ComPtr<IMeasurement> each;
                ThrowIfFailed(measurements->get_Item(n, each.Put()));
                AddItem(each.Get());
            }
        }
    } catch (...) {
    }
    if (CProjectDoc* project = GetProjectDoc())
        project->SuspendEvents(true);
}

void CDesignSpkr::Paste()
{
    if (!CanPaste())
        return;
    if (const com::ComPtr<IUnknown> item = ClipboardItem())
        AcceptItem(item.Get());
}

// The worker stops before the base class closes the frame, because its results are shown through
// that frame.
void CDesignSpkr::CloseFrame()
{
    StopWorker();
    CDesign::CloseFrame();
}

// Builds the plots that exist without any item. The window, the crossover points and the limits
// are each added first to their chart, because GetWindowPlot, GetCrossoverPlot and GetLimitPlot
// look at index 0 only. A null design or a mode outside the known range gives false before
// anything is created.
bool CDesignSpkr::CreatePlots(LONG mode)
{
    if (!GetDesign() || mode < kSingleAmp || mode > kSubwoofer)
        return false;
    m_nMode = static_cast<int>(mode);
    // The measurement window; loading the design puts its window into the point.
    CDesignChartData& anechoic = EnsureChart(kAnechoic);
    TInstancePtr<CMeasWndPlot> window(new CMeasWndPlot);
    window->SetTitle(kWindowPlotTitle);
    window->ModifyPlotStyle(kWindowStyleCleared, FALSE);
    window->ModifyPlotStyle(kWindowStyleSet | kEditablePlotStyle, TRUE);
    window->SetPenStyle(NextPlotColor(), 0, 2, 2);
    window->SetValidRange(0, kWindowValidMax);
    window->AddPoint(kFirstWindowPoint.x, kFirstWindowPoint.upperOffset,
                     kFirstWindowPoint.lowerOffset, kFirstWindowPoint.w);
    window->GetPoint(0)->SetType(kFirstWindowPoint.type);
    anechoic.AddPlot(window.get());
    // The chart is created empty, but it has to exist: SendToProcess refuses to start a worker
    // without it.
    EnsureChart(kSmoothed);
    // The limits and the crossover points share one colour.
    const COLORREF editable = NextPlotColor();
    if (design_rules::HasCrossoverChart(m_nMode)) {
        CDesignChartData& crossovers = EnsureChart(kCrossovers);
        TInstancePtr<CXoverPlot> points(new CXoverPlot);
        points->SetTitle(kCrossoverPlotTitle);
        const std::vector<DWORD> first = FirstCrossoverFrequencies(m_nMode);
        points->AutoInit(static_cast<int>(first.size()), &first, nullptr);
        points->SetPenStyle(editable, 0, 2, 2);
        points->ModifyPlotStyle(kEditablePlotStyle, TRUE);
        crossovers.AddPlot(points.get());
        // The crossover filters' responses, one plot per column of one cube.
        const std::vector<std::string> titles = CrossoverFilterTitles(m_nMode);
        const int count = static_cast<int>(titles.size());
        // The filters share one cube with a column each, two for bi-amp and three for tri-amp. It
        // is filled with zeros so that the plots have something to attach to until
        // OnCrossoversReady puts in the real responses.
        TInstancePtr<CMklCube> filters(new CMklCube);
        filters->SetMklArray(CMklArray(
            kCrossoverFilterRows, count,
            std::vector<double>(static_cast<std::size_t>(kCrossoverFilterRows * count), 0.0).data(),
            nullptr));
        filters->SetDimOrder(0, 2, 1);
        filters->SetRange(0, kCrossoverFilterLow, kCrossoverFilterHigh);
        for (int f = 0; f < count; ++f) {
            TInstancePtr<CPlot> plot(new CPlot);
            plot->SetTitle(titles[static_cast<std::size_t>(f)].c_str());
            plot->Attach(filters.get(), f, 0);
            plot->SetPenStyle(NextPlotColor(), 0, 1, 2);
            // The index is kept because OnCrossoversReady finds the filter plots through it and
            // treats a negative entry as no plot.
            m_anCrossoverPlots[f] = crossovers.AddPlot(plot.get());
        }
    }
    CDesignChartData& limits = EnsureChart(kLimits);
    TInstancePtr<CLimitPlot> limit(new CLimitPlot);
    limit->SetTitle(kLimitPlotTitle);
    limit->SetPenStyle(editable, 0, 2, 2);
    limit->SetValidRange(0, kLimitValidMax);
    limit->ModifyPlotStyle(kEditablePlotStyle, TRUE);
    limits.AddPlot(limit.get());
    // The upper limit stays 1 Hz below half the sample rate: 48000 gives 23999. LoadFromModel and
    // OnLimitRange apply the same formula when the rate may have changed.
    SetLimitRange(static_cast<float>(m_params.GetSampleRate()) / 2 - 1);
    // Events are subscribed last, since an event can lead to a reload, and a reload expects the
    // plots made above.
    AdviseEvents();
    return true;
}

int CDesignSpkr::GetItemPlotCount(IUnknown* item) const
{
    return ItemPlotCount(m_nMode, static_cast<bool>(com::QueryAs<ICorrection>(item)));
}

std::string CDesignSpkr::GetItemLabel(IUnknown* item, int column) const
{
    return GetDriverName(m_nMode, column, static_cast<bool>(com::QueryAs<ICorrection>(item)));
}

// Loads the item into a new cube and hands that cube to the method for its type; an item that
// already has plots is left alone. Errors are reported here and not passed on, so a caller that
// loops over several items goes on with the next one. The bracket is opened before the try block,
// so it also closes after an error or an early return.
void CDesignSpkr::AddItem(IUnknown* item)
{
    if (!IsItemUnplotted(item))
        return;
    UpdateBracket bracket(*this);
    try {
        SetModified(true);
        TInstancePtr<CPelmCube> cube(new CPelmCube);
        const float rate = ItemRate(item);
        // A measurement comes at the scale of the design's link to it (1 for anything else).
        cube->Load(com::QueryAs<IDispatch>(item).Get(), rate, m_params.GetMeasureScale(item), TRUE,
                   0);
        if (m_nMode < kSingleAmp || m_nMode > kSubwoofer)
            return;
        if (com::QueryAs<IMeasurement>(item))
            AddMeasurementPlots(item, cube.get(), rate);
        else if (com::QueryAs<ICorrection>(item))
            AddCorrectionPlots(item, cube.get(), rate);
    } catch (...) {
        ReportCurrentException();
    }
}

void CDesignSpkr::AddMeasurementPlots(IUnknown* item, CPelmCube* cube, float rate)
{
    const bool linked = !IsItemUnlinked(GetDesign(), item);
    if (!linked) {
        com::ComPtr<ISpkrMeasureLinks> links;
        ThrowIfFailed(GetDesign()->get_SpkrMeasureLinks(links.Put()));
        com::ComPtr<ISpkrMeasureLink> link;
        // The link has to exist before the worker starts below, because SendToProcess collects its
        // speakers from the design's links and would otherwise miss this measurement.
        ThrowIfFailed(links->Add(com::QueryAs<IMeasurement>(item).Get(), link.Put()));
        UpdateUsableRanges();
    }
    const std::string fqName = CItemDispatch(item).GetFQName();

    // The desired response, filled when the worker's target arrives.
    TInstancePtr<CMklCube> zeros(new CMklCube);
    zeros->SetMklArray(CMklArray(2048, 1, std::vector<double>(2048, 0.0).data(), nullptr));
    zeros->SetDimOrder(0, 2, 1);
    // These zeros stand in until OnDesiredReady delivers the target. The range matches 2048 rows
    // at a rate of 48000: 24000 / 2048 = 11.71875 for the first row and 24000 for the last.
    zeros->SetRange(0, 11.71875f, 24000.0f);
    TInstancePtr<CPlot> desired(new CPlot);
    desired->SetTitle((fqName + "/" + kDesiredResponse).c_str());
    desired->Attach(zeros.get(), 0, 0);
    desired->SetPenStyle(NextPlotColor(), 0, 1, 1);
    EnsureChart(kLimits).AddPlot(desired.get());
    // The position in this list is significant: OnDesiredReady gives entry i the target column i +
    // 1, and LoadFromModel removes entries from the end when there are more of them than links.
    m_extraPlots.push_back(desired);
    desired->Show(TRUE);

    const std::vector<int> charts = MeasurementCharts(m_nMode);
    for (int c = 0; c < cube->GetSeriesCount(); ++c) {
        const std::string name = fqName + "/" + GetItemLabel(item, c);
        // One colour is drawn per column, before the chart loop, so a driver looks the same on
        // every chart that shows it.
        const COLORREF colour = NextPlotColor();
        for (int slot : charts) {
            if (!PlotsMeasurementColumn(m_nMode, slot, c))
                continue;
            CDesignChartData& chart = EnsureChart(slot);
            TInstancePtr<CTavoPlot> plot(new CTavoPlot);
            plot->SetTitle(name.c_str());
            plot->ModifyPlotStyle(kItemPlotStyle, TRUE);
            plot->ModifyPlotStyle(kEditablePlotStyle, slot == kAnechoic || slot == kSmoothed);
            plot->Show(FALSE);
            cube->AttachToPlot(plot.get(), chart.GetCubeViewType(chart.GetViewType()), c);
            plot->SetPenStyle(colour, 0, 1, 2);
            chart.AddPlot(plot.get());
        }
    }
    // Without a worker, starting one is enough: it picks up every linked and plotted measurement,
    // this one included, and adding it again would enter it twice. The start also needs a
    // desired-response plot in m_extraPlots, so it can only follow the steps above. A worker that
    // already exists is just given the new speaker.
    if (!m_worker)
        SendToProcess();
    else if (m_worker)
        m_worker->AddSpeaker(cube, kSpeakerMeasurement, WorkerRate(rate),
                             m_params.GetMeasureScale(item), SourceOf(item));
}

// Finds the correction's group, or links the correction to the last group, and plots its columns
// on that group's chart. Group g has chart slot g + 6, so the first group is slot 7. Each column
// then takes the colour of the matching measurement plot where there is one.
void CDesignSpkr::AddCorrectionPlots(IUnknown* item, CPelmCube* cube, float rate)
{
    com::ComPtr<ISpkrCorrectionGroups> groups;
    ThrowIfFailed(GetDesign()->get_SpkrCorrectionGroups(groups.Put()));
    LONG count = 0;
    ThrowIfFailed(groups->get_Count(&count));
    int slot = -1;
    com::ComPtr<ISpkrCorrectionGroup> set;
    if (IsItemUnlinked(GetDesign(), item)) {
        // With no group to hold it, an unlinked correction is neither linked nor plotted.
        if (count == 0)
            return;
        ThrowIfFailed(groups->get_Item(count, set.Put()));
        com::ComPtr<ISpkrCorrectionLinks> links;
        ThrowIfFailed(set->get_SpkrCorrectionLinks(links.Put()));
        com::ComPtr<ISpkrCorrectionLink> link;
        ThrowIfFailed(links->Add(com::QueryAs<ICorrection>(item).Get(), link.Put()));
        slot = static_cast<int>(count) + 6;
    } else {
        for (LONG g = 1; g <= count && slot < 0; ++g) {
            ThrowIfFailed(groups->get_Item(g, set.Put()));
            com::ComPtr<ISpkrCorrectionLinks> links;
            ThrowIfFailed(set->get_SpkrCorrectionLinks(links.Put()));
            LONG n = 0;
            ThrowIfFailed(links->get_Count(&n));
            // The break leaves only this inner loop. The outer loop then ends because slot is no
            // longer negative, before set is overwritten, so set still holds the group that was
            // found.
            for (LONG k = 1; k <= n; ++k) {
                com::ComPtr<ISpkrCorrectionLink> link;
                ThrowIfFailed(links->get_Item(k, link.Put()));
                com::ComPtr<ICorrection> target;
                ThrowIfFailed(link->get_Correction(target.Put()));
                const auto c = com::QueryAs<_Collectable>(target.Get());
                if (c && c->IsSame(item, nullptr) == S_OK) {
                    slot = static_cast<int>(g) + 6;
                    break;
                }
            }
        }
        if (slot < 0)
            return;
    }
    // Noted before EnsureChart, which creates a missing chart; afterwards a new chart could not be
    // told from an old one, and the tab would be added again for every correction.
    const bool made = GetChart(slot) == nullptr;
    CDesignChartData& chart = EnsureChart(slot, com::QueryAs<IDispatch>(set.Get()).Get());
    if (made)
        AddTab(chart);

    com::ComPtr<IMeasurement> measurement;
    com::QueryAs<ICorrection>(item)->get_Measurement(measurement.Put());
    const std::string fqName = CItemDispatch(item).GetFQName();
    // The search position is carried from column to column, so that successive columns meet
    // successive driver plots of the measurement. For a bi-amp speaker, columns 0 and 1 match the
    // two anechoic plots, and column 2, the sum, finds no further one there.
    int fromSlot = kAnechoic, fromIndex = 0;
    const int columns = cube->GetSeriesCount();
    for (int c = 0; c < columns; ++c) {
        TInstancePtr<CTavoPlot> plot(new CTavoPlot);
        plot->SetTitle((fqName + "/" + GetItemLabel(item, c)).c_str());
        plot->ModifyPlotStyle(0x10000080, TRUE);
        // The last column starts hidden and without the driver style. RevealCalibrated later
        // depends on that missing style to pick out the plot it has to show.
        if (c == columns - 1)
            plot->Show(FALSE);
        else
            plot->ModifyPlotStyle(kDriverPlotStyle, TRUE);
        cube->AttachToPlot(plot.get(), chart.GetCubeViewType(chart.GetViewType()), c);
        COLORREF colour = 0;
        int style = 0;
        int foundSlot = 0, foundIndex = 0;
        const bool found = measurement && FindItemPlot(measurement.Get(), foundSlot, foundIndex,
                                                       fromSlot, fromIndex);
        if (found && foundSlot == kAnechoic) {
            const CPlot* match = GetChart(foundSlot)->GetPlot(foundIndex);
            colour = match->GetColor();
            style = match->GetLineStyle();
            fromSlot = foundSlot;
            fromIndex = foundIndex + 1;
        } else if (found && design_rules::HasCrossoverChart(m_nMode)) {
            int sumSlot = 0, sumIndex = 0;
            // The sum has no anechoic plot on a crossover speaker, so its colour comes from the
            // measurement's plot on the limits chart. If that is missing as well, a new colour is
            // drawn.
            if (FindItemPlot(measurement.Get(), sumSlot, sumIndex, kLimits, 0)) {
                const CPlot* match = GetChart(sumSlot)->GetPlot(sumIndex);
                colour = match->GetColor();
                style = match->GetLineStyle();
            } else {
                colour = NextPlotColor();
            }
        } else {
            colour = NextPlotColor();
        }
        plot->SetPenStyle(colour, style, 1, 2);
        chart.AddPlot(plot.get());
    }
    // A correction joins an existing worker but does not start one, unlike a measurement. When a
    // worker is started later, SendToProcess adds the plotted corrections itself.
    if (m_worker)
        m_worker->AddSpeaker(cube, kSpeakerCorrection, WorkerRate(rate), 1.0, SourceOf(item));
}

// Maps the slot to a worker level and moves the frame's bar to the same step. Without a worker
// neither happens, so the bar does not get ahead of the calculation.
void CDesignSpkr::SetProcessLevel(int slot)
{
    if (!m_worker)
        return;
    m_worker->SetCommand(WorkerLevel(slot));
    if (IDesignFrame* frame = GetDesignFrame())
        frame->ShowBarStep(slot);
}

// When the last set is to be reused, the exclusion mark of each of its corrections is cleared
// before the calculation starts. Corrections that have no plot, or whose cube the worker does not
// know, are skipped.
void CDesignSpkr::StartCalculation()
{
    if (!m_worker)
        return;
    if (m_corrections.reuseLastSet && GetDesign()) {
        try {
            com::ComPtr<ISpkrCorrectionGroups> groups;
            ThrowIfFailed(GetDesign()->get_SpkrCorrectionGroups(groups.Put()));
            LONG count = 0;
            ThrowIfFailed(groups->get_Count(&count));
            if (count > 0) {
                const CLinkArray last = CLinkArray::ChildrenOf(
                    CItemDispatch(GetCorrectionList().GetAt(count).Get()).GetDispatch().Get());
                for (int n = 1; n <= last.GetCount(); ++n) {
                    int slot = 0, index = 0;
                    const auto target = last.GetItem(n).GetTarget();
                    if (!FindItemPlot(target.Get(), slot, index, kFirstCorrectionSlot, 0))
                        continue;
                    const int speaker =
                        m_worker->FindSpeaker(PelmCubeOf(GetChart(slot)->GetPlot(index)));
                    if (speaker >= 0)
                        m_worker->SetCorrectionExcluded(speaker, 0);
                }
            }
        } catch (...) {
        }
    }
    // Sent outside the try block, so the calculation starts even if the last set could not be
    // read. It has to follow the loop, which prepares the speakers for it.
    m_worker->SetCommand(6);
}

bool CDesignSpkr::IsProcessRunning() const
{
    return m_worker && m_worker->IsRunning();
}

bool CDesignSpkr::IsResultPending() const
{
    return m_worker && m_worker->IsFullDesignPending();
}

void CDesignSpkr::CancelProcess()
{
    if (m_worker)
        m_worker->Cancel();
}

int CDesignSpkr::RemoveFromProcess(CPelmCube* cube)
{
    if (!m_worker)
        return 0;
    m_worker->RemoveSpeaker(cube);
    return 1;
}

// Brings the plots in line with the design: items first, then the measurement window, the
// desired-response plots, the limits and the crossovers. Project events are held meanwhile, so
// that changes made here do not come back as further reloads. The result tells whether a plot
// changed, and a failure also counts as a change because part of the work may already be done.
bool CDesignSpkr::LoadFromModel()
{
    if (!GetDesign())
        return false;
    if (CProjectDoc* project = GetProjectDoc())
        project->SuspendEvents(false);
    std::unique_ptr<CSpkrProcessLockScope> lock;
    if (m_worker)
        lock = std::make_unique<CSpkrProcessLockScope>();
    bool changed = false;
    try {
        // For the window below, SyncMeasureWindow stands on the left of the "or" so that it runs
        // even when changed is already true. The other way round, a changed item would keep the
        // window from being updated.
        changed = SyncPlots();
        // The window plot from 0 to the window's end, drawn at most to 170 ms.
        if (CLimitPlot* window = GetWindowPlot())
            changed = SyncMeasureWindow(*window, GetMeasureEnd()) || changed;
        // Extra plots beyond the measurement links go.
        if (CDesignChartData* limits = GetChart(kLimits); limits && limits->GetPlotCount()) {
            // Extra plots are taken from the end: three plots with two links lose the third.
            const int links = GetMeasureLinkList().GetCount();
            while (static_cast<int>(m_extraPlots.size()) > links) {
                // The plot leaves the chart while the list still holds its reference; popping the
                // entry first would leave no pointer to remove it by.
                RemovePlotFrom(*limits, m_extraPlots.back().get());
                m_extraPlots.pop_back();
                changed = true;
            }
        }
        // The stored limits and crossovers, reloaded when the plots differ, then to the worker.
        if (CLimitPlot* limit = GetLimitPlot()) {
            COleSafeArray stored;
            m_params.GetLimitData(stored);
            if (SyncLimitPlot(*limit, stored)) {
                changed = true;
                CMklArray frequencies, boost, cut;
                // Limits go to a running worker only after the plot has changed. With no worker
                // nothing is lost, since SendToProcess reads the limits from the plot when it
                // starts one.
                if (m_worker && GetLimitArrays(frequencies, boost, cut)) {
                    m_worker->SetLimitData(frequencies, boost, cut);
                    m_worker->SetLmtSmooth(m_params.GetLmtSmooth());
                }
            }
        }
        if (CXoverPlot* crossovers = GetCrossoverPlot()) {
            COleSafeArray stored;
            m_params.GetCrossoverData(stored);
            const auto [low, high] = CrossoverFrequencyRange();
            if (SyncCrossoverPlot(*crossovers, m_nMode, stored, low, high)) {
                changed = true;
                CMklArray frequencies, slopes;
                if (m_worker && GetCrossoverArrays(frequencies, slopes)) {
                    m_worker->SetCrossoverData(frequencies, slopes);
                    m_worker->SetCrossoverMethod(XoverMethodKeyword(m_params.GetCrossoverMethod()));
                }
            }
        }
        SetLimitRange(static_cast<float>(m_params.GetSampleRate()) / 2 - 1);
        if (IDesignFrame* frame = GetDesignFrame())
            frame->UpdateBarFromDesign();
    } catch (...) {
        changed = true;
    }
    if (changed)
        UpdateUsableRanges();
    // The lock is released before events resume, so a handler that then runs does not find it held
    // by this reload.
    lock.reset();
    if (CProjectDoc* project = GetProjectDoc())
        project->SuspendEvents(true);
    // Counts reloads that got past the design check, whether or not they changed a plot.
    ++m_nReloads;
    return changed;
}

void CDesignSpkr::UpdateUsableRanges()
{
    m_ranges = design_rules::UpdateUsableRanges(GetDesign(), m_nMode);
}

// Replaces the worker: the old one is stopped, a new one gets the settings, then the linked
// measurements, then the corrections, and only then is it started. It returns false without
// touching the old worker when the smoothed chart, a desired-response plot or the design is
// missing. An error during the set-up stops the half-prepared worker and also gives false.
bool CDesignSpkr::SendToProcess()
{
    if (!GetChart(kSmoothed) || m_extraPlots.empty() || !GetDesign())
        return false;
    StopWorker();
    // Auto scale gets its default, off for a subwoofer and on for other modes, at the first start
    // of a new design only. The flag is cleared so that a later restart keeps whatever has been
    // chosen since.
    if (m_bNewDesign) {
        m_params.SetAutoScale(m_nMode == kSubwoofer ? 0 : 1);
        m_bNewDesign = false;
    }
    if (m_worker)
        throw CSorvanException(4);
    try {
        CDesignSpkrProcess* made = Workers() ? Workers()() : new CDesignSpkrProcess();
        if (made == nullptr)
            return false;
        m_worker = made;
        CDesignSpkrProcess& worker = *m_worker;
        worker.SetDriverCount(DriverCountOfConfigId(DesignConfigId(GetDesign())));
        worker.SetMaxDelay(m_params.GetMaxDelay());
        worker.SetGDTol(m_params.GetGDTol());
        worker.SetMagTol(m_params.GetMagTol());
        worker.SetMaxOffset(m_params.GetMaxOffset());
        worker.SetMeasureWindow(GetMeasureStart(), GetMeasureEnd());
        if (m_params.GetAutoScale())
            worker.SetAutoScale(2);
        CMklArray frequencies, slopes, boost, cut;
        if (GetCrossoverArrays(frequencies, slopes))
            worker.SetCrossoverData(frequencies, slopes);
        worker.SetCrossoverMethod(XoverMethodKeyword(m_params.GetCrossoverMethod()));
        if (GetLimitArrays(frequencies, boost, cut))
            worker.SetLimitData(frequencies, boost, cut);
        worker.SetLmtSmooth(m_params.GetLmtSmooth());
        worker.SetMinphaseSmooth(m_params.GetMinphaseSmooth());
        worker.SetMeasSmooth(m_params.GetMeasSmooth());
        worker.SetStepResponseCorr(m_params.GetStepResponseCorr());
        worker.SetGDRangeMin(m_params.GetGDRangeMin());
        worker.SetSampleRate(static_cast<float>(m_params.GetSampleRate()));
        worker.SetOwner(GetTargetId());
        // Filter lengths are passed on only when the target is known to the box source; otherwise
        // the worker keeps the lengths it was created with.
        if (BoxInfos())
            if (const CBoxInfo* box = BoxInfos()(m_params.GetFWTarget()))
                worker.UpdateFilterLengths(*box, m_nMode);

        const CLinkArray links = GetMeasureLinkList();
        for (int n = 1; n <= links.GetCount(); ++n) {
            const CItemDispatch link = links.GetItem(n);
            const auto target = link.GetTarget();
            int slot = 0, index = 0;
            // The worker is given the cube behind the item's plot, so a link whose target has not
            // been plotted cannot take part and is passed over.
            if (!FindItemPlot(target.Get(), slot, index, kAnechoic, 0))
                continue;
            // The speaker enters at scale 1.0 and gets the link's scale in a second call. A
            // negative index means that it was not taken, and then there is nothing to scale.
            const int speaker =
                worker.AddSpeaker(PelmCubeOf(GetChart(slot)->GetPlot(index)), kSpeakerMeasurement,
                                  WorkerRate(ItemRate(target.Get())), 1.0, SourceOf(target.Get()));
            if (speaker >= 0)
                worker.SetSpeakerScale(speaker, m_params.GetMeasureScale(target.Get()));
        }
        const CLinkArray groups = GetCorrectionList();
        for (int g = 1; g <= groups.GetCount(); ++g) {
            const CLinkArray children = groups.GetItem(g).GetChildren();
            for (int c = 1; c <= children.GetCount(); ++c) {
                const auto target = children.GetItem(c).GetTarget();
                int slot = 0, index = 0;
                if (!FindItemPlot(target.Get(), slot, index, kFirstCorrectionSlot, 0))
                    continue;
                worker.AddSpeaker(PelmCubeOf(GetChart(slot)->GetPlot(index)), kSpeakerCorrection,
                                  WorkerRate(ItemRate(target.Get())), 1.0, SourceOf(target.Get()));
            }
        }
        // The parameter object refers to the worker, and m_params keeps only a plain pointer to
        // it. Whoever drops the worker therefore has to follow the order in StopWorker.
        m_workerParams = std::make_unique<CSpkrProcessParams>(worker);
        m_params.SetWorker(m_workerParams.get());
        // Starting comes last, so the worker does not run with part of its settings or speakers. A
        // starter hook takes over the start completely, and Start(0) is then not called.
        if (Starter())
            Starter()(worker);
        else
            worker.Start(0);
        return true;
    } catch (...) {
        StopWorker();
        return false;
    }
}

void CDesignSpkr::ReloadFromEvent()
{
    Refresh();
}

// Reloads when the changed collection belongs to this design. The owner is found through the
// parents: measurement links and correction groups lead straight to a design, while correction
// links first lead to their group and its collection. Other collections, and parents that cannot
// be read, cause no reload.
void CDesignSpkr::OnCollectionChanged(IUnknown* root, IUnknown* collection, LONG type)
{
    if (!IsOwnRoot(root) || CollectionEventIgnored(type) || !GetDesign())
        return;
    try {
        const auto design = com::QueryAs<_Collectable>(GetDesign());
        auto isDesign = [&](IUnknown* object) {
            return object && design->IsSame(object, nullptr) == S_OK;
        };
        bool reload = false;
        if (const auto links = com::QueryAs<ISpkrMeasureLinks>(collection)) {
            com::ComPtr<ISpkrEQDesign> parent;
            reload = SUCCEEDED(links->get_Parent(parent.Put())) && isDesign(parent.Get());
        } else if (const auto groups = com::QueryAs<ISpkrCorrectionGroups>(collection)) {
            com::ComPtr<ISpkrEQDesign> parent;
            reload = SUCCEEDED(groups->get_Parent(parent.Put())) && isDesign(parent.Get());
        } else if (const auto children = com::QueryAs<ISpkrCorrectionLinks>(collection)) {
            com::ComPtr<ISpkrCorrectionGroup> group;
            com::ComPtr<ISpkrCorrectionGroups> parentGroups;
            com::ComPtr<ISpkrEQDesign> parent;
            reload = SUCCEEDED(children->get_Parent(group.Put())) && group &&
                     SUCCEEDED(group->get_Parent(parentGroups.Put())) && parentGroups &&
                     SUCCEEDED(parentGroups->get_Parent(parent.Put())) && isDesign(parent.Get());
        }
        if (reload)
            ReloadFromEvent();
    } catch (...) {
    }
}

void CDesignSpkr::OnItemChanged(IUnknown* root, IUnknown* item, LONG type)
{
    if (!IsOwnRoot(root) || ItemEventIgnored(type) || !GetDesign())
        return;
    try {
        const auto design = com::QueryAs<_Collectable>(GetDesign());
        // The design itself is tested first, because a change to it also updates the project's
        // frame counts. That is done only while the design has an open frame.
        if (design->IsSame(item, nullptr) == S_OK) {
            if (CProjectDoc* project = GetProjectDoc(); project && GetDesignFrame())
                project->UpdateFrameCounts();
            ReloadFromEvent();
            return;
        }
        // A linked measurement or correction causes a reload. IsItemUnlinked also answers false
        // when the links cannot be read, so a reload happens in that case too.
        if (!IsItemUnlinked(GetDesign(), item)) {
            ReloadFromEvent();
            return;
        }
        // A correction group is neither a measurement nor a correction, so the link test above
        // reports it as unlinked. Its parents decide instead whether it belongs to this design.
        if (const auto group = com::QueryAs<ISpkrCorrectionGroup>(item)) {
            com::ComPtr<ISpkrCorrectionGroups> groups;
            com::ComPtr<ISpkrEQDesign> parent;
            if (SUCCEEDED(group->get_Parent(groups.Put())) && groups &&
                SUCCEEDED(groups->get_Parent(parent.Put())) &&
                design->IsSame(parent.Get(), nullptr) == S_OK)
                ReloadFromEvent();
        }
    } catch (...) {
    }
}

// Takes over the smoothed curves: it marks the hidden item plots as ready to show, puts the
// worker's display data into the cubes, tells the views and finally stores the worker's scales.
// The views are told after the data is in place, and the lock is held from the first step to the
// last.
void CDesignSpkr::OnSmoothedReady()
{
    if (!m_worker)
        return;
    try {
        const CSpkrProcessLockScope lock;
        // Slots 0 to 6 lie below the correction charts, which begin at slot 7 and have their own
        // step in OnCalibratedReady.
        for (int s = 0; s <= 6 && s < GetChartCount(); ++s)
            if (CDesignChartData* chart = GetChart(s))
                for (int p = 0; p < chart->GetPlotCount(); ++p) {
                    CPlot* plot = chart->GetPlot(p);
                    // Item plots are created hidden and get the smoothed style here, once there is
                    // something to show. Plots with the driver style, and plots without a
                    // data-model cube such as the window or the limits, are left out.
                    if (!plot->IsVisible() && !plot->TestStyleBits(kDriverPlotStyle, TRUE) &&
                        PelmCubeOf(plot))
                        plot->ModifyPlotStyle(kSmoothedStyle, TRUE);
                }
        if (CDesignChartData* smoothed = GetChart(kSmoothed)) {
            const float rate = m_worker->GetSampleRate();
            // Several plots share one cube, one per column, so finished cubes are remembered and
            // each cube is filled once instead of once per plot.
            std::vector<CPelmCube*> done;
            for (int p = 0; p < smoothed->GetPlotCount(); ++p) {
                CPelmCube* cube = PelmCubeOf(smoothed->GetPlot(p));
                if (!cube || std::find(done.begin(), done.end(), cube) != done.end())
                    continue;
                done.push_back(cube);
                const CMklArray display = m_worker->GetSpeakerDisplay(cube);
                if (!display.IsEmpty())
                    cube->SetArrays(display, rate);
            }
        }
        UpdateAllViews(nullptr, HINT_MEASUREMENTS_SMOOTHED, this);
        // The worker's scales into the design's links and each cube's SPL scale, for the
        // legend's sensitivity.
        m_worker->StoreScales([this](int index, float scale) {
            // The scale is stored under the cube's item, so speakers whose cube or item is missing
            // are passed over.
            if (TInstancePtr<CPelmCube> cube = m_worker->GetSpeakerCube(index))
                if (cube->GetItem())
                    m_params.SetMeasureScale(scale, cube->GetItem());
        });
    } catch (...) {
    }
}

void CDesignSpkr::OnLimitRange()
{
    if (m_worker)
        SetLimitRange(m_worker->GetSampleRate() / 2 - 1);
}

// Turns the worker's target into the desired-response curves, one column per plot in m_extraPlots.
// The same hint goes out before and after the change, so a view is told once while the old curve
// is still in place and again with the new one.
void CDesignSpkr::OnDesiredReady()
{
    if (!m_worker)
        return;
    try {
        for (const auto& plot : m_extraPlots)
            UpdateAllViews(nullptr, HINT_PLOT_DATA, plot.get());
        const CMklArray target = m_worker->GetTargetResponse();
        const float fs = m_worker->GetSampleRate();
        const int rows = target.Size(1);
        // Stops at the shorter of the two lists, since the worker's answer can have fewer columns
        // than there are plots, or more.
        for (std::size_t i = 0; i < m_extraPlots.size() && static_cast<int>(i) < target.Size(2);
             ++i) {
            std::vector<double> column(static_cast<std::size_t>(rows));
            for (int r = 0; r < rows; ++r) {
                const auto v = target.GetAt(r + 1, static_cast<int>(i) + 1);
                // GetAt counts from 1, and the complex value becomes a level in decibels: 3 + 4i
                // has magnitude 5, which is about 14 dB.
                column[static_cast<std::size_t>(r)] = 20 * std::log10(std::hypot(v.re, v.im));
            }
            auto* cube =
                dynamic_cast<CMklCube*>(const_cast<CDataCube*>(m_extraPlots[i]->GetCube()));
            if (!cube)
                continue;
            cube->SetMklArray(CMklArray(rows, 1, column.data(), nullptr));
            // The first row lies one frequency step above zero: 2048 rows at 48000 run from
            // 11.71875 to 24000.
            cube->SetRange(0, fs / (2 * rows), fs / 2);
        }
        for (const auto& plot : m_extraPlots)
            UpdateAllViews(nullptr, HINT_PLOT_DATA, plot.get());
    } catch (...) {
    }
}

void CDesignSpkr::OnCrossoversReady()
{
    if (!m_worker || !design_rules::HasCrossoverChart(m_nMode))
        return;
    try {
        const int filters = m_nMode == kBiAmp ? 2 : 3;
        const CMklArray response = m_worker->GetCrossoverResponse();
        // The delays are kept before the chart is checked, because the correction results use them
        // through m_corrections even when there is no filter plot to update.
        m_corrections.crossoverLatency = m_worker->GetCrossoverDelay();
        m_corrections.driverDelays = m_worker->GetCrossoverChannelDelays();
        CDesignChartData* chart = GetChart(kCrossovers);
        if (!chart || response.Size(2) != filters || m_anCrossoverPlots[0] < 0)
            return;
        CPlot* first = chart->GetPlot(m_anCrossoverPlots[0]);
        // The filter plots share the cube made in CreatePlots, so the cube of the first plot
        // stands for all of them and one new array updates every curve.
        auto* cube = dynamic_cast<CMklCube*>(const_cast<CDataCube*>(first->GetCube()));
        if (!cube)
            return;
        const int rows = response.Size(1);
        std::vector<double> magnitude(static_cast<std::size_t>(rows * filters));
        for (int f = 0; f < filters; ++f)
            for (int r = 0; r < rows; ++r) {
                // The array is laid out column by column, so filter f starts at f * rows. The
                // floor of 1e-12 keeps a zero response finite: it becomes -240 dB instead of minus
                // infinity.
                const auto v = response.GetAt(r + 1, f + 1);
                magnitude[static_cast<std::size_t>(f * rows + r)] =
                    20 * std::log10(std::max(std::hypot(v.re, v.im), 1e-12));
            }
        for (int index : m_anCrossoverPlots)
            if (index >= 0)
                UpdateAllViews(nullptr, HINT_PLOT_DATA, chart->GetPlot(index));
        cube->SetMklArray(CMklArray(rows, filters, magnitude.data(), nullptr));
        const float fs = m_worker->GetSampleRate();
        cube->SetRange(0, fs / (2 * rows), fs / 2);
        for (int index : m_anCrossoverPlots)
            if (index >= 0)
                UpdateAllViews(nullptr, HINT_PLOT_DATA, chart->GetPlot(index));
    } catch (...) {
    }
}

// A message that arrives after the worker was stopped or has ended is dropped.
void CDesignSpkr::OnWorkerError()
{
    if (m_worker && m_worker->IsRunning())
        AfxMessageBox(m_worker->GetErrorText(), MB_OK);
}

void CDesignSpkr::SuspendEvents(bool resume)
{
    if (CProjectDoc* project = GetProjectDoc())
        project->SuspendEvents(resume);
}

void CDesignSpkr::SetLimitRange(float upper)
{
    m_fLimitUpper = upper;
}

void CDesignSpkr::SetCrossoverDisabled(bool disabled)
{
    if (CDesignChartData* chart = GetChart(kCrossovers); chart && chart->GetPlotCount() > 0)
        if (auto* plot = dynamic_cast<CXoverPlot*>(chart->GetPlot(0)))
            plot->SetType(static_cast<CXoverPlot::XType>(disabled ? 1 : 0));
}

void CDesignSpkr::RedrawBar()
{
    if (IDesignFrame* frame = GetDesignFrame())
        frame->RedrawBar();
}

// Returns false, with the three arrays unchanged, when there is no limit plot or it has no points.
// The callers then leave the worker's limit data as it is.
bool CDesignSpkr::GetLimitArrays(CMklArray& edges, CMklArray& lower, CMklArray& upper)
{
    const CLimitPlot* plot = GetLimitPlot();
    if (!plot || plot->GetPointCount() == 0)
        return false;
    ::GetLimitArrays(LimitsOfPlot(*plot), edges, lower, upper);
    return true;
}

bool CDesignSpkr::GetCrossoverArrays(CMklArray& frequencies, CMklArray& slopes)
{
    const std::vector<DesignCrossover> points = PlotCrossovers();
    if (points.empty())
        return false;
    ::GetCrossoverArrays(points, frequencies, slopes);
    return true;
}

// Checks the points against the ranges cached in m_ranges, so UpdateUsableRanges has to run after
// the linked measurements change. Warnings go to a message box through the callback, and a missing
// plot or an exception gives false.
bool CDesignSpkr::GetCrossoverDataFromPlot(COleSafeArray& table)
{
    if (!GetCrossoverPlot())
        return false;
    try {
        // Usable range 3 is the one crossover of a bi-amp speaker.
        const auto [lower, upper] = m_ranges.range[2];
        return CrossoverTableFromPoints(m_nMode, PlotCrossovers(), lower, upper, table,
                                        [](UINT id, const std::string& text) {
                                            AfxMessageBox(text, MB_OK | MB_ICONWARNING, id);
                                        });
    } catch (...) {
        return false;
    }
}

bool CDesignSpkr::GetLimitDataFromPlot(COleSafeArray& table)
{
    const CLimitPlot* plot = GetLimitPlot();
    if (!plot)
        return false;
    try {
        return MakeLimitTable(LimitsOfPlot(*plot), table);
    } catch (...) {
        return false;
    }
}

CLimitPlot* CDesignSpkr::GetLimitPlot() const
{
    CDesignChartData* chart = GetChart(kLimits);
    return chart && chart->GetPlotCount() > 0 ? dynamic_cast<CLimitPlot*>(chart->GetPlot(0))
                                              : nullptr;
}

CLimitPlot* CDesignSpkr::GetWindowPlot() const
{
    CDesignChartData* chart = GetChart(kAnechoic);
    return chart && chart->GetPlotCount() > 0 ? dynamic_cast<CMeasWndPlot*>(chart->GetPlot(0))
                                              : nullptr;
}

CXoverPlot* CDesignSpkr::GetCrossoverPlot() const
{
    CDesignChartData* chart = GetChart(kCrossovers);
    return chart && chart->GetPlotCount() > 0 ? dynamic_cast<CXoverPlot*>(chart->GetPlot(0))
                                              : nullptr;
}

std::vector<DesignCrossover> CDesignSpkr::PlotCrossovers() const
{
    const CXoverPlot* plot = GetCrossoverPlot();
    return plot ? CrossoversOfPlot(*plot) : std::vector<DesignCrossover>{};
}

// Built anew for each call from the current plot, rate and method, so the readouts follow an
// edited point at once. Without box information the list of maximum delays stays empty.
CDesignCrossoverDelays CDesignSpkr::CrossoverDelays() const
{
    const int rate = m_params.GetSampleRate();
    std::vector<float> maxDelays;
    if (BoxInfos())
        if (const CBoxInfo* box = BoxInfos()(m_params.GetFWTarget()))
            maxDelays = MaxDriverDelaysMs(*box, rate);
    return CDesignCrossoverDelays(m_nMode, PlotCrossovers(), static_cast<float>(rate),
                                  static_cast<int>(m_params.GetCrossoverMethod()),
                                  std::move(maxDelays));
}

float CDesignSpkr::GetCrossoverPointDelay(int k) const
{
    return CrossoverDelays().GetCrossoverPointDelay(k);
}

float CDesignSpkr::GetMaxCrossoverDelay(int k) const
{
    return CrossoverDelays().GetMaxCrossoverDelay(k);
}

// The document's charts, frame and views as the correction results use them.
class CSpkrCorrectionHost final : public IDesignCorrectionHost
{
public:
    explicit CSpkrCorrectionHost(CDesignSpkr& doc) : m_doc(doc) {}

    void BeginUpdate() override { m_doc.BeginUpdate(true); }
    void EndUpdate() override { m_doc.BeginUpdate(false); }
    // Reaches the charts that exist at the time of the call. A chart created later has to be
    // silenced by CreateCorrectionChart, and EnableCorrectionCharts then covers both kinds because
    // it runs over the charts again.
    void DisableCorrectionCharts() override
    {
        for (int slot = kFirstCorrectionChart; slot < m_doc.GetChartCount(); ++slot)
            if (CDesignChartData* chart = m_doc.GetChart(slot))
                chart->DisableNotify();
    }
    void EnableCorrectionCharts() override
    {
        for (int slot = kFirstCorrectionChart; slot < m_doc.GetChartCount(); ++slot)
            if (CDesignChartData* chart = m_doc.GetChart(slot))
                chart->EnableNotify();
    }
    bool HasChart(int slot) override { return m_doc.GetChart(slot) != nullptr; }
    void CreateCorrectionChart(int slot, ISpkrCorrectionGroup* set) override
    {
        // The new chart missed the loop in DisableCorrectionCharts, so its notifications are
        // switched off here until EnableCorrectionCharts.
        m_doc.EnsureChart(slot, com::QueryAs<IDispatch>(set).Get()).DisableNotify();
    }
    void AddItem(ICorrection* correction) override { m_doc.AddItem(correction); }
    bool IsFrameOpen() override { return m_doc.GetDesignFrame() != nullptr; }
    void AddChartTab(int slot) override
    {
        if (IDesignFrame* frame = m_doc.GetDesignFrame())
            if (CDesignChartData* chart = m_doc.GetChart(slot))
                frame->AddChartTab(*chart);
    }
    void ShowChartStep(int slot) override
    {
        if (IDesignFrame* frame = m_doc.GetDesignFrame())
            frame->ActivateTabOfKind(slot);
    }
    void UpdateAllViews(std::uintptr_t hint) override
    {
        m_doc.UpdateAllViews(nullptr, hint, &m_doc);
    }
    // The hint is not used: the project is told which item has changed and informs its own views.
    void UpdateWorkspaceViews(std::uintptr_t, IUnknown* item) override
    {
        if (CProjectDoc* project = m_doc.GetProjectDoc())
            project->NotifyItemChanged(item);
    }
    bool IsCorrectionPlotted(ICorrection* correction) override
    {
        int slot = 0, index = 0;
        return m_doc.FindItemPlot(correction, slot, index, kFirstCorrectionSlot, 0);
    }
    // Visits the correction's plots on one chart, each search starting just after the last hit,
    // and stops when the next hit lies on another chart. Plots with the driver style are skipped,
    // which leaves the last column that AddCorrectionPlots had hidden.
    void RevealCalibrated(ICorrection* correction) override
    {
        int slot = 0, index = 0;
        if (!m_doc.FindItemPlot(correction, slot, index, kFirstCorrectionSlot, 0))
            return;
        const int chart = slot;
        do {
            CPlot* plot = m_doc.GetChart(slot)->GetPlot(index);
            if (!plot->TestStyleBits(kDriverPlotStyle, TRUE))
                plot->ModifyPlotStyle(kSmoothedStyle, TRUE);
        } while (m_doc.FindItemPlot(correction, slot, index, chart, index + 1) && slot == chart);
    }

private:
    CDesignSpkr& m_doc;
};

// The corrections object lives for this one call. What has to last between calls, such as the
// delays from OnCrossoversReady, is kept in m_corrections, which is passed to each new object.
void CDesignSpkr::GetNewSetName(std::string& name)
{
    CSpkrCorrectionHost host(*this);
    CDesignCorrections(GetDesign(), m_nMode, GetSampleRate(), m_corrections, host)
        .GetNewSetName(name);
}

// Passes the worker's results to the corrections object, which works on this document through the
// host. Without a worker it is still called, with a null result, and the bar is then not
// refreshed.
void CDesignSpkr::OnCorrectionsReady()
{
    CSpkrCorrectionHost host(*this);
    CDesignCorrections corrections(GetDesign(), m_nMode, GetSampleRate(), m_corrections, host);
    if (!m_worker) {
        corrections.OnCorrectionsReady(nullptr);
        return;
    }
    CDesignSpkrProcessResults results(*m_worker);
    corrections.OnCorrectionsReady(&results);
    // The results step lists what has just been stored.
    if (IDesignFrame* frame = GetDesignFrame())
        frame->UpdateBarFromDesign();
}

void CDesignSpkr::OnCalibratedReady()
{
    if (!m_worker)
        return;
    CSpkrCorrectionHost host(*this);
    CDesignSpkrProcessResults results(*m_worker);
    CDesignCorrections(GetDesign(), m_nMode, GetSampleRate(), m_corrections, host)
        .OnCalibratedReady(&results);
    if (IDesignFrame* frame = GetDesignFrame())
        frame->UpdateBarFromDesign();
}

// Gives the plots a new, consistent set of colours in three steps: it describes the charts,
// speakers and special plots as a scene, lets ReassignColors work out a colour per plot, and
// applies those colours.
void CDesignSpkr::OnReassignColors()
{
    if (!m_worker)
        return;
    // Chart notifications are off while pens change one by one, and a single view update follows
    // at the end. They are switched on again after the catch, so an error does not leave the
    // charts silent.
    for (auto& chart : m_charts)
        if (chart)
            chart->DisableNotify();
    try {
        const CSpkrProcessLockScope lock;
        // The charts as the recolouring sees them: each plot by its cube and column.
        ColorScene scene;
        for (int slot = 0; slot < GetChartCount(); ++slot) {
            std::vector<ColorPlot> plots;
            if (const CDesignChartData* chart = GetChart(slot))
                for (int p = 0; p < chart->GetPlotCount(); ++p) {
                    const CPlot* plot = chart->GetPlot(p);
                    const CPelmCube* cube = PelmCubeOf(plot);
                    plots.push_back({plot->GetCube(), SeriesOfPlot(*plot, cube)});
                    if (slot < kFirstCorrectionSlot || !cube)
                        continue;
                    const auto correction = com::QueryAs<ICorrection>(cube->GetItem());
                    com::ComPtr<IMeasurement> measurement;
                    if (!correction || FAILED(correction->get_Measurement(measurement.Put())))
                        continue;
                    GUID id{};
                    // An id that is missing or cannot be read becomes an empty GUID, so the
                    // correction still appears in the scene.
                    if (!IdFromText(&id, IdTextOf(measurement.Get()).c_str()))
                        id = GUID{};
                    // The entry is keyed by cube, so the other plots of the same correction just
                    // write the same value again.
                    scene.corrections[cube] = {id, cube->GetSeriesCount()};
                }
            scene.charts.push_back(std::move(plots));
        }
        for (int i = 0; i < m_worker->GetSpeakerCount(); ++i) {
            const TInstancePtr<CPelmCube> cube = m_worker->GetSpeakerCube(i);
            if (!cube)
                continue;
            GUID id{};
            if (!IdFromText(&id, IdTextOf(cube->GetItem()).c_str()))
                id = GUID{};
            scene.speakers.push_back({cube.get(), cube->GetSeriesCount(), id,
                                      m_worker->GetSpeakerKind(i) == kSpeakerCorrection});
        }
        std::copy(std::begin(m_anCrossoverPlots), std::end(m_anCrossoverPlots),
                  std::begin(scene.crossoverPlots));
        // The extra plots do not record where they are, so each one is looked up by pointer to get
        // its slot and index.
        for (const auto& desired : m_extraPlots)
            for (int slot = 0; slot < GetChartCount(); ++slot)
                if (const CDesignChartData* chart = GetChart(slot))
                    for (int p = 0; p < chart->GetPlotCount(); ++p)
                        if (chart->GetPlot(p) == desired.get())
                            scene.desiredPlots.emplace_back(slot, p);
        // NextPlotColor works on m_nNextColour, so the cursor is copied in before the call and the
        // advanced value is copied back. The document therefore goes on from the last colour
        // handed out here when it plots the next item.
        const auto colours = ReassignColors(scene, [this](int& cursor) {
            m_nNextColour = cursor;
            const COLORREF colour = NextPlotColor();
            cursor = m_nNextColour;
            return colour;
        });
        for (const auto& [where, colour] : colours) {
            CPlot* plot = GetChart(where.first)->GetPlot(where.second);
            // The current widths are read first and passed back with the new colour, because
            // SetPenStyle sets the colour, line style and both widths together.
            int width = 1, selected = 2;
            plot->GetLineWidths(width, selected);
            plot->SetPenStyle(colour, plot->GetLineStyle(), width, selected);
        }
    } catch (...) {
    }
    for (auto& chart : m_charts)
        if (chart)
            chart->EnableNotify();
    UpdateAllViews(nullptr, kHintDesignChanged, this);
}

// Returns null for an object that is not a speaker design. The bar factory and the project are set
// before the plots are made, because the document reaches the project during loading to hold its
// events.
std::unique_ptr<ISubDocument> CDesignSpkrFactory::Create(IUnknown* item)
{
    const auto design = com::QueryAs<ISpkrEQDesign>(item);
    if (!design)
        return nullptr;
    auto document = std::make_unique<CDesignSpkr>(item);
    if (IDesignFrameFactory* windows = GetDesignFrameFactory())
        document->SetBarFactory(windows->ControlBar(SubDocumentKind::SpeakerDesign));
    if (m_projectOf)
        document->SetProject(m_projectOf(item));
    // A configuration without a known mode gives -1; the document is then still returned, but
    // without plots and without a first refresh.
    const int mode = ModeOfConfigId(DesignConfigId(design.Get()));
    if (mode >= 0 && document->CreatePlots(mode))
        document->Refresh();
    return document;
}
