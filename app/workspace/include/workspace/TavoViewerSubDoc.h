#pragma once

// The measurement viewer: a chart window where data-model items with response data lie side by
// side, one plot per channel, smoothed, normalised, scaled and summed through its worker. The
// sub-document turns items into plots, hands the numeric work to the worker and applies the
// results when their notifications come back; its frame shows one chart over the advanced
// legend, under the viewer bar.
#include "workspace/TavoViewerModel.h"
#include "workspace/TavoViewerProcess.h"
#include "workspace/ViewerWindow.h"

#include "common/InstancePtr.h"
#include "widgets/SubDocObject.h"
#include "widgets/TavoChartData.h"
#include "pelmo/BaseInterfaces.h"
#include "shell/Document.h"
#include "shell/SubDocument.h"
#include "shell/WorkerNotify.h"

#include <functional>
#include <string>
#include <vector>

struct IProject;
struct ViewerPlotRow;

inline constexpr unsigned ID_VIEWER_PASTE = 57637;
inline constexpr std::uintptr_t HINT_PLOTS_CHANGED = 0x111;
inline constexpr std::uintptr_t HINT_PLOT_CHANGED = 256;
inline constexpr std::uintptr_t HINT_EQ_CHANGED = 302;
// Plot style bits of the viewer's plots.
inline constexpr DWORD kViewerPlotStyle = 0x10000000;
inline constexpr DWORD kViewerPlotStyleExtra = 0x80;

// What the EQ fit is asked with.
struct ViewerEqRequest
{
    CMklArray response;
    float sampleRate = 48000;
    float minFrequency = 20, maxFrequency = 20000;
    int bandCount = 0;
    float maxBoost = 0, maxCut = 0;
    int paraEq = 0, common = 0;
};

class CTavoViewerSubDoc : public CSubDocObject
{
public:
    // The worker each viewer makes on its first request; tests give their own.
    using WorkerFactory = std::function<CTavoViewerProcess*()>;
    static void SetWorkerFactory(WorkerFactory factory);
    // The program's in-memory project, where sums of impulses are kept as data items.
    static void SetScratchProject(std::function<IProject*()> project);
    static IProject* GetScratchProject();

    // Registered with the workspace's viewers; its views are updated through the document
    // (the workspace when none is given).
    explicit CTavoViewerSubDoc(CDocument* document = nullptr);
    // A viewer whose plots go into another window's chart (the control panel's equaliser): it
    // is not one of the workspace's viewers, and that window's views hear its hints.
    CTavoViewerSubDoc(CTavoChartData& chart, std::function<void(int hint, void* object)> views);
    ~CTavoViewerSubDoc() override;
    CTavoViewerSubDoc(const CTavoViewerSubDoc&) = delete;
    CTavoViewerSubDoc& operator=(const CTavoViewerSubDoc&) = delete;

    // Items with response data (a Data member); the item is not kept.
    bool CanAcceptItem(IUnknown* item) override;
    bool CanPaste() const override;
    // An item that is refused, or fails, adds nothing and says nothing.
    void AcceptItem(IUnknown* item) override;
    void Paste() override;
    float GetSampleRate() const override { return m_model.GetSampleRate(); }

    // A frame with one chart over the advanced legend, under the viewer bar, in the MDI area
    // (null for none), made by the registered frame factory.
    bool CreateFrame(bool show, QWidget* area);
    void CloseFrame() override;
    // What the viewer asks of its frame; null while it has none.
    IViewerWindow* FrameWindow() const { return GetFrame() != nullptr ? m_pWindow : nullptr; }
    // Set by the frame factory once the frame shows the viewer.
    void SetWindow(IViewerWindow* window) { m_pWindow = window; }

    void AddItem(_Collectable* item, float smoothing, bool normalise);
    // With a plot: that plot; without: every visible measurement plot and every hidden one that
    // a visible sum adds. Throws CSorvanException when no worker can be had.
    void SetSmoothing(float smoothing, CTavoPlot* plot, bool show) override;
    void RequestNormalise(const std::vector<CPlot*>& plots);
    void RequestEqSliders(const ViewerEqRequest& request);
    void InvertEqualizer();
    void ResetEqualizer();
    // Every measurement plot goes; sums stay, without those members.
    void RemovePlots();
    // Takes the plot out of the chart and of every sum that adds it, and releases it.
    void RemovePlot(CPlot* plot);
    COLORREF NextPlotColor() const;
    void UpdateTitle();
    std::string GetTitleText() const { return m_model.Title(); }

    CTavoChartData& GetChartData() { return m_data; }
    CTavoViewerModel& Model() { return m_model; }
    const CTavoViewerModel& Model() const { return m_model; }
    int GetNumber() const { return m_model.GetNumber(); }
    CTavoViewerProcess* GetWorker() const { return m_worker.get(); }
    CommandTargetId GetTargetId() const { return m_targetId; }
    CDocument* GetDocument() const { return m_pDocument; }
    std::uint16_t GetEqKey() const { return m_wEqKey; }
    // New plots carry style bit 0x80 too while set; cleared for room items opened on their own.
    int m_bPlotStyle = 1;

    // A bar to refresh instead of the frame's own (the real-time panel's).
    void SetDialogBarOverride(IViewerBar* bar) { m_pBarOverride = bar; }
    IViewerBar* GetDialogBar() const;

    // The chart's plots as the bar's rules see them, in chart order.
    std::vector<ViewerPlotRow> PlotRows() const;

    // The worker's notifications; each is handled only while the worker runs.
    void OnSmoothingResults();
    void OnNormaliseResults();
    void OnEqResults();

    // ILegendSite and IChartViewSite.
    void SetWorkspaceModified() override;
    void UpdateAllViews(int hint, void* object) override;
    void UpdateOtherViews(int hint) override;
    void RefreshViewerBar() override;

private:
    void RegisterHandlers();
    CTavoViewerProcess& Worker();
    void StartWorker();
    void RecomputeSums();
    void AddItemPlots(_Collectable* item, float smoothing, bool normalise);
    IUnknown* ClipboardItem(com::ComPtr<IUnknown>& holder) const;

    CTavoChartData m_ownData;
    CTavoChartData& m_data;
    std::function<void(int hint, void* object)> m_otherViews;
    CTavoViewerModel m_model;
    TInstancePtr<CTavoViewerProcess> m_worker;
    CDocument* m_pDocument = nullptr;
    bool m_bRegistered = false;
    IViewerBar* m_pBarOverride = nullptr;
    IViewerWindow* m_pWindow = nullptr;
    std::uint16_t m_wEqKey = 0;
    CommandTargetId m_targetId = kNoTarget;
};
