/*
 * Ties a box configuration to its charts, its window and its background worker. The model holds
 * the configuration; this document loads two response cubes per profile from it, turns them into
 * plots on three charts and tells the views by hints. A change goes to the model first, then
 * RebuildCubes reloads the cubes and RefreshPlots draws from them. Finished worker jobs come back
 * as commands and end in the same two calls. Colours and line styles are kept in members, because
 * the response plots are thrown away at each redraw.
 */
#include "device/BoxCfgSubDoc.h"

#include "device/BoxCfgBankName.h"
#include "widgets/WaitCursorHook.h"
#include "mfc/Archive.h"
#include "pelmo/TypeLibEnums.h"
#include "shell/BoxMode.h"
#include "shell/ComError.h"
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"
#include "shell/SmallHelpers.h"
#include "shell/WorkerNotify.h"
#include "tesk/EqPlot.h"
#include "workspace/DragBlock.h"
#include "workspace/WorkspaceDoc.h"

#include "com/Bstr.h"

#include <algorithm>

#include <cmath>

namespace {

using namespace boxcfg_commands;

constexpr const char* kChartTitles[CBoxCfgSubDoc::kCharts] = {"Equalizer", "Filters", "Result"};

} // namespace

CBoxCfgSubDoc::CBoxCfgSubDoc(const BoxCfgDocServices& services)
    : m_services(services), m_model(*services.host)
{
    for (int i = 0; i < kCharts; ++i) {
        m_charts[static_cast<std::size_t>(i)] = std::make_unique<CBoxCfgChartData>();
        m_charts[static_cast<std::size_t>(i)]->SetTitle(kChartTitles[i]);
    }
    m_charts[kEqualizer]->SetFrequencyOnly(true);
    const CColors& palette = m_charts[kEqualizer]->GetPalette();
    int cycle = 0;
    // One running index deals colours over both rows of the table. The equalizer curve has its own
    // index in m_nEqColourIndex, which Serialize stores.
    for (auto& row : m_colours)
        for (COLORREF& colour : row)
            GetNextPlotColor(&cycle, palette, &colour);
    GetNextPlotColor(&m_nEqColourIndex, palette, &m_eqColour);
    // The charts' ranges: the audio band over the frequency, the levels from the data.
    CChartAxisState& axes = AxisState();
    const float limits[4][2] = {{20, 20000}, {-30, 15}, {-2, 40}, {-1, 1}};
    // The table is copied as a flat run of eight floats, so the axis state must hold its limits as
    // four pairs of minimum and maximum; the first axis gets 20 to 20000.
    std::copy(&limits[0][0], &limits[0][0] + 8, &axes.m_fLimits[0][0]);
    axes.m_bAuto[1] = 1;
    axes.m_bAuto[3] = 1;
    RegisterCommands();
    // Registered last, when the charts and the command handlers exist. EnsureWorker passes this
    // number to the worker as its owner.
    m_nTarget = GetCommandTargetMap().AddCommandTarget(this);
}

CBoxCfgSubDoc::~CBoxCfgSubDoc()
{
    // The teardown order matters. The command target goes first, so no late command reaches a
    // half-destroyed document. The progress dialog goes before the worker it was opened on, the
    // worker is stopped before it is let go, and the window goes before the charts it shows.
    GetCommandTargetMap().RemoveCommandTarget(m_nTarget);
    m_progress.reset();
    if (m_worker) {
        m_worker->Stop(TRUE);
        m_worker = nullptr;
    }
    DeleteFrame();
    for (auto& chart : m_charts)
        chart->Destroy();
}

CBoxCfgFrame* CBoxCfgSubDoc::Frame() const
{
    IBoxCfgWindow* window = FrameWindow();
    return window ? window->Frame() : nullptr;
}

// Finds the project document that holds this configuration. A real-time configuration has none,
// and null also comes back without a workspace or a root, so callers must expect it.
CProjectDoc* CBoxCfgSubDoc::Owner() const
{
    IBoxCfg* config = m_model.GetBoxCfg();
    CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    if (!config || !workspace || m_model.IsRealTime())
        return nullptr;
    com::ComPtr<_Root> root;
    if (FAILED(config->get_RootBase(root.Put())) || !root)
        return nullptr;
    return workspace->FindProjectDoc(root);
}

void CBoxCfgSubDoc::RegisterCommands()
{
    for (UINT id = ID_BYPASS; id <= ID_PROFILE3; ++id) {
        // The distance from ID_BYPASS is the profile number, so the bypass is profile 0 and the
        // identifiers up to ID_PROFILE3 must stay consecutive. The handlers capture the number by
        // value because the loop moves on.
        const int profile = static_cast<int>(id - ID_BYPASS);
        OnCommand(id, [this, profile] { SetCurrentProfile(profile, false); });
        OnUpdate(id, [this, profile](CommandUpdate& update) {
            update.SetCheck(m_model.IsProfileChecked(profile));
            update.Enable(m_model.IsProfileEnabled(profile, m_model.Host().IsFilteringOn()));
        });
    }
    OnCommand(ID_REFRESH_FILTERS, [this] { OnRefreshFilters(); });
    OnUpdate(ID_REFRESH_FILTERS, [this](CommandUpdate& update) {
        update.Enable(m_model.CanRefreshFilters(IsWorkerBusy()));
    });
    OnCommand(ID_SAVE_ALL, [this] { OnSaveAllToDevice(); });
    OnUpdate(ID_SAVE_ALL,
             [this](CommandUpdate& update) { update.Enable(m_model.CanSaveAll(IsWorkerBusy())); });
    OnCommand(ID_READ_EQ, [this] { OnReadEQFromDevice(); });
    OnUpdate(ID_READ_EQ, [this](CommandUpdate& update) { update.Enable(m_model.CanReadEQ()); });
    OnCommand(ID_ZEF_FILTERS, [this] { OnZefFilters(); });
    OnUpdate(ID_ZEF_FILTERS, [this](CommandUpdate& update) {
        update.Enable(m_model.CanZefFilters(IsWorkerBusy()));
    });
    OnCommand(ID_EXPORT, [this] { OnExport(); });
    OnCommand(ID_BOXCFG_RESULTS, [this] { OnReadDone(); });
    OnUpdate(ID_BOXCFG_RESULTS,
             [this](CommandUpdate& update) { update.Enable(m_worker && m_worker->IsRunning()); });
    OnCommand(ID_BOXCFG_FAILED, [this] { OnWorkerError(); });
}

void CBoxCfgSubDoc::SetBoxCfg(IBoxCfg* config, bool refresh)
{
    RunReportingErrors([&] {
        if (!m_model.SetBoxCfg(config))
            return;
        for (int chart : {kFilters, kResult}) {
            CBoxCfgChartData& data = ChartData(chart);
            // Views hear nothing while the chart is emptied, so they do not redraw in the middle
            // of it.
            data.DisableNotify();
            data.Destroy();
            data.EnableNotify();
        }
        // No profile has the number -1, so ShowsCubes fails and the next RefreshPlots draws even
        // without force.
        m_nShownProfile = -1;
        if (config && refresh) {
            RebuildCubes();
            RefreshPlots(GetCurrentProfile(), true);
        }
    });
}

void CBoxCfgSubDoc::ConnectBankName(CBoxCfgBankName& names)
{
    // The callback captures this document, so the name object must not call it after the document
    // is gone.
    names.m_onApplied = [this] {
        if (IBoxCfgWindow* frame = FrameWindow()) {
            frame->UpdateProfileButtons();
            frame->UpdateTitle();
        }
    };
}

void CBoxCfgSubDoc::SetCurrentProfile(int profile, bool quiet)
{
    (void)quiet; // the device follows the control panel's profile; a project's never asks it
    if (!m_model.SetCurrentProfile(profile))
        return;
    Notify(HINT_PROFILE_BUTTONS);
    Notify(HINT_PROFILE_CHANGED);
    // Plots are drawn here just for an existing frame. No force is needed, since the shown profile
    // differs after a switch.
    if (GetFrame())
        RefreshPlots(profile, false);
}

// With a configuration, loads the cubes of all profiles anew. Without one, clears the charts
// before the cubes, because the plots draw from them.
void CBoxCfgSubDoc::RebuildCubes()
{
    if (m_model.GetBoxCfg()) {
        for (int p = 0; p < CBoxCfgDocModel::kProfiles; ++p)
            LoadProfileCubes(p);
        return;
    }
    for (int chart : {kFilters, kResult})
        ChartData(chart).Destroy();
    for (auto& row : m_cubes)
        for (auto& cube : row)
            cube = nullptr;
    m_nShownProfile = -1;
}

void CBoxCfgSubDoc::LoadProfileCubes(int profile)
{
    SetWorkspaceModified();
    for (int which = 0; which < 2; ++which) {
        // Each cube has its own error scope: if the first fails, the second is still loaded, and
        // the failed one keeps its previous cube.
        RunReportingErrors([&] {
            com::ComPtr<IBoxCfgBank> bank = m_model.GetBank(profile);
            if (!bank)
                return;
            LONG rate = 48000;
            ThrowIfFailed(bank->get_SampleRate(&rate));
            double level = 1.0;
            // Only the second cube is scaled by a level taken from the profile's data; without
            // that data the level stays 1.0.
            if (which == 1) {
                BoxCfgMatrix data;
                if (m_model.GetProfileData(profile, 1, data))
                    level = CBoxCfgDocModel::CubeLevel(data);
            }
            TInstancePtr<CPelmCube> cube(new CPelmCube);
            cube->Load(bank.Get(), static_cast<float>(rate), level, TRUE, which);
            // Stored after Load has succeeded, so the table does not receive a half-loaded cube.
            m_cubes[static_cast<std::size_t>(which)][static_cast<std::size_t>(profile)] = cube;
        });
    }
}

// Compares cube objects, not their contents. This is enough because LoadProfileCubes makes a new
// object for each load.
bool CBoxCfgSubDoc::ShowsCubes(int profile) const
{
    return m_nShownProfile == profile && m_shownCubes[0] == GetCube(0, profile) &&
           m_shownCubes[1] == GetCube(1, profile);
}

// Looks at the first plot alone, so the EQ curve has to stay at index 0. RefreshPlots sees to this
// by removing the response plots before it adds a missing curve.
CEqPlot* CBoxCfgSubDoc::GetEQPlot() const
{
    CBoxCfgChartData& eq = *m_charts[kEqualizer];
    return eq.GetPlotCount() > 0 ? dynamic_cast<CEqPlot*>(eq.GetPlot(0)) : nullptr;
}

// Redraws all three charts for a profile from cubes already loaded; it does not load any. Without
// force it returns early when the same profile and cubes are on show.
void CBoxCfgSubDoc::RefreshPlots(int profile, bool force)
{
    if (!force && ShowsCubes(profile))
        return;
    SetWorkspaceModified();
    for (auto& chart : m_charts)
        chart->DisableNotify();
    RunReportingErrors([&] {
        const int mode = m_model.GetMode(profile);
        for (int chart : {kFilters, kResult})
            ChartData(chart).Destroy();
        // The Equalizer chart keeps its EQ plot; its response plots are made anew below.
        CBoxCfgChartData& eq = ChartData(kEqualizer);
        // Runs backwards, because removing a plot moves the later ones down. The reference is
        // released here after the chart has let go of the plot.
        for (int i = eq.GetPlotCount() - 1; i >= 0; --i)
            if (CPlot* plot = eq.GetPlot(i); !dynamic_cast<CEqPlot*>(plot)) {
                eq.RemovePlot(plot);
                plot->Release();
            }
        if (!GetEQPlot()) {
            auto* plot = new CEqPlot;
            plot->SetPenStyle(m_eqColour, m_nEqLineStyle, 1, 2);
            plot->ModifyPlotStyle(kPlotStyleEditable, TRUE);
            // The EQ curve can be edited in every configuration but selected just in a real-time
            // one.
            plot->ModifyPlotStyle(PlotStyle::selectable, m_model.IsRealTime());
            CString title;
            eq.GetTitle(title);
            plot->SetTitle(title.GetString());
            eq.AddPlot(plot);
        }
        BoxCfgMatrix points;
        m_model.GetEqualiserArray(profile, points);
        LoadEQPlot(points);

        for (int chart = 0; chart < kCharts; ++chart) {
            // The Filters chart draws cube 0, while the Equalizer and Result charts both draw cube
            // 1. A negative mode gives no response plots.
            CPelmCube* cube = GetCube(chart == kFilters ? 0 : 1, profile);
            if (!cube || mode < 0)
                continue;
            const CMklArray array = cube->GetArray();
            for (int h = 0; h < CBoxCfgDocModel::kOutputs; ++h) {
                // An output's column in the cube depends on the mode, so the number has to be
                // translated before the array is read.
                const int slot = OutputToSlot(mode, h);
                bool zero = true;
                // Rows and columns of the array count from 1, hence slot + 1. An output gets no
                // plot if the real part of its column is zero throughout, or if its slot lies
                // beyond the last column.
                for (int r = 1; r <= array.Size(1) && zero && slot < array.Size(2); ++r)
                    zero = array.GetAt(r, slot + 1).re == 0;
                if (zero)
                    continue;
                CBoxCfgChartData& data = ChartData(chart);
                auto* plot = new CTavoPlot;
                plot->ModifyPlotStyle(kPlotStyleResponse, TRUE);
                plot->ModifyPlotStyle(PlotStyle::selectable, chart != kEqualizer);
                std::string name = m_model.GetPlotTitle(profile, h);
                if (chart != kFilters)
                    name += "/Calibrated";
                plot->SetTitle(name.c_str());
                cube->AttachToPlot(plot, data.GetCubeViewType(data.GetViewType()), slot);
                // Row 0 of the style tables belongs to the Filters chart and row 1 to the other
                // two, so an output looks the same on both.
                const std::size_t row = chart == kFilters ? 0 : 1;
                plot->SetPenStyle(m_colours[row][static_cast<std::size_t>(h)],
                                  m_lineStyles[row][static_cast<std::size_t>(h)], 1, 2);
                data.AddPlot(plot);
            }
        }
        // Recorded once the charts are filled, for ShowsCubes to compare on the next call.
        m_nShownProfile = profile;
        m_shownCubes = {GetCube(0, profile), GetCube(1, profile)};
    });
    // Stands outside the guarded block, so the notifications come back on even after a reported
    // error. The views then get one hint per chart in place of one per plot.
    for (auto& chart : m_charts)
        chart->EnableNotify();
    AnnounceCharts();
}

void CBoxCfgSubDoc::AnnounceCharts()
{
    for (auto& chart : m_charts)
        Notify(HINT_CHART_PLOTS, chart.get());
}

// Copies colours and line styles from the plots back into the members that RefreshPlots draws
// from. The mode must be the one the plots were drawn with, or the styles land on the wrong
// outputs.
void CBoxCfgSubDoc::SavePlotStyles(int mode)
{
    if (CPlot* first =
            ChartData(kEqualizer).GetPlotCount() ? ChartData(kEqualizer).GetPlot(0) : nullptr) {
        m_eqColour = first->GetColor();
        m_nEqLineStyle = first->GetLineStyle();
    }
    for (int chart = 0; chart < kCharts; ++chart) {
        CBoxCfgChartData& data = ChartData(chart);
        for (int i = 0; i < data.GetPlotCount(); ++i) {
            CPlot* plot = data.GetPlot(i);
            const auto* cube = dynamic_cast<const CPelmCube*>(plot->GetCube());
            // Plots without such a cube, like the EQ curve, are passed over; the curve's style was
            // taken above.
            if (!cube)
                continue;
            // The arithmetic below relies on seven series per cube, so another count ends the
            // whole save.
            if (cube->GetSeriesCount() != 7)
                return;
            const int c = plot->GetCubeFace() % 7;
            // The remainder gives the slot: face 9 is slot 2. Slots 0 to 5 are translated back to
            // outputs by mode, while slot 6 keeps its number. A slot without an output gives a
            // negative number and is skipped.
            const int h = c < 6 ? SlotToOutput(mode, c) : 6;
            if (h < 0 || h > 6)
                continue;
            // The Equalizer and Result charts share row 1, so the one visited later decides the
            // stored style.
            const std::size_t row = chart == kFilters ? 0 : 1;
            m_colours[row][static_cast<std::size_t>(h)] = plot->GetColor();
            m_lineStyles[row][static_cast<std::size_t>(h)] = plot->GetLineStyle();
        }
    }
}

// Replaces the points of the EQ curve. The matrix has one column per point, with the frequency in
// row 0, alpha in row 1 and the gain in row 2; AddPoint wants the gain before alpha, hence the
// swapped rows. A matrix of another shape clears the curve and returns false.
bool CBoxCfgSubDoc::LoadEQPlot(const BoxCfgMatrix& points)
{
    CEqPlot* plot = GetEQPlot();
    if (!plot)
        return false;
    CBoxCfgChartData& eq = ChartData(kEqualizer);
    eq.DisableNotify();
    for (int i = plot->GetPointCount() - 1; i >= 0; --i)
        plot->DeletePoint(i);
    bool loaded = false;
    if (points.rows == 3 && points.columns > 0) {
        for (int c = 0; c < points.columns; ++c)
            plot->AddPoint(static_cast<float>(points.At(0, c)), static_cast<float>(points.At(2, c)),
                           static_cast<float>(points.At(1, c)));
        loaded = true;
    }
    eq.EnableNotify();
    Notify(HINT_EQ_POINTS);
    return loaded;
}

// Fills the matrix in the row order that LoadEQPlot reads. With no curve or no points it returns
// false and leaves the caller's matrix as it was.
bool CBoxCfgSubDoc::SaveEQPlot(BoxCfgMatrix& points) const
{
    CEqPlot* plot = GetEQPlot();
    if (!plot || plot->GetPointCount() == 0)
        return false;
    points = BoxCfgMatrix::Zeros(3, plot->GetPointCount());
    for (int i = 0; i < plot->GetPointCount(); ++i) {
        const CEqPoint* point = plot->GetPoint(i);
        points.At(0, i) = point->GetFrequency();
        points.At(1, i) = point->GetAlpha();
        points.At(2, i) = point->GetGain();
    }
    return true;
}

void CBoxCfgSubDoc::OnModeChange(int mode)
{
    RunReportingErrors([&] {
        // Has to come before ChangeMode, since the plots on show still follow the old mode's
        // slots.
        SavePlotStyles(m_model.GetMode());
        const CBoxCfgDocModel::ModeChange change = m_model.ChangeMode(mode);
        if (change == CBoxCfgDocModel::ModeChange::cancelled) {
            // The mode was not changed after all, so the toolbar has to go back to the one still
            // in force.
            if (IBoxCfgWindow* frame = FrameWindow())
                frame->ResetToolbar();
            return;
        }
        if (change == CBoxCfgDocModel::ModeChange::unchanged)
            return;
        RebuildCubes();
        RefreshPlots(GetCurrentProfile(), true);
        if (IBoxCfgWindow* frame = FrameWindow())
            frame->UpdateProfileButtons();
    });
}

void CBoxCfgSubDoc::OnSampleRateChange(int item)
{
    RunReportingErrors([&] {
        m_model.ChangeSampleRate(item);
        for (auto& chart : m_charts)
            Notify(HINT_CHART_PLOTS, chart.get());
    });
}

bool CBoxCfgSubDoc::IsWorkerBusy() const
{
    return m_worker && m_worker->IsBusy();
}

// Creates the worker on first use and keeps it for later jobs. Any open progress dialog is closed
// first, and the owner is set again on each call.
CBoxCfgProcess& CBoxCfgSubDoc::EnsureWorker()
{
    CloseProgress();
    if (!m_worker)
        m_worker = new CBoxCfgProcess(m_services.link, m_services.workerHost, m_services.clock,
                                      m_services.calls);
    m_worker->SetOwner(m_nTarget);
    return *m_worker;
}

void CBoxCfgSubDoc::CloseProgress()
{
    // A dialog that goes cancels its worker's job: it must go before the next job is set.
    m_progress.reset();
}

// Replaces any dialog still open. Without a frame factory there is no dialog, and m_progress stays
// empty.
void CBoxCfgSubDoc::OpenProgress()
{
    CloseProgress();
    if (IBoxCfgFrameFactory* factory = GetBoxCfgFrameFactory())
        m_progress = factory->OpenProgress(*this, m_worker.get());
}

void CBoxCfgSubDoc::StartWriteJob()
{
    if (!m_model.GetBoxCfg())
        return;
    CBoxCfgProcess& worker = EnsureWorker();
    // No job is set unless the worker could load from the model.
    if (!worker.LoadFromModel(this))
        return;
    worker.SetJob(CBoxCfgProcess::kJobWrite);
    OpenProgress();
}

void CBoxCfgSubDoc::StartRefreshJob(bool progress)
{
    if (!m_model.GetBoxCfg())
        return;
    CBoxCfgProcess& worker = EnsureWorker();
    // A real-time configuration is refreshed by a read job, which needs nothing loaded from the
    // model. Any other is loaded from the model first and runs as an export job.
    if (m_model.IsRealTime()) {
        worker.SetJob(CBoxCfgProcess::kJobRead);
        if (progress)
            OpenProgress();
    } else {
        if (!worker.LoadFromModel(this))
            return;
        worker.SetJob(CBoxCfgProcess::kJobExport);
    }
    // The job must be set by now, as the thread starts here.
    worker.StartThread();
}

void CBoxCfgSubDoc::OnRefreshFilters()
{
    RunReportingErrors([&] {
        // The finished job redraws the plots from the stored styles, so changes made on the plots
        // are saved beforehand.
        SavePlotStyles(m_model.GetMode());
        StartRefreshJob(true);
    });
}

void CBoxCfgSubDoc::OnSaveAllToDevice()
{
    RunReportingErrors([&] {
        if (m_model.ConfirmSaveAll())
            StartWriteJob();
    });
}

void CBoxCfgSubDoc::OnExport()
{
    RunReportingErrors([&] {
        if (!m_model.GetBoxCfg() || !m_services.exportFileName)
            return;
        const std::string path = m_services.exportFileName();
        // An empty path ends the export before a worker is created or an open progress dialog is
        // closed.
        if (path.empty())
            return;
        CBoxCfgProcess& worker = EnsureWorker();
        worker.SetExportFileName(path);
        if (!worker.LoadFromModel(this))
            return;
        worker.SetJob(CBoxCfgProcess::kJobExport);
        OpenProgress();
    });
}

void CBoxCfgSubDoc::OnReadDone()
{
    if (m_worker) {
        RunReportingErrors([&] {
            CWaitCursorScope wait;
            // The results go into the configuration first, because RebuildCubes loads from it.
            m_worker->WriteBackResults(m_model.GetBoxCfg());
            RebuildCubes();
            RefreshPlots(GetCurrentProfile(), true);
        });
    }
    // Set in either case, with or without a worker.
    m_bReadDone = true;
}

void CBoxCfgSubDoc::OnWorkerError()
{
    if (m_worker)
        AfxMessageBox(m_worker->GetErrorText(), MB_OK);
}

void CBoxCfgSubDoc::OnReadEQFromDevice()
{
    RunReportingErrors([&] {
        CWaitCursorScope wait;
        BoxCfgMatrix current;
        if (!m_model.ReadEQFromDevice(&current))
            return;
        LoadEQPlot(current);
        Notify(HINT_EQ_POINTS);
        Notify(HINT_EQ_READ);
    });
}

void CBoxCfgSubDoc::SetFWTarget(float target)
{
    RunReportingErrors([&] { m_model.SetFWTarget(target); });
}

void CBoxCfgSubDoc::SetWorkspaceModified()
{
    // A real-time configuration has no owner, so its changes mark no project as modified.
    if (CProjectDoc* owner = Owner())
        owner->SetModifiedFlag(true);
}

void CBoxCfgSubDoc::Notify(int hint, void* object)
{
    UpdateAllViews(hint, object);
}

void CBoxCfgSubDoc::UpdateAllViews(int hint, void* object)
{
    // A null sender excludes no view from the update, so the one that caused the change hears of
    // it too.
    CDocument::UpdateAllViews(nullptr, static_cast<std::uintptr_t>(hint), object);
}

bool CBoxCfgSubDoc::CreateFrame(bool /*show*/)
{
    // A frame that already exists counts as success and is not built again.
    return Frame() != nullptr || CreateFrame();
}

void CBoxCfgSubDoc::ActivateFrame()
{
    if (IBoxCfgWindow* frame = FrameWindow())
        frame->Activate();
}

bool CBoxCfgSubDoc::CreateFrame()
{
    CWaitCursorScope wait;
    QWidget* area = m_services.mdiArea ? m_services.mdiArea() : nullptr;
    IBoxCfgFrameFactory* factory = GetBoxCfgFrameFactory();
    if (!area || !factory)
        return false;
    // A layout from an archive or a saved window state goes before the default one.
    SPLITTER_LAYOUT layout = m_loadedLayout;
    if (!layout.bValid)
        GetSplitterLayout(&layout);
    if (!factory->CreateFrame(*this, area, layout))
        return false;
    // Used up by this frame, so a later one starts from the default. A failed creation returns
    // earlier and keeps the layout for the next try.
    m_loadedLayout = SPLITTER_LAYOUT{};
    SetWorkspaceModified();
    return true;
}

// Detaches the window and lets the base class finish the closing, whereas DeleteFrame destroys the
// window on the spot.
void CBoxCfgSubDoc::CloseFrame()
{
    SetWorkspaceModified();
    if (IBoxCfgWindow* frame = FrameWindow())
        frame->Detach();
    m_pWindow = nullptr;
    CSubDocObject::CloseFrame();
}

void CBoxCfgSubDoc::DeleteFrame()
{
    IBoxCfgWindow* frame = FrameWindow();
    if (!frame)
        return;
    // Its charts show this document's data: the window goes now, not at the next event pass.
    frame->Destroy();
    m_pWindow = nullptr;
    SetFrame(nullptr);
}

// Gives an all-zero GUID when there is no configuration or its ID can't be read.
GUID CBoxCfgSubDoc::ItemId() const
{
    com::ComBstr id;
    if (!m_model.GetBoxCfg() || FAILED(m_model.GetBoxCfg()->get_ID(id.Put())))
        return GUID{};
    return BlockIdFromText(id.Get());
}

QWidget* CBoxCfgSubDoc::Window() const
{
    IBoxCfgWindow* window = FrameWindow();
    return window ? window->ViewWidget() : nullptr;
}

void CBoxCfgSubDoc::Serialize(CArchive& archive)
{
    ConfigViewState state;
    if (archive.IsStoring()) {
        // Styles may have been changed on the plots themselves, so they are collected before being
        // written.
        SavePlotStyles(m_model.GetMode());
        state.eqColourCycleIndex = m_nEqColourIndex;
        state.eqColour = static_cast<LONG>(m_eqColour);
        state.eqLineStyle = m_nEqLineStyle;
        state.currentProfile = GetCurrentProfile();
        for (std::size_t r = 0; r < 2; ++r)
            for (std::size_t c = 0; c < 7; ++c) {
                state.plotColours[r][c] = static_cast<LONG>(m_colours[r][c]);
                state.plotLineStyles[r][c] = m_lineStyles[r][c];
            }
        SPLITTER_LAYOUT layout;
        // An open window supplies its present splitter layout; without one the default is stored.
        if (IBoxCfgWindow* frame = FrameWindow())
            frame->ReadSplitterLayout(&layout);
        else
            GetSplitterLayout(&layout);
        state.layout = {layout.bValid, {layout.nCur0, layout.nCur1}, {layout.nMin0, layout.nMin1}};
        SerializeConfigViewState(archive, state);
        return;
    }
    SerializeConfigViewState(archive, state);
    m_nEqColourIndex = state.eqColourCycleIndex;
    m_eqColour = static_cast<COLORREF>(state.eqColour);
    m_nEqLineStyle = state.eqLineStyle;
    for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t c = 0; c < 7; ++c) {
            m_colours[r][c] = static_cast<COLORREF>(state.plotColours[r][c]);
            m_lineStyles[r][c] = state.plotLineStyles[r][c];
        }
    // Kept until CreateFrame builds the window.
    m_loadedLayout = {state.layout.valid, state.layout.rowHeight[0], state.layout.rowHeight[1],
                      state.layout.rowMinimum[0], state.layout.rowMinimum[1]};
    // Goes straight to the model, without the hints of SetCurrentProfile; the forced redraw below
    // follows in any case, after the styles have been restored.
    m_model.SetCurrentProfile(state.currentProfile);
    RebuildCubes();
    RefreshPlots(GetCurrentProfile(), true);
}

void CBoxCfgSubDoc::Close()
{
    DeleteFrame();
}

ViewStateWindow CBoxCfgSubDoc::WindowState() const
{
    IBoxCfgWindow* frame = FrameWindow();
    return frame ? frame->ViewState() : ViewStateWindow{};
}

bool CBoxCfgSubDoc::RestoreWindow(const ViewStateWindow& window)
{
    // Stored ahead of CreateFrame, which picks it up. An invalid layout does not replace one
    // loaded earlier.
    if (window.layout.valid)
        m_loadedLayout = {window.layout.valid, window.layout.rowHeight[0],
                          window.layout.rowHeight[1], window.layout.rowMinimum[0],
                          window.layout.rowMinimum[1]};
    if (!CreateFrame())
        return false;
    FrameWindow()->RestoreViewState(window);
    return true;
}

void CBoxCfgSubDoc::SyncProfiles()
{
    m_model.SyncProfiles();
}

// A position without an output is skipped silently. A failed write is thrown to the caller and not
// reported here, and no hint is sent then.
void CBoxCfgSubDoc::AssignSpeaker(int profile, int position, ISpeakerEQ* speaker)
{
    if (const com::ComPtr<IBoxCfgSpkr> output = m_model.GetSpeaker(profile, position)) {
        ThrowIfFailed(output->put_Speaker(speaker));
        Notify(HINT_PROFILE_CHANGED);
    }
}

void CBoxCfgSubDoc::AssignCorrection(int profile, int position, ICorrection* correction)
{
    if (const com::ComPtr<IBoxCfgSpkr> output = m_model.GetSpeaker(profile, position)) {
        ThrowIfFailed(output->put_Correction(correction));
        Notify(HINT_PROFILE_CHANGED);
    }
}

void CBoxCfgSubDoc::OnEqualiserStored(int profile)
{
    // The chart shows just the current profile; another profile's points are read when
    // RefreshPlots next draws it.
    if (profile != GetCurrentProfile())
        return;
    BoxCfgMatrix points;
    m_model.GetEqualiserArray(profile, points);
    LoadEQPlot(points);
}

void CBoxCfgSubDoc::OnZefFilters()
{
    IBoxCfgFrameFactory* factory = GetBoxCfgFrameFactory();
    if (!factory)
        return;
    ZvATweaks tweaks;
    ReadZvATweaks(tweaks);
    // Nothing is written back unless the dialog returns true.
    if (factory->EditZvATweaks(*this, tweaks))
        m_model.WriteZvATweaks(tweaks);
}

void CBoxCfgSubDoc::ReadZvATweaks(ZvATweaks& tweaks)
{
    ReadBoxCfgZvATweaks(m_model.GetBoxCfg(), tweaks);
}

BOOL CBoxCfgSubDoc::GetEqualiserData(int profile, numrt::Array& frequency, numrt::Array& gain,
                                     numrt::Array& width)
{
    return ReadBoxCfgEqualiserData(m_model.GetBoxCfg(), profile, frequency, gain, width);
}

// Returns null for an item that is not a box configuration. Otherwise the caller owns the new
// document, whose cubes and plots are already loaded.
std::unique_ptr<ISubDocument> CBoxCfgSubDocFactory::Create(IUnknown* item)
{
    auto config = com::QueryAs<IBoxCfg>(item);
    if (!config)
        return nullptr;
    auto doc = std::make_unique<CBoxCfgSubDoc>(m_services);
    doc->SetBoxCfg(config.Get(), true);
    return doc;
}

// Shows the window of a configuration, adding its document to the project if there is none yet.
// The result stays false when the item, its root or its project can't be found, or when an error
// is reported.
bool OpenBoxCfg(IUnknown* item)
{
    CWaitCursorScope wait;
    bool opened = false;
    RunReportingErrors([&] {
        auto config = com::QueryAs<IBoxCfg>(item);
        CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
        com::ComPtr<_Root> root;
        if (!config || !workspace || FAILED(config->get_RootBase(root.Put())) || !root)
            return;
        CProjectDoc* project = workspace->FindProjectDoc(root);
        if (!project)
            return;
        com::ComBstr id;
        ThrowIfFailed(config->get_ID(id.Put()));
        const GUID wanted = BlockIdFromText(id.Get());
        CBoxCfgSubDoc* doc = nullptr;
        // Documents are matched by ID and not by pointer. The search stops at the first match of
        // the right type.
        for (int i = 0; i < project->GetBoxCfgCount() && !doc; ++i)
            if (project->GetBoxCfg(i)->ItemId() == wanted)
                doc = dynamic_cast<CBoxCfgSubDoc*>(project->GetBoxCfg(i));
        if (!doc) {
            const int index = project->AddBoxCfg(item);
            if (index < 0)
                return;
            doc = dynamic_cast<CBoxCfgSubDoc*>(project->GetBoxCfg(index));
        }
        if (!doc)
            return;
        // A configuration already on show has its window brought forward and gets no second one.
        if (IBoxCfgWindow* frame = doc->FrameWindow()) {
            frame->Activate();
            opened = true;
            return;
        }
        opened = doc->CreateFrame();
    });
    return opened;
}
