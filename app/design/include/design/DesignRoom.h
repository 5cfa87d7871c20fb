#pragma once

// The room design document: one room of the data model, its listening positions in the raw
// measurement and equaliser charts, the room's equaliser as an editable plot with the average
// magnitude response beside it, a chart per correction group, and the room worker that
// analyses the positions at the room's smoothing level.
#include "design/Design.h"

#include "design/DesignRoomProcess.h"
#include "design/DesignRoomRules.h"

#include "pelmo/classes/RoomInterfaces.h"

#include <QObject>

#include <functional>
#include <memory>

class CEqPlot;

inline constexpr UINT ID_ROOM_CALCULATE = 1828;
inline constexpr UINT ID_ROOM_PRESET_EQ = 7148;
inline constexpr UINT ID_ROOM_PARAMETRIC = 7151;

class CDesignRoom : public CDesign
{
public:
    // The worker each hand-over makes; tests give their own.
    using WorkerFactory = std::function<CDesignRoomProcess*()>;
    static void SetWorkerFactory(WorkerFactory factory);
    // How a prepared worker is set going; tests run its passes themselves.
    using WorkerStarter = std::function<void(CDesignRoomProcess&)>;
    static void SetWorkerStarter(WorkerStarter starter);
    // How a new correction takes its filter (put_Data by default); tests make it fail.
    using CorrectionWriter = std::function<HRESULT(IRoomCorrection&, const VARIANT&)>;
    static void SetCorrectionWriter(CorrectionWriter writer);

    // An object that is no room leaves the document without one.
    explicit CDesignRoom(IUnknown* object);
    ~CDesignRoom() override;

    IRoomEQ* GetRoom() const { return m_room.Get(); }
    CDesignRoomProcess* GetWorker() const { return m_worker.get(); }
    CEqPlot* GetEqPlot() const;
    CPlot* GetAveragePlot() const;

    // CSubDocObject and CDesign.
    bool IsProcessing() const override;
    float GetSampleRate() const override;
    void CloseFrame() override;
    bool CreatePlots(LONG mode) override;
    IDispatch* GetItem() const override;
    int GetItemPlotCount(IUnknown* item) const override;
    std::string GetItemLabel(IUnknown* item, int column) const override;
    void SetMeasureWindow(float, float) override {}
    float GetMeasureStart() const override;
    float GetMeasureEnd() const override;
    void AddItem(IUnknown* item) override;
    void SetProcessLevel(int kind) override;
    void StartCalculation() override;
    bool IsProcessRunning() const override;
    bool IsResultPending() const override;
    void CancelProcess() override;
    bool LoadFromModel() override;
    int RemoveFromProcess(CPelmCube* cube) override;
    bool SendToProcess() override;

    // The room's smoothing level, 0 to 1.
    float GetLevel() const;
    void SetLevel(float level);
    bool IsParametric() const;
    void SetParametric(bool parametric);
    float GetPositionScale(IUnknown* position) const;
    void SetPositionScale(float scale, IUnknown* position);
    // The equaliser plot's points, and as the stored table; false when it cannot be read.
    std::vector<room_rules::EqPoint> GetEqPointList() const;
    bool GetEqPoints(COleSafeArray& table) const;
    // The room's stored table; false when empty or unreadable.
    bool GetEqualiserData(COleSafeArray& table) const;
    // Frequencies, gains and Q values of the points; unchanged without points.
    void GetEqArrays(CMklArray& frequencies, CMklArray& gains, CMklArray& q) const;
    void PresetEqualizer();
    bool IsNotInRoom(IUnknown* item) const;
    // Calculate new correction and Preset Equalizer can start now.
    bool CanStartRequest() const;

    // The worker's notifications.
    void OnAnalysed();
    void OnWorkerError();
    // A request's result: the fitted equaliser becomes the room's, a correction goes into a new
    // correction group of the room.
    void OnRequestResult();

    // The data-model events.
    void OnCollectionChanged(IUnknown* root, IUnknown* collection, LONG type) override;
    void OnItemChanged(IUnknown* root, IUnknown* item, LONG type) override;

    // How often an event made the document read the data model again.
    int RefreshCount() const { return m_nRefreshes; }

private:
    void RegisterCommands();
    void StopWorker();
    bool LoadEqualiser();
    void UpdateAverage();
    void StartRequest(int command);
    void RefreshFromEvent();
    void AddPositionPlots(IUnknown* item, CPelmCube* cube);
    void AddCorrectionPlots(IUnknown* item, CPelmCube* cube);
    void StoreEqualiser(const CMklArray& table);
    void StoreCorrection(const CMklArray& filter);

    com::ComPtr<IRoomEQ> m_room;
    TInstancePtr<CDesignRoomProcess> m_worker;
    int m_nRefreshes = 0;
    // The context of a queued refresh, which goes with the document.
    std::unique_ptr<QObject> m_pDeferred = std::make_unique<QObject>();
    bool m_bRefreshQueued = false;
};

// The program's room-design kind: a document over a room with its charts made and loaded.
class CDesignRoomFactory : public ISubDocumentFactory
{
public:
    using ProjectOf = std::function<CProjectDoc*(IUnknown* item)>;
    explicit CDesignRoomFactory(ProjectOf project = {}) : m_projectOf(std::move(project)) {}
    std::unique_ptr<ISubDocument> Create(IUnknown* item) override;

private:
    ProjectOf m_projectOf;
};
