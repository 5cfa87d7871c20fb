#pragma once

// One measurement pass of a set of device outputs, on the thread "Measurement Thread": device
// description and levels, signal preparation, filtering off, measurement image and test signal,
// set-up, run, status polls, read-back and analysis. The user-interface thread builds it, fills
// the request members, starts it, polls stage and progress and reads the results once the stage
// is 4 (finished or cancelled) or 5 (failed).
#include "measure/DeviceBusy.h"
#include "measure/MeasureAnalysis.h"
#include "measure/SolveToeplitz.h"

#include "common/Instance.h"
#include "link/BoxInfo.h"
#include "link/LinkWrap.h"
#include "shell/NumericLock.h"
#include "win/Sync.h"
#include "win/Thread.h"

#include <numrt/Array.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFilterFlashBlock;

class CMeasurePrcss : public CMatlabContext, public CInstance, public CMathProgressWrap
{
public:
    enum State {
        MEASURE_START = 0,
        MEASURE_GETINFO = 1,
        MEASURE_FILTER = 2,
        MEASURE_GETSTAT = 3,
        MEASURE_FDIS = 4,
        MEASURE_MDIS = 5,
        MEASURE_GETSRCTYPE = 8,
        MEASURE_SENDSRC = 9,
        MEASURE_SENDSRCWAIT = 10,
        MEASURE_SENDFILT = 11,
        MEASURE_SENDFILTWAIT = 12,
        MEASURE_MANUALLEV_SETUP = 13,
        MEASURE_MANUALLEV_RUN = 14,
        MEASURE_MANUALLEV_WAIT = 15,
        MEASURE_SETUP = 16,
        MEASURE_RUN = 17,
        MEASURE_STATUS = 18,
        MEASURE_CONFID = 20,
        MEASURE_READ = 21,
        MEASURE_READWAIT = 22,
        MEASURE_DECONVOLVE = 23,
        MEASURE_FINISH = 24,
        MEASURE_ERROR = 25,
        MEASURE_EXIT = 26,
    };
    static constexpr int kStageFinished = 4;
    static constexpr int kStageFailed = 5;
    static constexpr int kCurrentStage = 6;

    // Attached to the measurement services' link unless one is given.
    explicit CMeasurePrcss(CLink* link = nullptr);

    void Delete() override;

    void Start(int manualLevel);
    void Cancel() { m_bCancel.store(1, std::memory_order_release); }
    int IsCancelled() override { return m_bCancel.load(std::memory_order_acquire); }
    BOOL IsRunning() const;
    // Read with acquire: once it says 4 or 5, the results of the pass are complete.
    int GetStage() const { return m_nStage.load(std::memory_order_acquire); }
    int GetProgress(int stage) const;
    int GetLastError() const { return m_nLastError.load(std::memory_order_acquire); }
    BOOL IsBoxFiltering() const;
    // The option word of the measurement set-up.
    int MeasureOptionWord() const;

    // Builds the measurement image of `filters` (one column per output of m_nOutputMask);
    // returns its length in words, 0 when it cannot be built.
    int BuildMeasureImage(CFilterFlashBlock* image, const numrt::Array& filters);
    // The protective high-pass pair (low-pass, high-pass), one per column.
    void DesignLowXover(numrt::Array& out);

    // Results.
    numrt::Array m_Result;
    // Requests.
    numrt::Array m_MeasFilter;
    numrt::Array m_MicData;

private:
    CDeviceBusy m_DeviceBusy;

public:
    CLinkWrap m_Link;
    int m_nMicCalMethod = 1;
    int m_nMicDelay = 0;
    unsigned m_nInputMask = 1;
    unsigned m_nOutputMask = 0;
    int m_nAverages = 1;
    float* m_pSignal = nullptr;
    float* m_pSignalSaved = nullptr;
    int m_nSignalLength = 0;
    int m_nSampleRate = 48000;
    int m_nMicSampleRate = 48000;
    int m_nSignalLengthSaved = 0;
    int m_nSignalId = 0;
    float m_fSNR = 0.0f;
    float m_fHighPassFreq = 0.0f;
    int m_bUseProfile = 0;
    int m_bHighPass = 0;
    int m_bApplyFilter = 0;
    int m_bForceSignal = 1;
    float* m_pDelayMs = nullptr;
    float* m_pReflectionMs = nullptr;
    float m_fMicHeight = 1.0f;
    float m_fMicDistance = 1.0f;
    CEvent m_QuietEvent{FALSE, TRUE};
    int m_bQuiet = 0;
    float* m_pVolumeDb = nullptr;
    float m_fMicScale = 1.0f;
    int m_nProfile = 0;
    int m_bCompressedSignal = 0;
    int m_bParaMeasure = 0;
    int m_bOption100 = 0;
    int m_bOption200 = 1;
    int m_nIOConfig = 0;
    int m_bZefImage = 0;

private:
    ~CMeasurePrcss() override;

    DWORD ThreadProc();
    void RunStateMachine();
    // One device call's result: kept as the pass's result and, when negative, the log text
    // formatted with it and the next state MEASURE_ERROR. True when it succeeded.
    bool Check(int result, const char* format);
    void Fail(const std::string& text);
    void SetStage(int stage) { m_nStage.store(stage, std::memory_order_release); }
    void SetProgress(int stage, int percent);
    bool SignalMustBeSent(int deviceId) const;
    // The signal preparation of MEASURE_FILTER, and the measurement image in `image` when the
    // device filters; sets the next state.
    void PrepareSignal(CFilterFlashBlock* image);
    void Analyse();
    // Waits for the quiet gate; false when the pass was cancelled or the program shuts down.
    bool WaitForQuietGate();
    int TransferProgress(int percent, bool withSignal) const;

    int m_bManualLevel = 0;
    std::atomic<int> m_bCancel{0};
    mutable std::mutex m_threadLock; // guards m_pThread
    std::shared_ptr<CWinThread> m_pThread;
    int m_nState = MEASURE_START;
    std::vector<DWORD> m_pCompressed;
    std::atomic<int> m_nStage{0};
    std::atomic<int> m_nProgress[6] = {};
    std::atomic<int> m_nLastError{0};
    CBoxInfo m_BoxInfo;
    CCriticalSection m_csState;

    // Working values of one pass.
    int m_nResult = 0;     // last link result
    std::string m_strLog;  // log text of the failure
    float m_afLevels[17] = {};
    std::vector<float> m_filteredSignal;
    numrt::Array m_XovFFT;
    numrt::Array m_readBuffer;
    std::vector<double> m_readData;
    int m_nImageWords = 0;
    int m_nPrepared = 0;  // progress of the signal preparation (b)
    bool m_bSendSignal = false;
    std::vector<int> m_image;
};
