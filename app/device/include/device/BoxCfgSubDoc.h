#pragma once

// The document of one device configuration open in a project: its three charts (Equalizer,
// Filters, Result) built from the profiles' responses, the configuration worker it hands every
// compute, write and read job to, and the commands of its window. The rules live in
// CBoxCfgDocModel; this class keeps the charts and the window in step with them.
#include "device/BoxCfgDiagramServices.h"
#include "device/BoxCfgDocModel.h"
#include "device/BoxCfgProcess.h"
#include "device/BoxCfgWindow.h"
#include "widgets/SubDocObject.h"
#include "widgets/TavoChartData.h"
#include "shell/SubDocument.h"
#include "workspace/ConfigViewState.h"
#include "workspace/ProjectDoc.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class CBoxCfgBankName;
class CBoxCfgFrame;
class CEqPlot;

// Commands of the configuration window.
namespace boxcfg_commands {
inline constexpr UINT ID_BYPASS = 35214;
inline constexpr UINT ID_PROFILE1 = 35215;
inline constexpr UINT ID_PROFILE2 = 35216;
inline constexpr UINT ID_PROFILE3 = 35217;
inline constexpr UINT ID_MODE = 35213;
inline constexpr UINT ID_SAMPLE_RATE = 35275;
inline constexpr UINT ID_REFRESH_FILTERS = 35219;
inline constexpr UINT ID_SAVE_ALL = 35012;
inline constexpr UINT ID_READ_EQ = 35242;
inline constexpr UINT ID_OPEN_TEMPLATE = 35220;
inline constexpr UINT ID_ZEF_FILTERS = 35295;
inline constexpr UINT ID_EXPORT = 35312;
} // namespace boxcfg_commands

// Hints to the configuration's views.
inline constexpr int HINT_CHART_PLOTS = 273;
inline constexpr int HINT_EQ_READ = 301;
inline constexpr int HINT_EQ_POINTS = 302;
inline constexpr int HINT_PROFILE_CHANGED = 303;
inline constexpr int HINT_PROFILE_BUTTONS = 307;

inline constexpr COLORREF kPlotStyleResponse = 0x10000000;
inline constexpr DWORD kPlotStyleEditable = 0x1000;

class CBoxCfgChartData : public CTavoChartData
{
public:
    using CTavoChartData::CTavoChartData;
    BOOL IsViewTypeSupported(int type) const override { return !m_bFrequencyOnly || type == 2; }
    void SetFrequencyOnly(bool on) { m_bFrequencyOnly = on; }

private:
    bool m_bFrequencyOnly = false;
};

// What every configuration document shares: the program's services and where windows go.
struct BoxCfgDocServices
{
    IBoxCfgDocHost* host = nullptr;
    IBoxCfgHost* workerHost = nullptr;
    IBoxCfgLink* link = nullptr;
    IBoxCfgClock* clock = nullptr;
    IRindleCalls* calls = nullptr;
    // The main frame's MDI area; the frame factory places the windows in it.
    std::function<QWidget*()> mdiArea;
    // The file a flash image is exported to; empty when the user cancelled.
    std::function<std::string()> exportFileName;
};

class CBoxCfgSubDoc : public CSubDocObject,
                      public ISubDocument,
                      public IViewStateWindow,
                      public IBoxCfgOwner,
                      public IBoxCfgDiagramDoc
{
public:
    enum Chart { kEqualizer = 0, kFilters = 1, kResult = 2, kCharts = 3 };

    explicit CBoxCfgSubDoc(const BoxCfgDocServices& services);
    ~CBoxCfgSubDoc() override;

    CBoxCfgDocModel& Model() { return m_model; }
    const BoxCfgDocServices& Services() const { return m_services; }
    CBoxCfgChartData& ChartData(int chart) { return *m_charts[static_cast<std::size_t>(chart)]; }
    // The window library's frame, and what the document asks of it; null while it has none.
    CBoxCfgFrame* Frame() const;
    IBoxCfgWindow* FrameWindow() const { return GetFrame() ? m_pWindow : nullptr; }
    // Set by the window when it is made for the document; null when it goes.
    void SetWindow(IBoxCfgWindow* window) { m_pWindow = window; }
    // The project document that holds the configuration; null for the control panel.
    CProjectDoc* Owner() const;
    CommandTargetId TargetId() const { return m_nTarget; }

    void SetBoxCfg(IBoxCfg* config, bool refresh);
    void SetCurrentProfile(int profile, bool quiet);
    int GetCurrentProfile() const { return m_model.GetCurrentProfile(); }
    // After the bank-name block wrote names into the configuration, the window shows them.
    void ConnectBankName(CBoxCfgBankName& names);

    // Charts.
    void RebuildCubes();
    void LoadProfileCubes(int profile);
    void RefreshPlots(int profile, bool force);
    void SavePlotStyles(int mode);
    bool LoadEQPlot(const BoxCfgMatrix& points);
    bool SaveEQPlot(BoxCfgMatrix& points) const;
    CPelmCube* GetCube(int which, int profile) const
    {
        return m_cubes[static_cast<std::size_t>(which)][static_cast<std::size_t>(profile)].get();
    }
    CEqPlot* GetEQPlot() const;

    // Commands (also reached from the window's tool bar).
    void OnModeChange(int mode);
    void OnSampleRateChange(int item);
    void OnSaveAllToDevice();
    void OnReadEQFromDevice();
    void OnRefreshFilters();
    void OnExport();
    void OnReadDone();
    void OnWorkerError();
    void StartWriteJob();
    void StartRefreshJob(bool progress);
    CBoxCfgProcess* Worker() const { return m_worker.get(); }
    CBoxCfgProgressDlg* ProgressDialog() const
    {
        return m_progress ? m_progress->Dialog() : nullptr;
    }
    bool IsWorkerBusy() const;

    // The window; the control panel's document makes its own kind of frame, which the frame
    // factory places as it places the others.
    using FrameFactory = std::function<CBoxCfgFrame*(CBoxCfgSubDoc& doc)>;
    void SetFrameFactory(FrameFactory factory) { m_frameFactory = std::move(factory); }
    const FrameFactory& GetFrameFactory() const { return m_frameFactory; }
    bool CreateFrame();
    void CloseFrame() override;

    // CSubDocObject.
    float GetSampleRate() const override { return m_model.GetSampleRate(); }
    float GetFWTarget() const override { return m_model.GetFWTarget(); }
    void SetFWTarget(float target) override;
    void SetWorkspaceModified() override;
    void UpdateAllViews(int hint, void* object) override;

    // ISubDocument.
    GUID ItemId() const override;
    QWidget* Window() const override;
    void Serialize(CArchive& archive) override;
    std::string Title() const override { return m_model.GetConfigName(); }
    void Close() override;
    // The project's Open: its window is always shown.
    bool CreateFrame(bool show) override;
    void ActivateFrame() override;

    // IViewStateWindow.
    bool HasWindow() const override { return Window() != nullptr; }
    ViewStateWindow WindowState() const override;
    bool RestoreWindow(const ViewStateWindow& window) override;

    // IBoxCfgOwner.
    IBoxCfg* GetBoxCfg() override { return m_model.GetBoxCfg(); }
    float GetFirmwareTarget() override { return m_model.GetFWTarget(); }
    float GetSampleRate() override { return m_model.GetSampleRate(); }
    void SyncProfiles() override;
    void ReadZvATweaks(ZvATweaks& tweaks) override;
    BOOL GetEqualiserData(int profile, numrt::Array& frequency, numrt::Array& gain,
                          numrt::Array& width) override;

    // IBoxCfgDiagramDoc (GetBoxCfg and GetEqualiserData above serve it too).
    int GetCurrentProfile() override { return m_model.GetCurrentProfile(); }
    void AssignSpeaker(int profile, int position, ISpeakerEQ* speaker) override;
    void AssignCorrection(int profile, int position, ICorrection* correction) override;
    void OnEqualiserStored(int profile) override;

private:
    void RegisterCommands();
    // The partner's tweaks of the configuration, edited in their dialog.
    void OnZefFilters();
    void DeleteFrame();
    CBoxCfgProcess& EnsureWorker();
    void OpenProgress();
    void CloseProgress();
    void AnnounceCharts();
    void Notify(int hint, void* object = nullptr);
    // True when the charts already show the profile's current cubes.
    bool ShowsCubes(int profile) const;

    BoxCfgDocServices m_services;
    CBoxCfgDocModel m_model;
    std::array<std::unique_ptr<CBoxCfgChartData>, kCharts> m_charts;
    std::array<std::array<TInstancePtr<CPelmCube>, 4>, 2> m_cubes;
    // Per output (and one spare): row 0 the Filters chart's pens, row 1 the other two charts'.
    std::array<std::array<COLORREF, 7>, 2> m_colours{};
    std::array<std::array<int, 7>, 2> m_lineStyles{};
    int m_nEqColourIndex = 0;
    COLORREF m_eqColour = 0;
    int m_nEqLineStyle = 0;
    // The charts last built for this profile from these cubes.
    int m_nShownProfile = -1;
    std::array<const CPelmCube*, 2> m_shownCubes{};
    bool m_bReadDone = false;
    SPLITTER_LAYOUT m_loadedLayout;
    TInstancePtr<CBoxCfgProcess> m_worker;
    std::unique_ptr<IBoxCfgProgressWindow> m_progress;
    IBoxCfgWindow* m_pWindow = nullptr;
    CommandTargetId m_nTarget = kNoTarget;
    FrameFactory m_frameFactory;
};

// The factory the program registers for configuration items.
class CBoxCfgSubDocFactory final : public ISubDocumentFactory
{
public:
    explicit CBoxCfgSubDocFactory(BoxCfgDocServices services) : m_services(std::move(services)) {}
    std::unique_ptr<ISubDocument> Create(IUnknown* item) override;

private:
    BoxCfgDocServices m_services;
};

// Opens the window of a configuration item, or activates it when it is open; false when the
// item's project is not open or the window cannot be made.
bool OpenBoxCfg(IUnknown* item);
