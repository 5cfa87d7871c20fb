#pragma once

// Turning a speaker design's results into the data model's corrections: the correction set that
// receives them (a new one, or the last one reused), one correction per measured speaker in its
// speaker configuration's Corrections, its filters, errors, delays and a copy of the design's
// parameters, and later its calibrated response. The document hands in its design, its state
// and a host for what its charts and frame do; the worker's results come through a small
// interface, so all of this runs against a data-model project without a window or a thread.
#include "arraymath/MklArray.h"
#include "com/Unknown.h"
#include "common/InstancePtr.h"
#include "shell/PelmCube.h"
#include "win/WinTypes.h"

#include <cstdint>
#include <string>

struct ICorrection;
struct ISpkrEQDesign;
struct ISpkrCorrectionGroup;

inline constexpr std::uintptr_t kHintDesignChanged = 0x10000111;
inline constexpr std::uintptr_t kHintCalibrated = 282;
inline constexpr std::uintptr_t kHintCorrectionChanged = 297;
inline constexpr int kFirstCorrectionChart = 7;

// The worker's getters that the results are read with, by speaker index.
class IDesignSpeakerResults
{
public:
    virtual int GetSpeakerCount() = 0;
    virtual TInstancePtr<CPelmCube> GetSpeakerCube(int index) = 0;
    // The data-model object behind the speaker's cube, and whether it was handed over as a
    // correction.
    virtual com::ComPtr<IUnknown> GetSpeakerItem(int index) = 0;
    virtual bool IsSpeakerCorrection(int index) = 0;
    virtual float GetSampleRate() = 0;
    virtual CMklArray GetSpeakerCorrection(int index) = 0;
    virtual float GetSpeakerActDelay(int index) = 0;
    virtual float GetSpeakerActGDError(int index) = 0;
    virtual float GetSpeakerActMagError(int index) = 0;
    virtual float GetSpeakerCorrectionScale(int index) = 0;
    virtual float GetSpeakerTotalScale(int index) = 0;
    virtual float GetSpeakerScale(int index) = 0;
    virtual float GetSpeakerAlignDelay(int index) = 0;
    virtual CMklArray GetSpeakerResponse(int index) = 0;
    virtual CMklArray GetSpeakerDisplay(int index) = 0;
    virtual int FindSpeakerById(const GUID& id) = 0;
    virtual void SetCorrectionExcluded(int index, int excluded) = 0;

protected:
    ~IDesignSpeakerResults() = default;
};

class CDesignSpkrProcess;

// The results of the document's worker: each speaker's item is the object its cube loaded.
class CDesignSpkrProcessResults final : public IDesignSpeakerResults
{
public:
    explicit CDesignSpkrProcessResults(CDesignSpkrProcess& worker) : m_worker(worker) {}

    int GetSpeakerCount() override;
    TInstancePtr<CPelmCube> GetSpeakerCube(int index) override;
    com::ComPtr<IUnknown> GetSpeakerItem(int index) override;
    bool IsSpeakerCorrection(int index) override;
    float GetSampleRate() override;
    CMklArray GetSpeakerCorrection(int index) override;
    float GetSpeakerActDelay(int index) override;
    float GetSpeakerActGDError(int index) override;
    float GetSpeakerActMagError(int index) override;
    float GetSpeakerCorrectionScale(int index) override;
    float GetSpeakerTotalScale(int index) override;
    float GetSpeakerScale(int index) override;
    float GetSpeakerAlignDelay(int index) override;
    CMklArray GetSpeakerResponse(int index) override;
    CMklArray GetSpeakerDisplay(int index) override;
    int FindSpeakerById(const GUID& id) override;
    void SetCorrectionExcluded(int index, int excluded) override;

private:
    CDesignSpkrProcess& m_worker;
};

// What the document's charts, frame and views do for the results.
class IDesignCorrectionHost
{
public:
    // The update bracket and the correction charts' change notifications.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void DisableCorrectionCharts() = 0;
    virtual void EnableCorrectionCharts() = 0;
    virtual bool HasChart(int slot) = 0;
    // Grows the chart array to the slot and creates the set's chart there, its notifications
    // off until EnableCorrectionCharts.
    virtual void CreateCorrectionChart(int slot, ISpkrCorrectionGroup* set) = 0;
    // Plots the correction and links it into the design's last correction set.
    virtual void AddItem(ICorrection* correction) = 0;
    virtual bool IsFrameOpen() = 0;
    virtual void AddChartTab(int slot) = 0;
    // The step bar rebuilds its steps and shows the slot's step; the frame activates its tabs.
    virtual void ShowChartStep(int slot) = 0;
    virtual void UpdateAllViews(std::uintptr_t hint) = 0;
    // The project tree's views learn of a changed correction (hint 297).
    virtual void UpdateWorkspaceViews(std::uintptr_t hint, IUnknown* item) = 0;
    // Whether the correction is plotted in a correction chart; its plots there that do not show
    // their calibrated column yet are made to.
    virtual bool IsCorrectionPlotted(ICorrection* correction) = 0;
    virtual void RevealCalibrated(ICorrection* correction) = 0;

protected:
    ~IDesignCorrectionHost() = default;
};

// The document's state that the results use.
struct DesignCorrectionState
{
    std::string pendingSetName;
    BOOL reuseLastSet = TRUE;
    int crossoverLatency = 0; // samples
    CMklArray driverDelays;   // samples, by driver role
};

class CDesignCorrections
{
public:
    // `mode` is the design's (0 single-amp ... 3 subwoofer), `sampleRate` its SampleRate.
    CDesignCorrections(ISpkrEQDesign* design, int mode, float sampleRate,
                       DesignCorrectionState& state, IDesignCorrectionHost& host);

    // The pending set name, first filled with the lowest free "Correction set %d".
    void GetNewSetName(std::string& name);
    // The results of one speaker and the design's parameters into the correction. Data-model
    // failures throw _com_error.
    void CopyDesignParameters(ICorrection* correction, int speaker, IDesignSpeakerResults& results);
    // The correction filters are ready: store them into the target set's corrections.
    void OnCorrectionsReady(IDesignSpeakerResults* results);
    // The calibrated responses are ready: each correction speaker's display block and its
    // measurement's response.
    void OnCalibratedReady(IDesignSpeakerResults* results);

private:
    void StoreCorrections(IDesignSpeakerResults& results, bool& tabAdded);

    ISpkrEQDesign* m_pDesign;
    int m_nMode;
    float m_fSampleRate;
    DesignCorrectionState& m_state;
    IDesignCorrectionHost& m_host;
};
