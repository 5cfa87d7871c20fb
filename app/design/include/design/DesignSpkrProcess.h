#pragma once

// The worker of one speaker design: turns the design's measurements and parameters into
// crossovers, magnitude targets and FIR correction filters. The user-interface side only writes
// parameters and speakers and sets dirty bits under the class-wide lock, then wakes the worker;
// each pass copies the parameters into a working snapshot, turns the dirty bits into pending
// stages and runs the stages of the requested level.
#include "arraymath/MklArray.h"
#include "com/ComTypes.h"
#include "common/InstancePtr.h"
#include "shell/NumericLock.h"
#include "shell/PelmCube.h"
#include "shell/RindleCalls.h"
#include "shell/Thread.h"
#include "win/Sync.h"

#include <numrt/Array.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CBoxInfo;

// Results posted to the design document.
inline constexpr UINT ID_DESIGN_CORRECTIONS = 35080;
inline constexpr UINT ID_DESIGN_TARGET = 35111;
inline constexpr UINT ID_DESIGN_DISPLAY = 35128;
inline constexpr UINT ID_DESIGN_ERROR = 35136;
inline constexpr UINT ID_DESIGN_CROSSOVERS = 35138;
inline constexpr UINT ID_DESIGN_CORRECTION_DISPLAY = 36000;

// Speaker kinds.
inline constexpr int kSpeakerMeasurement = 1;
inline constexpr int kSpeakerCorrection = 7;

// What the design document reads from the data-model object behind a speaker's cube.
struct SpeakerSource
{
    std::string id;       // the object's ID (GUID text)
    std::string sourceId; // a correction's Measurement ID
    float measureStart = 0;
    double splScale = 0;
    double volume = 0;
};

class CDesignSpkrProcess : public CThread, public CMatlabContext
{
public:
    explicit CDesignSpkrProcess(IRindleCalls& calls = GetRindleCalls());
    ~CDesignSpkrProcess() override;

    // The one lock of every speaker design's shared fields. Lock order: the numerical lock, then
    // this one, then the workers' state lock (commands, notifications, error text), which the
    // user-interface side also takes under this one; never the numerical lock under it. The data
    // model's lock comes before this one too, and a cube's array lock after it (PelmCube.h).
    static CCriticalSection& SpkrProcessLock();

    void SetDriverCount(int count);
    void SetMaxDelay(float value);
    float GetMaxDelay();
    void SetGDTol(float value);
    void SetMagTol(float value);
    void SetMaxOffset(float value);
    void SetMeasSmooth(float value);
    void SetMinphaseSmooth(int value);
    void SetCrossoverData(const CMklArray& frequencies, const CMklArray& slopes);
    void SetCrossoverMethod(const std::string& keyword);
    void SetLimitData(const CMklArray& frequencies, const CMklArray& boost, const CMklArray& cut);
    void SetLmtSmooth(float value);
    void SetStepResponseCorr(int on);
    int GetStepResponseCorr();
    void SetGDRangeMin(float value);
    float GetGDRangeMin();
    void SetOptMethod(int method);
    void SetSampleRate(float rate);
    float GetSampleRate();
    // The device's filter lengths for the design type at the design rate.
    void UpdateFilterLengths(const CBoxInfo& box, int designType);
    void SetMeasureWindow(float a, float b);

    // Index of the speaker, -1 when refused.
    int AddSpeaker(CPelmCube* cube, int kind, float sampleRate, double scale,
                   const SpeakerSource& source = {});
    void RemoveSpeaker(CPelmCube* cube);
    int FindSpeaker(CPelmCube* cube);
    int FindSpeakerById(const GUID& id);
    BOOL AreScalesUnity();
    void SetAutoScale(int flags);
    // The worker's own automatic-rescale flag.
    int GetAutoScale();
    float GetSpeakerScale(int index);
    float GetSpeakerTotalScale(int index);
    float GetSpeakerSplScale(int index);
    float GetSpeakerSampleRate(int index);
    void SetSpeakerScale(int index, float scale);
    void SetCorrectionExcluded(int index, int excluded);
    // Hands each speaker's scale to `store` (with the speaker's index) while speaker-scale
    // changes are ignored, and each speaker's SPL scale to its cube's sensitivity.
    template <class F> void StoreScales(F store)
    {
        BeginStoreScales();
        try {
            for (int i = 0; i < GetSpeakerCount(); ++i) {
                store(i, GetSpeakerScale(i));
                if (TInstancePtr<CPelmCube> cube = GetSpeakerCube(i))
                    cube->SetSplScale(GetSpeakerSplScale(i));
            }
        } catch (...) {
        }
        EndStoreScales();
    }
    int GetSpeakerCount();
    TInstancePtr<CPelmCube> GetSpeakerCube(int index);
    // kSpeakerMeasurement or kSpeakerCorrection; 0 outside the list.
    int GetSpeakerKind(int index);
    CMklArray GetSpeakerResponse(int index);
    CMklArray GetSpeakerDisplay(int index);
    CMklArray GetSpeakerResponse(CPelmCube* cube);
    CMklArray GetSpeakerDisplay(CPelmCube* cube);
    CMklArray GetSpeakerCorrection(int index);
    float GetSpeakerAlignDelay(int index);
    float GetSpeakerActDelay(int index);
    float GetSpeakerActGDError(int index);
    float GetSpeakerActMagError(int index);
    float GetSpeakerCorrectionScale(int index);
    CMklArray GetCrossoverResponse();
    int GetCrossoverDelay();
    CMklArray GetCrossoverChannelDelays();
    CMklArray GetTargetResponse();
    // The design's stage: 1 to 3 while the correction design runs, 4 after an error.
    int GetStatus() const { return GetStage(); }
    BOOL IsFullDesignPending() const { return IsRunToEndPending(); }
    // The command is the level of the design.
    int GetLevel() const { return GetCommand(); }
    int GetReturnLevel() const { return GetCommandToResume(); }
    unsigned GetDirty();
    unsigned GetPending() const { return m_nPending; }
    int GetLimitWarning() const { return m_nLimitWarning; }
    int GetPartialFlag() const { return m_nPartial; }
    // The window in samples of the last refresh.
    int GetWindowStartSample() const { return m_snap.windowStart; }
    int GetWindowEndSample() const { return m_snap.windowEnd; }

    // Sets a level; returns the previous one. Level 6, the full design, runs to its end;
    // kStopCommand drops the speakers and ends the worker.
    using CThread::SetCommand;
    UINT SetCommand(UINT level) override;
    void Cancel() override;
    void SetError(const std::string& text, BOOL set);

    // One pass of the loop without its wait (the thread's body runs it; tests drive it).
    void RunPass();
    // What a pass does on a wait: the cancel flag and channel cleared.
    void ClearCancel() override;
    bool IsCancelPending() const { return IsCancelled() != 0; }

    // The display block of one speaker: [V, step, magnitude, phase, group delay, S] with
    // N = 2^nextpow2(L) rows. Callers hold the numerical lock.
    static numrt::Array BuildDisplay(IRindleCalls& calls, const numrt::Array& R,
                                     const numrt::Array& A, int kind, const numrt::Array& F, int L,
                                     double rate);

protected:
    void OnError(std::exception_ptr error) override;
    void Run() override;
    bool IsRunToEnd(int level) const override { return level == kFullDesign; }

private:
    static constexpr int kFullDesign = 6;
    struct CSpeakerCacheData;
    struct CSpeakerData
    {
        float alignDelay = 0;
        double scale = 1.0;
        double rescale = 1.0;
        float level = 0;
        float measureStart = 0;
        float splScale = 0;
        int resultsReady = 0;
        CMklArray response, display, data, correction;
        int columns = 0;
        GUID objectId{};
        GUID sourceId{};
        float sampleRate = 48000;
        int kind = kSpeakerMeasurement;
        float actDelay = 0, actGDError = 0, actMagError = 0, correctionScale = 0;
        int excluded = 0;
        TInstancePtr<CPelmCube> cube;
        CSpeakerCacheData* cache = nullptr;
    };
    struct CSpeakerCacheData
    {
        int state = 0;
        numrt::Array level, splResult, measureStart, distance;
        int columns = 0;
        int alignedLength = 0;
        float sampleRate = 48000;
        numrt::Array third, data, aligned, ppinit, ppinfo, smoothed, scaled, source, rescale;
        int kind = kSpeakerMeasurement;
        GUID objectId{};
        GUID sourceId{};
        CPelmCube* key = nullptr;
    };
    struct Snapshot
    {
        int windowStart = 1, windowEnd = 9601;
        float measSmooth = 0;
        std::string crossoverMethod;
        int crossoverLength = 0;
        float limitSmooth = 0, maxOffset = 0, magTol = 0, gdTol = 0, maxDelay = 0;
        int autoScale = 0;
        std::string optMethod;
        int minphaseSmooth = 0, stepResponseCorr = 0;
        float gdRangeMin = 0;
        int driverCount = 0;
        int filterLengths[3] = {0, 0, 0};
        float sampleRate = 48000;
        numrt::Array crossoverFrequencies, crossoverSlopes, limitFrequencies, maxBoost, maxCut;
    };

    void MarkDirty(unsigned bits, bool wake);
    void BeginStoreScales();
    void EndStoreScales();
    CSpeakerData* SpeakerOf(const CSpeakerCacheData& entry);
    bool Skip(BOOL force, unsigned bits) const;
    void RefreshCache();
    void UpdateCorrectionStates();
    void FullDesign();
    void RunLevel(int level);
    void EndFullDesign();
    // A stage's error: the first one of a design stands (SetError).
    void ReportError(const std::string& text) override;

    // The stages.
    BOOL ExecuteAlignSpeakers(BOOL force);
    BOOL InitialiseMeasurements(BOOL force);
    BOOL ExecuteInitialiseMeas(CSpeakerCacheData* entry, int position);
    BOOL SmoothChange(BOOL force);
    BOOL ExecuteSmoothChange(CSpeakerCacheData* entry, int position);
    BOOL ExecuteRescale(BOOL force);
    BOOL ExecuteDesignXovers(BOOL force);
    BOOL ExecuteInitQMagDesire(BOOL force);
    BOOL ExecuteQMagDesire(BOOL force);
    BOOL ExecuteGDDesire(BOOL force);
    BOOL InitialiseCorrections(BOOL force);
    BOOL ExecuteInitialiseCorr(CSpeakerCacheData* entry, int position);
    numrt::Array ScaledOfRescaled();

    IRindleCalls& m_calls;

    // Shared with the user-interface thread (SpkrProcessLock, or atomic).
    unsigned m_nDirty = 0;
    std::vector<std::unique_ptr<CSpeakerData>> m_speakers;
    int m_nDriverCount = 0;
    float m_fMeasSmooth = 0;
    float m_fLimitSmooth = 0;
    std::string m_strCrossoverMethod;
    int m_nCrossoverLength = 0;
    int m_anFilterLengths[3] = {0, 0, 0};
    float m_fMaxOffset = 0, m_fMagTol = 0, m_fGDTol = 0, m_fMaxDelay = 0;
    float m_fWindowStart = 0, m_fWindowEnd = 200;
    int m_nCrossoverDelay = 0;
    int m_nStoringScales = 0;
    int m_nAutoScale = 0;
    int m_nMinphaseSmooth = 0;
    std::string m_strOptMethod;
    int m_nStepResponseCorr = 0;
    float m_fGDRangeMin = 0;
    float m_fSampleRate = 48000;
    CMklArray m_crossoverFrequencies, m_crossoverSlopes, m_limitFrequencies, m_maxBoost, m_maxCut,
        m_targetResponse, m_crossoverResponse, m_crossoverChannelDelays;

    // The worker's own.
    int m_nLimitWarning = 0;
    int m_nPartial = 0;
    unsigned m_nPending = 0;
    bool m_bFirstRefresh = true;
    bool m_bLevelSeen = false;
    Snapshot m_snap;
    numrt::Array m_crossoverFilters, m_magnitudeTarget, m_targetCrossovers, m_correctionFilters,
        m_targetResult;
    std::vector<std::unique_ptr<CSpeakerCacheData>> m_cache;
};
