#pragma once

// The viewer's worker: smoothing, normalisation and EQ-fit requests, each kept under a key with
// its inputs and results, worked off in the background and announced to the viewer by posted
// command ids; the viewer collects each result by its key.
#include "arraymath/MklArray.h"
#include "shell/NumericLock.h"
#include "shell/RindleCalls.h"
#include "shell/Thread.h"
#include "win/Sync.h"

#include <numrt/Array.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

// Notifications of finished work.
inline constexpr UINT ID_VIEWER_SMOOTHED = 35128;
inline constexpr UINT ID_VIEWER_NORMALISED = 13238;
inline constexpr UINT ID_VIEWER_EQ_FITTED = 13239;

// Request kinds (the first state of a request).
inline constexpr int kViewerSmooth = 0;
inline constexpr int kViewerNormalise = 5;
inline constexpr int kViewerEqFit = 7;

class CTavoViewerProcess : public CThread, public CMatlabContext
{
public:
    explicit CTavoViewerProcess(IRindleCalls& calls = GetRindleCalls());
    ~CTavoViewerProcess() override;

    // The key of the new request; 0 (nothing added) when every key is taken by a live request.
    std::uint16_t AddRequest(const CMklArray* response, float sampleRate, float smoothing, int kind,
                             float minFrequency, float maxFrequency, int bandCount, float maxBoost,
                             float maxCut, int paraEq, int common);
    void ChangeSmoothing(std::uint16_t key, float smoothing);
    // Once per result.
    BOOL GetSmoothResult(std::uint16_t key, CMklArray* response, CMklArray* faces);
    // As often as asked.
    BOOL GetNormResult(std::uint16_t key, float* scale);
    // Once per result; Q values read back from the fit's bandwidth values.
    BOOL GetEqResult(std::uint16_t key, CMklArray* frequencies, CMklArray* gains, CMklArray* q);

    // One pass over every request (the loop's work after a wake); tests drive it directly.
    void RunPass();
    // The last key issued, for tests of the key wrap.
    void SetLastKey(int key);
    int GetState(std::uint16_t key);

protected:
    void OnError(std::exception_ptr) override {}
    void Run() override;

private:
    struct Entry
    {
        CCriticalSection lock;
        int key = 0;
        CMklArray response;
        CMklArray faces;
        float scale = 0;
        float smoothing = 0;
        float minFrequency = 0, maxFrequency = 0;
        int bandCount = 0;
        float maxBoost = 0, maxCut = 0;
        int paraEq = 0, common = 0;
        int state = 0;
        int changed = 0;
        int ready = 0;
        float sampleRate = 48000;
        numrt::Array ppinit, ppinfo;
        CMklArray gains, q, centres;
    };

    Entry* NextEntry(int afterKey);
    Entry* FindEntry(std::uint16_t key);
    bool InitPreprocess(Entry& e);
    bool Smooth(Entry& e);
    bool PostProcess(Entry& e);
    bool Normalise(Entry& e);
    bool FitEq(Entry& e);

    IRindleCalls& m_calls;
    // Taken before an entry's lock; the worker never holds it while it holds an entry's.
    CCriticalSection m_mapLock;
    std::map<std::uint16_t, std::unique_ptr<Entry>> m_requests;
    int m_nLastKey = 0;
};
