#pragma once

// The design base shared by the speaker and the room design: the charts its frame shows as tabs
// (the fixed charts in slots 0 to 6, one per correction group from slot 7), the plots of the
// design's items kept in step with its data-model collections, the plot colours, the counters
// that keep the project unmodified and un-reentered while the design rewrites itself, and the
// design's block in the project's view state.
#include "design/DesignBlock.h"
#include "design/DesignFrameFactory.h"
#include "design/ItemDispatch.h"

#include "common/InstancePtr.h"
#include "widgets/SubDocObject.h"
#include "widgets/TavoChartData.h"
#include "shell/DataModelEvents.h"
#include "shell/SubDocument.h"
#include "shell/WorkerNotify.h"
#include "workspace/ProjectDoc.h"

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct GuidLess
{
    bool operator()(const GUID& a, const GUID& b) const
    {
        return std::memcmp(&a, &b, sizeof(GUID)) < 0;
    }
};
class COleSafeArray;
class QWidget;

// One tab's chart: its kind is its slot; a correction group's chart holds the group.
class CDesignChartData : public CTavoChartData
{
public:
    explicit CDesignChartData(int kind, IDispatch* group = nullptr);

    int GetKind() const { return m_nKind; }
    void SetKind(int kind) { m_nKind = kind; }
    IDispatch* GetGroup() const { return m_group.Get(); }

    int GetDefaultViewType() const override;
    BOOL IsViewTypeSupported(int view) const override;
    int GetCubeViewType(int view) const override;
    void GetTitle(CString& title) const override;

private:
    int m_nKind;
    com::ComPtr<IDispatch> m_group;
};

// What the design legend asks of a design whose measurement links carry scales.
class IDesignScales
{
public:
    virtual float GetMeasureScaleOf(IUnknown* item) const = 0;
    virtual void SetMeasureScaleOf(float scale, IUnknown* item) = 0;
    virtual bool IsAutoScaleOn() const = 0;

protected:
    ~IDesignScales() = default;
};

class CDesign : public CSubDocObject,
                public ISubDocument,
                public IViewStateWindow,
                public IDesignBlockHost,
                public IDataModelListener
{
public:
    CDesign();
    ~CDesign() override;
    CDesign(const CDesign&) = delete;
    CDesign& operator=(const CDesign&) = delete;

    void SetProject(CProjectDoc* project) { m_pProject = project; }
    // The project document that holds the design; until one is set, the open project of the
    // design object's root, once the workspace knows it.
    CProjectDoc* GetProjectDoc() const;
    CommandTargetId GetTargetId() const { return m_nTarget; }

    virtual CLinkArray GetCorrectionList() const;
    virtual CLinkArray GetMeasureLinkList() const;
    // The design's data-model object, no new reference.
    virtual IDispatch* GetItem() const { return nullptr; }
    virtual bool HasItemSource() const { return false; }
    virtual int GetItemPlotCount(IUnknown*) const { return 0; }
    virtual std::string GetItemLabel(IUnknown*, int /*column*/) const { return {}; }
    virtual void SetMeasureWindow(float start, float end) = 0;
    virtual float GetMeasureStart() const = 0;
    virtual float GetMeasureEnd() const = 0;
    virtual void AddItem(IUnknown* item) = 0;
    virtual void SetProcessLevel(int slot) = 0;
    virtual void StartCalculation() = 0;
    virtual void SetDirty() {}
    virtual bool IsProcessRunning() const = 0;
    virtual bool IsResultPending() const = 0;
    virtual void CancelProcess() = 0;
    // True when anything changed.
    virtual bool LoadFromModel() = 0;
    virtual int RemoveFromProcess(CPelmCube* cube) = 0;
    virtual bool SendToProcess() = 0;
    // The crossover method of the design; the speaker design's hint depends on it.
    virtual LONG GetCrossoverMethod() const { return 0; }
    // The edited crossover and limit plots as stored tables, and their storing; a design
    // without such plots answers false and stores nothing.
    virtual bool GetCrossoverDataFromPlot(COleSafeArray&) { return false; }
    virtual bool GetLimitDataFromPlot(COleSafeArray&) { return false; }
    virtual void SetCrossoverData(const VARIANT&) {}
    virtual void SetLimitData(const VARIANT&) {}

    // Null while no frame shows.
    IDesignFrame* GetDesignFrame() const;
    void SetBarFactory(DesignBarFactory factory) { m_barFactory = std::move(factory); }
    const DesignBarFactory& GetBarFactory() const { return m_barFactory; }
    void BeginUpdate(bool begin);
    int GetUpdateDepth() const { return m_nUpdateDepth; }
    void SetModified(bool modified = true);
    int GetChartCount() const override { return static_cast<int>(m_charts.size()); }
    CDesignChartData* GetChart(int slot) const;
    bool FindItemPlot(IUnknown* item, int& slot, int& index, int firstSlot = 0,
                      int firstIndex = 0) const;
    bool IsItemUnplotted(IUnknown* item) const;
    COLORREF NextPlotColor();
    void Refresh() override;
    bool SyncPlots();
    bool CreateFrame(bool show) override;
    void CloseFrame() override;

    // ISubDocument.
    GUID ItemId() const override;
    QWidget* Window() const override;
    void Serialize(CArchive& archive) override;
    std::string Title() const override;
    void Close() override;
    void ActivateFrame() override;
    void UpdateFrameTitle(const std::string& title) override;

    // IViewStateWindow.
    bool HasWindow() const override { return Window() != nullptr; }
    ViewStateWindow WindowState() const override;
    bool RestoreWindow(const ViewStateWindow& window) override;

    // IDesignBlockHost.
    LONG GetMode() const override { return m_nMode; }
    LONG GetNextColour() const override { return m_nNextColour; }
    void SetNextColour(LONG cursor) override { m_nNextColour = cursor; }
    std::optional<PlotPen> GetFirstPlotPen(int slot) const override;
    void SetFirstPlotPen(int slot, const PlotPen& pen) override;
    bool HasItems() const override { return GetItem() != nullptr || HasItemSource(); }
    std::vector<DesignItemPens> GetItemPens() const override;
    bool ApplyItemPens(const GUID& item, std::span<const PlotPen> pens) override;
    bool HasCrossoverChart() const override { return GetChart(3) != nullptr; }
    std::vector<PlotPen> GetCrossoverPens() const override;
    void SetCrossoverPen(int index, const PlotPen& pen) override;
    std::vector<PlotPen> GetExtraPens() const override;
    void SetExtraPen(int index, const PlotPen& pen) override;
    std::array<LONG, DesignBlock::kViewSettings> GetViewSettings() const override;
    void SetViewSettings(const std::array<LONG, DesignBlock::kViewSettings>& values) override;
    SplitterLayout GetSavedLayout() const override;
    void SetSavedLayout(const SplitterLayout& layout) override;
    void SuspendModify(bool suspend) override { m_nModifySuspend += suspend ? 1 : -1; }

    // IDataModelListener: the design's own handlers come from the derived design.
    void OnCollectionChanged(IUnknown*, IUnknown*, LONG) override {}
    void OnItemChanged(IUnknown*, IUnknown*, LONG) override {}
    void OnRootChanged(IUnknown*) override {}

    const std::vector<TInstancePtr<CPlot>>& ExtraPlots() const { return m_extraPlots; }

protected:
    // Listens to the project of the design's object.
    void AdviseEvents();
    void UnadviseEvents();
    // The chart in a slot, made when missing; the array grows as needed.
    CDesignChartData& EnsureChart(int slot, IDispatch* group = nullptr);
    void AddTab(CDesignChartData& chart);
    bool IsOwnRoot(IUnknown* root) const;

    int m_nMode = -1;
    DesignBarFactory m_barFactory;
    std::vector<std::unique_ptr<CDesignChartData>> m_charts;
    LONG m_nNextColour = 0;
    mutable CProjectDoc* m_pProject = nullptr;
    int m_nModifySuspend = 0;
    int m_nUpdateDepth = 0;
    std::vector<TInstancePtr<CPlot>> m_extraPlots;
    int m_anCrossoverPlots[3] = {-1, -1, -1};
    CommandTargetId m_nTarget = kNoTarget;
    CDesignFrameRef m_pFrame;
    // Closed frames wait for the event loop to delete them; their views still show the charts.
    std::vector<CDesignFrameRef> m_closedFrames;
    SplitterLayout m_savedLayout;
    std::set<GUID, GuidLess> m_emptiedGroups;
    std::array<LONG, DesignBlock::kViewSettings> m_viewSettings{};

private:
    std::unique_ptr<CDataModelEvents> m_events;
    com::ComPtr<IUnknown> m_eventRoot;
};

// Removes a plot from its chart and drops the reference the chart held.
void RemovePlotFrom(CChartData& chart, CPlot* plot);
// The data-model cube a plot shows, null when its data is the design's own.
CPelmCube* PelmCubeOf(const CPlot* plot);
