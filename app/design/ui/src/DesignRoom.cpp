/*
 * Plots a room's positions, corrections and equaliser, and keeps a worker that analyses the
 * positions. Items reach the charts through AddItem, and SendToProcess hands the plotted positions
 * to the worker. Commands then drive the way back: OnAnalysed updates the curves, OnRequestResult
 * writes a finished calculation to the data model, and OnWorkerError shows the worker's error
 * text. The design's own writes to the model run with project events suspended, while outside
 * changes come in through the event handlers. CreatePlots has to run first, because other methods
 * find their plots by fixed chart slot and index.
 */
#include "design/ui/DesignRoom.h"

#include "design/DesignRules.h"
#include "design/ui/DesignFrame.h"
#include "design/ui/DesignRoomBar.h"

#include "com/Bstr.h"
#include "shell/ComError.h"
#include "shell/DataModelHelpers.h"
#include "shell/ErrorReport.h"
#include "shell/MatrixConvert.h"
#include "shell/MessageSink.h"
#include "shell/MklCube.h"
#include "tesk/EqPlot.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

using namespace design_rules;

namespace {

constexpr UINT ID_REFRESH_TEMPLATE = 35112;
// Style bit on the equaliser plot itself; IsParametric and SetParametric keep no separate flag.
constexpr DWORD kParametricStyle = 0x1000;
// Marks a plot that OnAnalysed has already made visible, so it is not forced visible again.
constexpr DWORD kShownOnceStyle = 0x80000000;
// The one mode for which CreatePlots builds anything.
constexpr LONG kRoomMode = 4;

// The three hooks below are function statics, shared by all designs and built on first use. An
// empty hook means that the built-in behaviour applies.
CDesignRoom::WorkerFactory& Workers()
{
    static CDesignRoom::WorkerFactory factory;
    return factory;
}

CDesignRoom::WorkerStarter& Starter()
{
    static CDesignRoom::WorkerStarter starter;
    return starter;
}

CDesignRoom::CorrectionWriter& Writer()
{
    static CDesignRoom::CorrectionWriter writer;
    return writer;
}

// Takes the group out of its collection again; a group no longer there is left alone.
void RemoveGroup(IRoomCorrectionGroups* groups, IRoomCorrectionGroup* group)
{
    LONG count = 0;
    if (FAILED(groups->get_Count(&count)))
        return;
    // The collection counts from 1, so the search runs from count down to 1. It stops at the first
    // match, which keeps the indices valid after the removal.
    for (LONG g = count; g >= 1; --g) {
        com::ComPtr<IRoomCorrectionGroup> each;
        if (SUCCEEDED(groups->get_Item(g, each.Put())) && each->IsSame(group, nullptr) == S_OK) {
            groups->Remove(g);
            return;
        }
    }
}

// The project's event handling is off while the design writes to the data model, so its own
// writes do not come back to it.
class EventsSuspended
{
public:
    explicit EventsSuspended(const CDesign& design) : m_project(design.GetProjectDoc())
    {
        // The argument works as an "events on" flag: false here switches them off, true in the
        // destructor switches them on again. A design without a project is left alone.
        if (m_project)
            m_project->SuspendEvents(false);
    }
    ~EventsSuspended()
    {
        if (m_project)
            m_project->SuspendEvents(true);
    }
    EventsSuspended(const EventsSuspended&) = delete;
    EventsSuspended& operator=(const EventsSuspended&) = delete;

private:
    CProjectDoc* m_project;
};

// Pairs the two BeginUpdate calls, so that an early return or an exception cannot leave the design
// in its updating state.
class UpdateBracket
{
public:
    explicit UpdateBracket(CDesign& design) : m_design(design) { m_design.BeginUpdate(true); }
    ~UpdateBracket() { m_design.BeginUpdate(false); }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    CDesign& m_design;
};

// Gives an empty pointer when the item is not a position, but throws when a position refuses to
// hand over its measurements. Callers have to deal with both.
com::ComPtr<IRoomMeasurements> MeasurementsOf(IUnknown* item)
{
    const auto position = com::QueryAs<IRoomPosition>(item);
    com::ComPtr<IRoomMeasurements> measurements;
    if (position)
        ThrowIfFailed(position->get_Measurements(measurements.Put()));
    return measurements;
}

float PositionRate(IUnknown* item)
{
    const auto position = com::QueryAs<IRoomPosition>(item);
    float rate = 48000;
    // On failure the literal is returned, not the variable, so whatever a failed call wrote there
    // does not count.
    if (!position || FAILED(position->get_SampleRate(&rate)))
        return 48000;
    return rate;
}

} // namespace

// Takes effect the next time SendToProcess builds a worker; one that already exists is kept.
void CDesignRoom::SetWorkerFactory(WorkerFactory factory)
{
    Workers() = std::move(factory);
}

void CDesignRoom::SetWorkerStarter(WorkerStarter starter)
{
    Starter() = std::move(starter);
}

void CDesignRoom::SetCorrectionWriter(CorrectionWriter writer)
{
    Writer() = std::move(writer);
}

CDesignRoom::CDesignRoom(IUnknown* object)
{
    if (object != nullptr) {
        const HRESULT hr = object->QueryInterface(IRoomEQ::iid, m_room.PutVoid());
        // An object without the room interface is accepted and leaves m_room empty, which the
        // methods below test for. Other failures end the construction.
        if (FAILED(hr) && hr != E_NOINTERFACE)
            throw _com_error(hr);
    }
    RegisterCommands();
}

CDesignRoom::~CDesignRoom()
{
    UnadviseEvents();
    StopWorker();
}

void CDesignRoom::RegisterCommands()
{
    // The handler is empty on purpose of the command table: the command is taken here and does
    // nothing, while the update handler below still controls when it is enabled.
    OnCommand(ID_REFRESH_TEMPLATE, [] {});
    OnUpdate(ID_REFRESH_TEMPLATE,
             [this](CommandUpdate& update) { update.Enable(IsProcessRunning()); });
    OnCommand(ID_ROOM_RATE_CHANGED, [] {});
    OnCommand(ID_ROOM_ANALYSED, [this] { OnAnalysed(); });
    OnCommand(ID_ROOM_ERROR, [this] { OnWorkerError(); });
    OnCommand(ID_ROOM_RESULT, [this] { OnRequestResult(); });
    for (UINT id : {ID_ROOM_CALCULATE, ID_ROOM_PRESET_EQ})
        OnUpdate(id, [this](CommandUpdate& update) { update.Enable(CanStartRequest()); });
}

// Can be called repeatedly: the worker gets its last command before the pointer is dropped, and
// later calls find no worker. IsProcessRunning is false from then on.
void CDesignRoom::StopWorker()
{
    if (m_worker) {
        m_worker->SetCommand(-2);
        m_worker = nullptr;
    }
}

// The equaliser curve is plot 0 of its chart because CreatePlots adds it first. The result is null
// before that, or when plot 0 is of another type.
CEqPlot* CDesignRoom::GetEqPlot() const
{
    CDesignChartData* chart = GetChart(kEqualizer);
    if (!chart || chart->GetPlotCount() < 1)
        return nullptr;
    return dynamic_cast<CEqPlot*>(chart->GetPlot(0));
}

// The average is plot 1, added straight after the equaliser curve. Adding another plot between the
// two in CreatePlots would break this lookup.
CPlot* CDesignRoom::GetAveragePlot() const
{
    CDesignChartData* chart = GetChart(kEqualizer);
    return chart && chart->GetPlotCount() > 1 ? chart->GetPlot(1) : nullptr;
}

bool CDesignRoom::IsProcessing() const
{
    return m_worker && m_worker->IsBusy() && !m_worker->IsCancelled();
}

float CDesignRoom::GetSampleRate() const
{
    // The worker is asked for its rate only while it runs. Otherwise 0 goes in with the false
    // flag, so a null m_worker is not dereferenced.
    return room_rules::DesignRate(IsProcessRunning(),
                                  IsProcessRunning() ? m_worker->GetSampleRate() : 0.0f);
}

void CDesignRoom::CloseFrame()
{
    StopWorker();
    CDesign::CloseFrame();
}

bool CDesignRoom::CreatePlots(LONG mode)
{
    if (!GetItem())
        return false;
    // The mode is stored before it is checked, so it is kept even when no plots are built for it.
    m_nMode = static_cast<int>(mode);
    if (mode != kRoomMode)
        return false;
    SetBarFactory([](CDesign& design, QWidget* parent) -> QWidget* {
        // The cast is unchecked; it holds because this factory is set on a CDesignRoom.
        return new CDesignRoomDlgBar(static_cast<CDesignRoom&>(design), parent);
    });
    // SendToProcess refuses to build a worker until this chart exists.
    EnsureChart(kRawMeasurements);
    CDesignChartData& equalizer = EnsureChart(kEqualizer);

    // This plot must be added before the average and before any position, since GetEqPlot looks at
    // index 0 only.
    TInstancePtr<CEqPlot> eq(new CEqPlot);
    eq->SetPenStyle(NextPlotColor(), 0, 2, 2);
    CString title;
    equalizer.GetTitle(title);
    eq->SetTitle(title);
    eq->ModifyPlotStyle(kParametricStyle, TRUE);
    equalizer.AddPlot(eq.get());
    eq->Show(TRUE);

    // The average of the positions, zeros until the first analysis.
    TInstancePtr<CMklCube> zeros(new CMklCube);
    zeros->SetMklArray(CMklArray(128, 1, std::vector<double>(128, 0.0).data(), nullptr));
    zeros->SetDimOrder(0, 2, 1);
    // 128 values ending at 24000 are 24000 / 128 = 187.5 apart, so the first one lies at 187.5 and
    // not at 0. UpdateAverage later replaces both the values and this range.
    zeros->SetRange(0, 187.5f, 24000.0f);
    TInstancePtr<CPlot> average(new CPlot);
    average->ModifyPlotStyle(kEditablePlotStyle, FALSE);
    average->SetTitle("Average Magnitude Response");
    average->Attach(zeros.get(), 0, 0);
    average->SetPenStyle(NextPlotColor(), 0, 1, 1);
    equalizer.AddPlot(average.get());
    average->Show(TRUE);

    // Events are connected last, when the charts and plots that a refresh works on are in place.
    if (m_room)
        AdviseEvents();
    return true;
}

IDispatch* CDesignRoom::GetItem() const
{
    return m_room.Get();
}

int CDesignRoom::GetItemPlotCount(IUnknown* item) const
{
    // A failed read counts as no plots, just like an item that is not a position.
    try {
        if (const auto measurements = MeasurementsOf(item)) {
            LONG count = 0;
            ThrowIfFailed(measurements->get_Count(&count));
            return static_cast<int>(count);
        }
    } catch (...) {
    }
    return 0;
}

std::string CDesignRoom::GetItemLabel(IUnknown* item, int column) const
{
    try {
        if (const auto measurements = MeasurementsOf(item)) {
            com::ComPtr<IRoomMeasurement> measurement;
            // Columns count from 0 and the collection from 1, so column 0 reads measurement 1. If
            // the read fails, the label is empty.
            ThrowIfFailed(measurements->get_Item(column + 1, measurement.Put()));
            return CItemDispatch(measurement.Get()).GetName();
        }
    } catch (...) {
    }
    return {};
}

// Without a room, or when the read fails, the range falls back to 0 here and to 1000 in
// GetMeasureEnd.
float CDesignRoom::GetMeasureStart() const
{
    float start = 0;
    if (!m_room || FAILED(m_room->get_MeasureStart(&start)))
        return 0.0f;
    return start;
}

float CDesignRoom::GetMeasureEnd() const
{
    float end = 1000;
    if (!m_room || FAILED(m_room->get_MeasureEnd(&end)))
        return 1000.0f;
    return end;
}

void CDesignRoom::AddItem(IUnknown* item)
{
    UpdateBracket bracket(*this);
    try {
        // Keeps an item that already has a plot from being plotted twice.
        if (!IsItemUnplotted(item))
            return;
        SetModified(true);
        TInstancePtr<CPelmCube> cube(new CPelmCube);
        cube->Load(com::QueryAs<IDispatch>(item).Get(), 48000, GetPositionScale(item), FALSE, 0);
        // The item's interface decides where it goes: positions to the measurement and equaliser
        // charts, corrections to the chart of their group. An item that is neither gets no plot.
        if (com::QueryAs<IRoomPosition>(item))
            AddPositionPlots(item, cube.get());
        else if (com::QueryAs<IRoomCorrection>(item))
            AddCorrectionPlots(item, cube.get());
    } catch (...) {
        ReportCurrentException();
    }
}

// Each series gets one plot in the raw chart and one in the equaliser chart, both on the same cube
// and in the same colour. A cube with 3 series thus adds 6 plots, and new data set on the cube
// reaches all of them.
void CDesignRoom::AddPositionPlots(IUnknown* item, CPelmCube* cube)
{
    const std::string fqName = CItemDispatch(item).GetFQName();
    for (int c = 0; c < cube->GetSeriesCount(); ++c) {
        const std::string label = fqName + "/" + GetItemLabel(item, c);
        const COLORREF colour = NextPlotColor();
        for (int slot : {kRawMeasurements, kEqualizer}) {
            CDesignChartData& chart = EnsureChart(slot);
            TInstancePtr<CPlot> plot(new CPlot);
            plot->ModifyPlotStyle(kItemPlotStyle, TRUE);
            plot->ModifyPlotStyle(kEditablePlotStyle, slot == kRawMeasurements);
            plot->SetTitle(label.c_str());
            // Plots start hidden, and OnAnalysed shows them once the worker has run.
            plot->Show(FALSE);
            cube->AttachToPlot(plot.get(), 2, c);
            plot->SetPenStyle(colour, 0, 1, 2);
            chart.AddPlot(plot.get());
        }
    }
    // This comes after the plots are added, because SendToProcess finds a position through its
    // plot and skips one that has none.
    if (!m_worker)
        SendToProcess();
    // A position added to a running worker goes at one of the device's rates.
    const float rate = room_rules::WorkerPositionRate(PositionRate(item));
    if (m_worker)
        m_worker->AddPosition(cube, rate);
}

// Looks for the group that holds the correction and uses the chart belonging to that group. A
// correction found in no group is not plotted.
void CDesignRoom::AddCorrectionPlots(IUnknown* item, CPelmCube* cube)
{
    if (!m_room)
        return;
    com::ComPtr<IRoomCorrectionGroups> groups;
    ThrowIfFailed(m_room->get_CorrectionGroups(groups.Put()));
    LONG count = 0;
    ThrowIfFailed(groups->get_Count(&count));
    int slot = -1;
    com::ComPtr<IRoomCorrectionGroup> found;
    for (LONG g = 1; g <= count && slot < 0; ++g) {
        com::ComPtr<IRoomCorrectionGroup> group;
        com::ComPtr<IRoomCorrections> corrections;
        ThrowIfFailed(groups->get_Item(g, group.Put()));
        ThrowIfFailed(group->get_Corrections(corrections.Put()));
        LONG inGroup = 0;
        ThrowIfFailed(corrections->get_Count(&inGroup));
        for (LONG c = 1; c <= inGroup; ++c) {
            com::ComPtr<IRoomCorrection> each;
            ThrowIfFailed(corrections->get_Item(c, each.Put()));
            if (each->IsSame(item, nullptr) == S_OK) {
                // Groups count from 1, so their charts follow the equaliser's slot: a correction
                // in the second group goes to kEqualizer + 2.
                slot = kEqualizer + static_cast<int>(g);
                found = group;
                break;
            }
        }
    }
    if (slot < 0)
        return;
    // Has to be asked before EnsureChart, which creates the chart; afterwards an old and a new
    // chart look the same and the tab could be added twice.
    const bool fresh = GetChart(slot) == nullptr;
    CDesignChartData& chart = EnsureChart(slot, com::QueryAs<IDispatch>(found.Get()).Get());
    if (fresh)
        AddTab(chart);
    const std::string name = CItemDispatch(item).GetFQName();
    for (int c = 0; c < cube->GetSeriesCount(); ++c) {
        TInstancePtr<CPlot> plot(new CPlot);
        plot->SetTitle(name.c_str());
        plot->ModifyPlotStyle(kItemPlotStyle | kEditablePlotStyle, TRUE);
        cube->AttachToPlot(plot.get(), 2, c);
        plot->SetPenStyle(NextPlotColor(), 0, 1, 2);
        chart.AddPlot(plot.get());
    }
}

void CDesignRoom::SetProcessLevel(int kind)
{
    // Slots below kFirstCorrectionSlot send command 1, the correction slots command 2.
    if (m_worker)
        m_worker->SetCommand(kind < kFirstCorrectionSlot ? 1 : 2);
}

void CDesignRoom::StartCalculation()
{
    StartRequest(kRoomCalculate);
}

void CDesignRoom::PresetEqualizer()
{
    StartRequest(kRoomPresetEq);
}

// Shared path of both requests. Nothing happens without a worker or while a progress dialog is
// open, so requests do not overlap.
void CDesignRoom::StartRequest(int command)
{
    if (!m_worker || CDesignRoomProgressDlg::Current())
        return;
    const CEqPlot* eq = GetEqPlot();
    // The worker is given the current number of points before the command that may start using it.
    m_worker->SetEqPointCount(eq ? eq->GetPointCount() : 0);
    m_worker->SetCommand(command);
    // The pointer is not kept here; OnWorkerError reaches the dialog through Current().
    auto* dialog = new CDesignRoomProgressDlg(m_worker.get());
    dialog->show();
}

bool CDesignRoom::IsProcessRunning() const
{
    return m_worker && m_worker->IsRunning();
}

bool CDesignRoom::IsResultPending() const
{
    return m_worker && m_worker->IsResultPending();
}

// Decides whether the calculate and preset commands are enabled. They stay disabled while a result
// is pending, even after the dialog has closed.
bool CDesignRoom::CanStartRequest() const
{
    return IsProcessRunning() && !IsResultPending() && !CDesignRoomProgressDlg::Current();
}

void CDesignRoom::CancelProcess()
{
    if (m_worker)
        m_worker->Cancel();
}

// Returns 1 when the removal was passed to a worker and 0 when there is none.
int CDesignRoom::RemoveFromProcess(CPelmCube* cube)
{
    if (!m_worker)
        return 0;
    m_worker->RemovePosition(cube);
    return 1;
}

// Brings the plots and then the equaliser in line with the model, and returns whether something
// changed. An exception counts as a change, since the plots may then be half updated.
bool CDesignRoom::LoadFromModel()
{
    const EventsSuspended suspended(*this);
    bool changed = false;
    try {
        changed = SyncPlots();
    } catch (...) {
        return true;
    }
    try {
        // LoadEqualiser stands first so that it runs even when the plots have changed; with the
        // operands swapped, the short circuit would skip it.
        changed = LoadEqualiser() || changed;
    } catch (...) {
        return true;
    }
    return changed;
}

// Rebuilds the equaliser curve from the room's stored table, but only when the two differ. Without
// a stored table the curve stays as it is.
bool CDesignRoom::LoadEqualiser()
{
    CEqPlot* eq = GetEqPlot();
    if (!eq)
        return false;
    bool changed = false;
    com::ComVariant stored;
    const bool hasStored =
        m_room && SUCCEEDED(m_room->get_EqualiserData(&stored)) && (V_VT(&stored) & VT_ARRAY) != 0;
    try {
        const std::vector<room_rules::EqPoint> points = GetEqPointList();
        if (!hasStored)
            return false;
        changed = room_rules::EqPlotDiffers(points, stored);
    } catch (...) {
        // When the comparison itself fails, the curve is treated as outdated and rebuilt.
        changed = true;
    }
    if (!changed)
        return false;
    // Deleting from the last point down keeps the remaining indices valid.
    for (int p = eq->GetPointCount() - 1; p >= 0; --p)
        eq->DeletePoint(p);
    com::ComVariant again;
    if (m_room && SUCCEEDED(m_room->get_EqualiserData(&again))) {
        const std::vector<room_rules::EqPoint> points = room_rules::ReadEqTable(again);
        if (!points.empty()) {
            for (const auto& p : points)
                eq->AddPoint(p.frequency, p.gain, p.q);
            eq->Recalc(nullptr);
            if (m_worker)
                m_worker->SetEqPointCount(eq->GetPointCount());
        }
    }
    if (m_worker) {
        CMklArray frequencies, gains, q;
        GetEqArrays(frequencies, gains, q);
        // The worker gets the values read back from the plot, so that it calculates with the
        // points on display.
        m_worker->SetEqParameters(frequencies, gains, q);
    }
    return true;
}

// Replaces the worker with a new one holding the positions that are plotted now. Returns false,
// with no worker left, when building or starting it fails; without a room or raw chart it returns
// earlier and leaves the old worker alone.
bool CDesignRoom::SendToProcess()
{
    if (!GetChart(kRawMeasurements) || !m_room)
        return false;
    StopWorker();
    try {
        CDesignRoomProcess* made = Workers() ? Workers()() : new CDesignRoomProcess();
        if (made == nullptr)
            return false;
        m_worker = made;
        CDesignRoomProcess& worker = *m_worker;
        // Level, point count, owner and positions are all set before the start, so the worker does
        // not begin with half its input.
        worker.SetLevel(GetLevel());
        const CEqPlot* eq = GetEqPlot();
        worker.SetEqPointCount(eq ? eq->GetPointCount() : 0);
        worker.SetOwner(GetTargetId());
        com::ComPtr<IRoomPositions> positions;
        ThrowIfFailed(m_room->get_Positions(positions.Put()));
        LONG count = 0;
        ThrowIfFailed(positions->get_Count(&count));
        for (LONG n = 1; n <= count; ++n) {
            com::ComPtr<IRoomPosition> position;
            ThrowIfFailed(positions->get_Item(n, position.Put()));
            int slot = 0, index = 0;
            // Positions without a plot are skipped, as the worker is given the cube behind the
            // plot.
            if (!FindItemPlot(position.Get(), slot, index, 0, 0))
                continue;
            float rate = 48000;
            ThrowIfFailed(position->get_SampleRate(&rate));
            worker.AddPosition(PelmCubeOf(GetChart(slot)->GetPlot(index)), rate);
        }
        if (Starter())
            Starter()(worker);
        else
            worker.Start(THREAD_PRIORITY_NORMAL);
        return true;
    } catch (...) {
        // Drops a worker that was only partly set up, so later calls do not take it for a usable
        // one.
        StopWorker();
        return false;
    }
}

float CDesignRoom::GetLevel() const
{
    float level = 1.0f;
    if (!m_room || FAILED(m_room->get_MeasSmooth(&level)))
        return 1.0f;
    return level;
}

void CDesignRoom::SetLevel(float level)
{
    if (!m_room)
        return;
    const EventsSuspended suspended(*this);
    float stored = 0;
    // An unchanged value is not written, and an unreadable one is left alone. The worker hears of
    // a new level only after the model has accepted it, so both hold the same value.
    if (FAILED(m_room->get_MeasSmooth(&stored)) || stored == level)
        return;
    if (FAILED(m_room->put_MeasSmooth(level)))
        return;
    if (IsProcessRunning())
        m_worker->SetLevel(level);
}

bool CDesignRoom::IsParametric() const
{
    const CEqPlot* eq = GetEqPlot();
    return eq && eq->TestStyleBits(kParametricStyle, TRUE);
}

void CDesignRoom::SetParametric(bool parametric)
{
    if (CEqPlot* eq = GetEqPlot())
        eq->ModifyPlotStyle(kParametricStyle, parametric ? TRUE : FALSE);
}

float CDesignRoom::GetPositionScale(IUnknown* item) const
{
    const auto position = com::QueryAs<IRoomPosition>(item);
    float scale = 1.0f;
    if (!m_room || !position || FAILED(position->get_Scale(&scale)))
        return 1.0f;
    return scale;
}

void CDesignRoom::SetPositionScale(float scale, IUnknown* item)
{
    const auto position = com::QueryAs<IRoomPosition>(item);
    if (!position)
        return;
    const EventsSuspended suspended(*this);
    float stored = 0;
    // Writes only a real change. OnAnalysed comes through here for the scales the worker reports,
    // so equal values cause no write.
    if (SUCCEEDED(position->get_Scale(&stored)) && stored != scale)
        position->put_Scale(scale);
}

std::vector<room_rules::EqPoint> CDesignRoom::GetEqPointList() const
{
    std::vector<room_rules::EqPoint> points;
    const CEqPlot* eq = GetEqPlot();
    if (!eq)
        return points;
    for (int p = 0; p < eq->GetPointCount(); ++p)
        if (const CEqPoint* point = eq->GetPoint(p))
            points.push_back({point->GetFrequency(), point->GetAlpha(), point->GetGain()});
    return points;
}

bool CDesignRoom::GetEqPoints(COleSafeArray& table) const
{
    try {
        return room_rules::MakeEqTable(GetEqPointList(), table);
    } catch (...) {
        return false;
    }
}

// Returns the table stored in the room, whereas GetEqPoints builds one from the curve on screen.
// Returns false when the room holds no array.
bool CDesignRoom::GetEqualiserData(COleSafeArray& table) const
{
    com::ComVariant stored;
    if (!m_room || FAILED(m_room->get_EqualiserData(&stored)) || !(V_VT(&stored) & VT_ARRAY))
        return false;
    table.Attach(stored);
    return true;
}

void CDesignRoom::GetEqArrays(CMklArray& frequencies, CMklArray& gains, CMklArray& q) const
{
    const std::vector<room_rules::EqPoint> points = GetEqPointList();
    // With no points the three arrays are left untouched, so a caller should pass in empty ones,
    // as LoadEqualiser does.
    if (points.empty())
        return;
    const int n = static_cast<int>(points.size());
    std::vector<double> f, g, a;
    for (const auto& p : points) {
        f.push_back(p.frequency);
        g.push_back(p.gain);
        a.push_back(p.q);
    }
    // One value per point in each array: 5 points give three arrays of 5 by 1.
    frequencies = CMklArray(n, 1, f.data(), nullptr);
    gains = CMklArray(n, 1, g.data(), nullptr);
    q = CMklArray(n, 1, a.data(), nullptr);
}

bool CDesignRoom::IsNotInRoom(IUnknown* item) const
{
    return room_rules::IsNotInRoom(m_room.Get(), item);
}

void CDesignRoom::OnAnalysed()
{
    if (!IsProcessRunning())
        return;
    // Updates and chart notifications are held back while many plots change. The catch below
    // swallows failures so that both are switched on again in every case.
    BeginUpdate(true);
    for (auto& chart : m_charts)
        if (chart)
            chart->DisableNotify();
    try {
        // Plots are shown once, at the first analysis; a plot the user hid later stays hidden.
        for (auto& chart : m_charts)
            if (chart)
                for (int p = 0; p < chart->GetPlotCount(); ++p) {
                    CPlot* plot = chart->GetPlot(p);
                    if (!plot->IsVisible() && !plot->TestStyleBits(kShownOnceStyle, TRUE)) {
                        plot->Show(TRUE);
                        plot->ModifyPlotStyle(kShownOnceStyle, TRUE);
                    }
                }
        // The equaliser chart's plots share these cubes.
        if (CDesignChartData* raw = GetChart(kRawMeasurements)) {
            const float rate = GetSampleRate();
            // Several plots can share one cube, one for each series, so finished cubes are
            // remembered and each is set only once.
            std::vector<CPelmCube*> done;
            for (int p = 0; p < raw->GetPlotCount(); ++p) {
                CPelmCube* cube = PelmCubeOf(raw->GetPlot(p));
                if (!cube || std::find(done.begin(), done.end(), cube) != done.end())
                    continue;
                done.push_back(cube);
                const CMklArray views =
                    room_rules::AnalysisToViews(m_worker->GetPositionAnalysis(cube));
                // A position without an analysis keeps the data it has.
                if (!views.IsEmpty())
                    cube->SetArrays(views, rate);
            }
        }
        m_worker->WritePositionScales([this](CPelmCube* cube, float scale) {
            if (cube && cube->GetItem())
                SetPositionScale(scale, cube->GetItem());
        });
        UpdateAverage();
    } catch (...) {
    }
    for (auto& chart : m_charts)
        if (chart)
            chart->EnableNotify();
    BeginUpdate(false);
    // Sent after the update has ended, so the views reload once with everything in place.
    SendToViews(HINT_DESIGN_RELOADED, this);
}

void CDesignRoom::UpdateAverage()
{
    if (!IsProcessRunning() || !m_room)
        return;
    try {
        CPlot* plot = GetAveragePlot();
        auto* cube =
            plot ? dynamic_cast<CMklCube*>(const_cast<CDataCube*>(plot->GetCube())) : nullptr;
        if (!cube)
            return;
        // The views are told both before and after the cube changes.
        SendToViews(HINT_PLOT_DATA, plot);
        const CMklArray average = m_worker->GetAverage();
        cube->SetMklArray(average);
        // The frequency range depends on the number of values and the sample rate, so it is worked
        // out anew for each average. An empty average counts as 0 values.
        const auto [low, high] =
            room_rules::AverageRange(average.IsEmpty() ? 0 : average.Size(1), GetSampleRate());
        cube->SetRange(0, low, high);
        SendToViews(HINT_PLOT_DATA, plot);
    } catch (...) {
    }
}

void CDesignRoom::OnWorkerError()
{
    // The progress dialog goes first, because the message box blocks until it is answered.
    if (CDesignRoomProgressDlg* dialog = CDesignRoomProgressDlg::Current())
        dialog->Destroy();
    if (IsProcessRunning())
        AfxMessageBox(m_worker->GetErrorText(), MB_OK);
}

void CDesignRoom::OnRequestResult()
{
    if (!m_worker || !m_room)
        return;
    const RoomRequestResult result = m_worker->TakeResult();
    // Command 0 means that there was no result to take.
    if (result.command == 0)
        return;
    try {
        // The correction first: when it cannot be stored, nothing of the request is.
        if (!result.correction.IsEmpty())
            StoreCorrection(result.correction);
        if (!result.equaliser.IsEmpty())
            StoreEqualiser(result.equaliser);
    } catch (...) {
        ReportCurrentException();
    }
}

// The table has one column per point, with frequency, alpha and gain in rows 1 to 3 counted from
// 1. A 3 by 5 table gives 5 points, and only the real parts are used.
void CDesignRoom::StoreEqualiser(const CMklArray& table)
{
    std::vector<room_rules::EqPoint> points;
    for (int c = 1; c <= table.Size(2); ++c)
        points.push_back({static_cast<float>(table.GetAt(1, c).re),
                          static_cast<float>(table.GetAt(2, c).re),
                          static_cast<float>(table.GetAt(3, c).re)});
    COleSafeArray stored;
    room_rules::MakeEqTable(points, stored);
    {
        // The inner scope ends the suspension before the curve is reloaded from what was just
        // stored.
        const EventsSuspended suspended(*this);
        ThrowIfFailed(m_room->put_EqualiserData(stored));
    }
    SetModified(true);
    LoadEqualiser();
    SendToViews(HINT_DESIGN_RELOADED, this);
}

void CDesignRoom::StoreCorrection(const CMklArray& filter)
{
    com::ComPtr<IRoomCorrectionGroups> groups;
    ThrowIfFailed(m_room->get_CorrectionGroups(groups.Put()));
    // Every calculation is a set of its own, so that designs can be compared side by side.
    std::string setName, filterName;
    MakeUniqueItemName(groups.Get(), &setName, 0);
    com::ComPtr<IRoomCorrectionGroup> group;
    com::ComPtr<IRoomCorrections> corrections;
    com::ComPtr<IRoomCorrection> correction;
    {
        const EventsSuspended suspended(*this);
        // If this call fails there is no set to take back, so it stands outside the inner try.
        ThrowIfFailed(groups->Add(com::ComBstr(com::Utf16FromUtf8(setName)), group.Put()));
        // A set without its filter is no correction: a failure takes the set out again, so
        // that the room is as it was, and is then reported.
        try {
            ThrowIfFailed(group->get_Corrections(corrections.Put()));
            MakeUniqueItemName(corrections.Get(), &filterName, 0);
            ThrowIfFailed(
                corrections->Add(com::ComBstr(com::Utf16FromUtf8(filterName)), correction.Put()));
            CMklArray data = filter;
            COleSafeArray array;
            MklToSafeArray(data, array);
            ThrowIfFailed(Writer() ? Writer()(*correction.Get(), array)
                                   : correction->put_Data(array));
        } catch (...) {
            // The first failure is held before the clean-up, so that it is the one OnRequestResult
            // reports.
            const std::exception_ptr failure = std::current_exception();
            // The references into the set are released before the set is removed.
            correction = nullptr;
            corrections = nullptr;
            RemoveGroup(groups.Get(), group.Get());
            std::rethrow_exception(failure);
        }
    }
    SetModified(true);
    // Runs after events are back on, and lets the new set appear in the design.
    Refresh();
}

// Counts only the refreshes caused by model events; direct calls of Refresh are not included.
void CDesignRoom::RefreshFromEvent()
{
    ++m_nRefreshes;
    Refresh();
}

void CDesignRoom::OnCollectionChanged(IUnknown* root, IUnknown* collection, LONG)
{
    // Changes under another root, or without a room, are none of this design's business.
    if (!IsOwnRoot(root) || !m_room)
        return;
    try {
        if (room_rules::CollectionConcernsRoom(m_room.Get(), collection))
            RefreshFromEvent();
    } catch (...) {
    }
}

void CDesignRoom::OnItemChanged(IUnknown* root, IUnknown* item, LONG)
{
    if (!IsOwnRoot(root) || !m_room)
        return;
    try {
        switch (room_rules::ClassifyItemEvent(m_room.Get(), item)) {
        case room_rules::ItemEvent::room:
            // The frame counts are updated only when the design has both a project and a frame.
            if (CProjectDoc* project = GetProjectDoc(); project && GetDesignFrame())
                project->UpdateFrameCounts();
            RefreshFromEvent();
            break;
        case room_rules::ItemEvent::member:
            RefreshFromEvent();
            break;
        case room_rules::ItemEvent::measurement:
            // A position's measurements are written one after the other: the position is read
            // once all of them are there, not half-measured.
            if (!m_bRefreshQueued) {
                m_bRefreshQueued = true;
                QTimer::singleShot(0, m_pDeferred.get(), [this] {
                    // Cleared before the refresh, so that a measurement arriving during it can
                    // queue another one. Qt drops the queued call if m_pDeferred is destroyed
                    // first.
                    m_bRefreshQueued = false;
                    RefreshFromEvent();
                });
            }
            break;
        case room_rules::ItemEvent::ignored:
            break;
        }
    } catch (...) {
    }
}

std::unique_ptr<ISubDocument> CDesignRoomFactory::Create(IUnknown* item)
{
    // A null result means that the item is not a room equaliser.
    if (!com::QueryAs<IRoomEQ>(item))
        return nullptr;
    auto document = std::make_unique<CDesignRoom>(item);
    // The project is set before the plots are built and loaded, because EventsSuspended takes it
    // from the design.
    if (m_projectOf)
        document->SetProject(m_projectOf(item));
    if (document->CreatePlots(kRoomMode))
        document->Refresh();
    return document;
}
