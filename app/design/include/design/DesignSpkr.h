#pragma once

// The speaker design document: one calibration template of the data model, the charts of its
// measurements, limits, crossovers and corrections, and the speaker-design worker that computes
// them. It hands the design's measurements and parameters to the worker, shows each result as
// its command arrives, and keeps its plots in step with the data model's events.
#include "design/Design.h"

#include "design/DesignCorrections.h"
#include "design/DesignParams.h"
#include "design/DesignPlots.h"
#include "design/DesignRules.h"
#include "design/DesignSpkrProcess.h"

#include "pelmo/classes/DesignInterfaces.h"

#include <functional>
#include <memory>

class CBoxInfo;
class CLimitPlot;
class CXoverPlot;

class CDesignSpkr : public CDesign, public IDesignScales, private IDesignParamsHost
{
    // What the correction results ask of the document's charts and frame.
    friend class CSpkrCorrectionHost;

public:
    // The worker each hand-over makes; tests give their own.
    using WorkerFactory = std::function<CDesignSpkrProcess*()>;
    static void SetWorkerFactory(WorkerFactory factory);
    // How a prepared worker is set going (its thread started); tests run its passes themselves.
    using WorkerStarter = std::function<void(CDesignSpkrProcess&)>;
    static void SetWorkerStarter(WorkerStarter starter);
    // The device description of a firmware target, for the worker's filter lengths; null when
    // the target is unknown.
    using BoxInfoSource = std::function<const CBoxInfo*(float fwTarget)>;
    static void SetBoxInfoSource(BoxInfoSource source);
    // The application's valid crossover frequencies (lowest, highest); 20 to 20000 Hz unset.
    using CrossoverRangeSource = std::function<std::pair<float, float>()>;
    static void SetCrossoverRangeSource(CrossoverRangeSource source);

    // A design of another kind leaves the document without a design.
    explicit CDesignSpkr(IUnknown* object);
    ~CDesignSpkr() override;

    ISpkrEQDesign* GetDesign() const { return m_params.GetDesign(); }
    CSpkrDesignParams& Params() { return m_params; }
    const CSpkrDesignParams& Params() const { return m_params; }
    CDesignSpkrProcess* GetWorker() const { return m_worker.get(); }
    const design_rules::UsableRanges& GetUsableRanges() const { return m_ranges; }
    int GetCrossoverLatency() const { return m_corrections.crossoverLatency; }
    // The correction wizard's choices for the next correction result.
    void SetPendingSetName(const std::string& name) { m_corrections.pendingSetName = name; }
    void SetReuseLastSet(bool reuse) { m_corrections.reuseLastSet = reuse ? TRUE : FALSE; }
    bool GetReuseLastSet() const { return m_corrections.reuseLastSet != FALSE; }
    void GetNewSetName(std::string& name);

    // CSubDocObject and CDesign.
    bool IsProcessing() const override;
    bool CanAcceptItem(IUnknown* item) override;
    bool CanPaste() const override;
    void AcceptItem(IUnknown* item) override;
    void Paste() override;
    float GetFWTarget() const override { return m_params.GetFWTarget(); }
    void SetFWTarget(float target) override { m_params.SetFWTarget(target); }
    float GetSampleRate() const override { return static_cast<float>(m_params.GetSampleRate()); }
    void CloseFrame() override;
    bool CreatePlots(LONG mode) override;
    IDispatch* GetItem() const override { return GetDesign(); }
    int GetItemPlotCount(IUnknown* item) const override;
    std::string GetItemLabel(IUnknown* item, int column) const override;
    void SetMeasureWindow(float start, float end) override
    {
        m_params.SetMeasureWindow(start, end);
    }
    float GetMeasureStart() const override { return 0.0f; }
    float GetMeasureEnd() const override { return m_params.GetMeasureEnd(); }
    void AddItem(IUnknown* item) override;
    void SetProcessLevel(int slot) override;
    void StartCalculation() override;
    void SetDirty() override { m_bNewDesign = true; }
    bool IsProcessRunning() const override;
    bool IsResultPending() const override;
    void CancelProcess() override;
    bool LoadFromModel() override;
    int RemoveFromProcess(CPelmCube* cube) override;
    bool SendToProcess() override;
    LONG GetCrossoverMethod() const override { return m_params.GetCrossoverMethod(); }
    bool GetCrossoverDataFromPlot(COleSafeArray& table) override;
    bool GetLimitDataFromPlot(COleSafeArray& table) override;
    void SetCrossoverData(const VARIANT& table) override { m_params.SetCrossoverData(table); }
    void SetLimitData(const VARIANT& table) override { m_params.SetLimitData(table); }
    void SetSampleRate(LONG rate) { m_params.SetSampleRate(rate); }

    // The data-model events.
    void OnCollectionChanged(IUnknown* root, IUnknown* collection, LONG type) override;
    void OnItemChanged(IUnknown* root, IUnknown* item, LONG type) override;

    // The worker's results.
    void OnSmoothedReady();
    void OnLimitRange();
    void OnDesiredReady();
    void OnCrossoversReady();
    void OnWorkerError();
    void OnCorrectionsReady();
    void OnCalibratedReady();
    void OnReassignColors();

    // The crossover delays (ms) of the plot's points within the device's filter lengths.
    float GetCrossoverPointDelay(int k) const;
    float GetMaxCrossoverDelay(int k) const;
    // The limit, window and crossover plots; null when the chart or plot is missing.
    CLimitPlot* GetLimitPlot() const;
    CLimitPlot* GetWindowPlot() const;
    CXoverPlot* GetCrossoverPlot() const;

    // IDesignScales.
    float GetMeasureScaleOf(IUnknown* item) const override
    {
        return m_params.GetMeasureScale(item);
    }
    void SetMeasureScaleOf(float scale, IUnknown* item) override
    {
        m_params.SetMeasureScale(scale, item);
    }
    bool IsAutoScaleOn() const override { return m_params.GetAutoScale() != 0; }

    // The step bars' buttons: 7306, 7269, 7261 (the warning text when switched off), 7353.
    void OnTimeAlign() { m_params.ToggleTimeAlign(); }
    void OnRescale() { m_params.Rescale(); }
    std::string OnAutoScale();
    void OnMinphaseSmooth() { m_params.ToggleMinphaseSmooth(); }

    // The limit plot's valid range, as last set.
    float GetLimitRangeUpper() const { return m_fLimitUpper; }
    // How often the document reloaded from the data model.
    int ReloadCount() const { return m_nReloads; }

private:
    // IDesignParamsHost.
    void SuspendEvents(bool resume) override;
    void SetLimitRange(float upper) override;
    void SetCrossoverDisabled(bool disabled) override;
    void RedrawBar() override;
    bool GetLimitArrays(CMklArray& frequencies, CMklArray& boost, CMklArray& cut) override;
    bool GetCrossoverArrays(CMklArray& frequencies, CMklArray& slopes) override;

    CDesignCrossoverDelays CrossoverDelays() const;
    std::vector<DesignCrossover> PlotCrossovers() const;
    void RegisterCommands();
    void StopWorker();
    void AddMeasurementPlots(IUnknown* item, CPelmCube* cube, float rate);
    void AddCorrectionPlots(IUnknown* item, CPelmCube* cube, float rate);
    void ReloadFromEvent();
    void UpdateUsableRanges();

    CSpkrDesignParams m_params{*this};
    DesignCorrectionState m_corrections;
    bool m_bNewDesign = false;
    design_rules::UsableRanges m_ranges;
    TInstancePtr<CDesignSpkrProcess> m_worker;
    std::unique_ptr<CSpkrProcessParams> m_workerParams;
    float m_fLimitUpper = 0;
    int m_nReloads = 0;
};

// The program's speaker-design kind: a document over a calibration template, its fixed charts
// built for the template's configuration and its plots loaded.
class CDesignSpkrFactory : public ISubDocumentFactory
{
public:
    // The project document that holds an item; null when none is open.
    using ProjectOf = std::function<CProjectDoc*(IUnknown* item)>;
    explicit CDesignSpkrFactory(ProjectOf project = {}) : m_projectOf(std::move(project)) {}
    std::unique_ptr<ISubDocument> Create(IUnknown* item) override;

private:
    ProjectOf m_projectOf;
};
