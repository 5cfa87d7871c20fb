#pragma once

// The worker of a room design: brings every listening position to one sample rate, prepares and
// smooths it and analyses it into impulse, magnitude, phase and group-delay curves for the
// document. It re-runs only what a change makes necessary and reports by posted command ids.
#include "arraymath/MklArray.h"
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

inline constexpr UINT ID_ROOM_RATE_CHANGED = 35123;
inline constexpr UINT ID_ROOM_ANALYSED = 35128;
inline constexpr UINT ID_ROOM_ERROR = 35136;
// A request (Preset Equalizer, Calculate new correction) has its result ready.
inline constexpr UINT ID_ROOM_RESULT = 35137;

inline constexpr int kRoomPresetEq = 19;
inline constexpr int kRoomCalculate = 20;

// What a finished request hands to the document: the equaliser as the room stores it (3 rows:
// frequency, band-edge ratio, gain; a column per band) and, for a correction, its filter.
struct RoomRequestResult
{
    int command = 0; // 0: none
    CMklArray equaliser;
    CMklArray correction;
};

class CDesignRoomProcess : public CThread, public CMatlabContext
{
public:
    explicit CDesignRoomProcess(IRindleCalls& calls = GetRindleCalls());
    ~CDesignRoomProcess() override;

    // The one lock of every room design's shared fields. Lock order: the numerical lock, then
    // this one, then the workers' state lock; never the numerical lock under it. The data
    // model's lock comes before this one too, and a cube's array lock after it (PelmCube.h).
    static CCriticalSection& RoomProcessLock();

    // The position's index (also when the cube is a position already), -1 when refused.
    int AddPosition(CPelmCube* cube, float sampleRate);
    void RemovePosition(CPelmCube* cube);
    void SetLevel(float level);
    float GetLevel();
    void SetEqPointCount(int count);
    void SetEqParameters(const CMklArray& frequencies, const CMklArray& gains, const CMklArray& q);
    // Commands: 1 and 2 analyse for a chart, the requests (kRoomPresetEq, kRoomCalculate) run to
    // their end, kStopCommand drops the positions and ends the worker.
    using CThread::SetCommand;
    UINT SetCommand(UINT command) override;
    BOOL IsResultPending() const { return IsRunToEndPending(); }
    CMklArray GetPositionAnalysis(CPelmCube* cube);
    CMklArray GetPositionResampled(CPelmCube* cube);
    CMklArray GetAverage();
    // The finished request's result, once; command 0 when there is none.
    RoomRequestResult TakeResult();
    float GetSampleRate();
    // The analysis' stage: 3 after an error.
    int GetState() const { return GetStage(); }
    int GetPositionCount();
    // Hands each position's cube and weight to `write` (the document stores the weight as the
    // position's Scale); an exception ends the walk.
    template <class F> void WritePositionScales(F write)
    {
        std::vector<std::pair<TInstancePtr<CPelmCube>, float>> scales;
        {
            CSingleLock lock(&RoomProcessLock(), TRUE);
            for (const auto& p : m_positions)
                if (p->cube)
                    scales.emplace_back(p->cube, p->scale);
        }
        try {
            for (auto& [cube, scale] : scales)
                write(cube.get(), scale);
        } catch (...) {
        }
    }
    void SetError(const std::string& text, BOOL set);

    // One pass of the loop without its wait (the thread's body runs it; tests drive it).
    void RunPass();

    // [Pp, magnitude, phase, group delay, Xp], nfft = 2^nextpow2(rows of X) rows. Callers hold
    // the numerical lock.
    static numrt::Array AnalyseRoom(IRindleCalls& calls, const numrt::Array& P,
                                    const numrt::Array& X, double rate);

protected:
    void OnError(std::exception_ptr error) override;
    void Run() override;
    bool IsRunToEnd(int command) const override { return (command & 0x10) != 0; }

private:
    struct CPositionCacheData
    {
        int state = 0;
        float sampleRate = 48000;
        numrt::Array data, x, ppinit, ppinfo, smoothed;
        CPelmCube* key = nullptr;
    };
    struct CPositionData
    {
        float scale = 1.0f;
        CMklArray analysis, measurements, resampled;
        float sampleRate = 48000;
        TInstancePtr<CPelmCube> cube;
        CPositionCacheData* cache = nullptr;
    };

    void RefreshCache();
    int ExecuteInitialise(int force);
    int ExecuteSmoothChange(int force);
    // The average of the positions, when their analysis or weights changed.
    void ExecuteAverage();
    // A pending request's stage: state 1 while it works, 2 with its result.
    void ExecuteRequest(int command);
    // The request is no longer wanted (cancelled, replaced or the worker stops).
    bool RequestDropped(int command) const;
    // A stage's error: it ends the analysis (SetError).
    void ReportError(const std::string& text) override;

    IRindleCalls& m_calls;
    int m_nChange = 0;
    std::vector<std::unique_ptr<CPositionData>> m_positions;
    float m_fLevel = 0;
    int m_nEqPointCount = 0;
    CMklArray m_eqFrequencies, m_eqQ, m_eqGains, m_average;
    std::vector<double> m_weights;
    int m_nMeasurementsPerPosition = 0;
    int m_nWork = 0;
    float m_fSampleRate = 48000;
    float m_fSmoothness = 0;
    numrt::Array m_eqFrequenciesRt, m_eqQRt, m_eqGainsRt, m_weightsRt;
    bool m_bAverageStale = false;
    numrt::Array m_averageRt; // dB, the worker thread's copy of the average
    RoomRequestResult m_result;
    std::vector<std::unique_ptr<CPositionCacheData>> m_cache;
    bool m_bFirstPass = true;
};
