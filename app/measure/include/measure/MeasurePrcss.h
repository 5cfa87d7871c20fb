#pragma once

// One measurement pass of a set of device outputs, on the thread "Measurement Thread": device
// description and levels, signal preparation, filtering off, measurement image and test signal,
// set-up, run, status polls, read-back and analysis. The user-interface thread builds it with
// one request, starts it, polls stage and progress and reads the one result once the stage is 4
// (finished or cancelled) or 5 (failed).
#include "measure/DeviceBusy.h"
#include "measure/MeasureAnalysis.h"
#include "measure/SolveToeplitz.h"

#include "link/BoxInfo.h"
#include "link/LinkWrap.h"
#include "shell/NumericLock.h"
#include "shell/Thread.h"
#include "win/Sync.h"

#include <numrt/Array.h>

#include <atomic>
#include <string>
#include <vector>

class CFilterFlashBlock;

// What the sheet asks of one pass.
struct MeasureRequest
{
    std::vector<float> signal; // the test signal, also the number of samples recorded
    int signalId = 0;          // identity word of the signal
    int sampleRate = 48000;    // 48000 or 96000
    unsigned inputMask = 1;
    unsigned outputMask = 0; // the outputs that play the signal
    int averages = 1;
    bool levelRun = false;    // the level-setting run: plays until cancelled, never reads
    bool applyFilter = false; // pass the signal through measFilter (column 1)
    numrt::Array measFilter;
    bool highPass = false; // protect the driver with a high-pass at highPassFreq
    float highPassFreq = 0.0f;
    bool useProfile = false; // measure through the filters of device profile `profile`
    int profile = 0;
    bool forceSignal = true;       // send the signal even when the device holds it
    bool compressedSignal = false; // flash16 pairs when the device takes them
    bool quiet = false;            // the status polls wait for the quiet gate
    bool paraMeasure = false;      // option bit 0x80
    bool option100 = false;
    bool option200 = true;
    bool zefImage = false;     // the measurement image in the zef layout
    int ioConfig = 0;          // PQIOConfig bits
    numrt::Array micData{1.0}; // the microphone's response, or the scalar 1
    int micSampleRate = 48000;
    int micCalMethod = 1; // PQ_CAL_INVERSE 0, PQ_CAL_FORWARD 1
    int micDelay = 0;     // samples
    float micScale = 1.0f;
    float micHeight = 1.0f;
    float micDistance = 1.0f;
    bool wantDelay = false;      // work out the device delay
    bool wantReflection = false; // and the first reflection (only with the delay)
};

// What one pass gives; complete once the stage is 4 or 5.
struct MeasureResult
{
    numrt::Array response; // the impulse response, one column; empty when none
    float snr = 0.0f;      // the estimate in dB (first the device's confidence figure)
    float delayMs = 0.0f;
    float reflectionMs = 0.0f;
    float volumeDb = 0.0f; // the output volume of the first device read
    int signalId = 0;      // the identity the device now holds: bit 0x20 when filtered here
    numrt::Array micData;  // the microphone's response at the measurement's rate
};

class CMeasurePrcss : public CThread, public CMatlabContext, public CMathProgressWrap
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
    explicit CMeasurePrcss(MeasureRequest request, CLink* link = nullptr);

    const MeasureRequest& GetRequest() const { return m_request; }
    // Read once the stage says 4 or 5: the stage is written last.
    const MeasureResult& GetResult() const { return m_result; }

    using CThread::IsCancelled;
    int IsCancelled() override { return CThread::IsCancelled(); }
    using CThread::GetProgress;
    // The current stage's percent.
    int GetProgress() override { return GetProgress(kCurrentStage); }
    int GetProgress(int stage) const;
    int GetStageCount() override { return 6; }
    int GetLastError() const { return m_nLastError.load(std::memory_order_acquire); }
    // A failed pass ended with the link down: the device stopped answering.
    bool IsLinkLost() const { return m_bLinkLost.load(std::memory_order_acquire); }
    BOOL IsBoxFiltering() const;
    // The option word of the measurement set-up.
    int MeasureOptionWord() const;

    // Builds the measurement image of `filters` (one column per output of the request's mask);
    // returns its length in words, 0 when it cannot be built.
    int BuildMeasureImage(CFilterFlashBlock* image, const numrt::Array& filters);
    // The protective high-pass pair (low-pass, high-pass), one per column.
    void DesignLowXover(numrt::Array& out);

    // The gate of a quiet pass: set once the user has confirmed.
    CEvent m_QuietEvent{FALSE, TRUE};

protected:
    ~CMeasurePrcss() override;

    void Run() override;
    void OnError(std::exception_ptr error) override;

private:
    void RunStateMachine();
    // One device call's result: kept as the pass's result and, when negative, the log text
    // formatted with it and the next state MEASURE_ERROR. True when it succeeded.
    bool Check(int result, const char* format);
    void Fail(const std::string& text);
    // A stage's error ends the pass (Fail); the base keeps the text once the pass has failed.
    void ReportError(const std::string& text) override { Fail(text); }
    void SetProgress(int stage, int percent);
    bool SignalMustBeSent(int deviceId) const;
    // The signal preparation of MEASURE_FILTER, and the measurement image in `image` when the
    // device filters; sets the next state.
    void PrepareSignal(CFilterFlashBlock* image);
    void Analyse();
    // Waits for the quiet gate; false when the pass was cancelled or the program shuts down.
    bool WaitForQuietGate();
    int TransferProgress(int percent, bool withSignal) const;
    int SignalLength() const { return static_cast<int>(m_request.signal.size()); }

    MeasureRequest m_request;
    MeasureResult m_result;
    CDeviceBusy m_DeviceBusy;
    CLinkWrap m_Link;
    int m_nState = MEASURE_START;
    std::vector<DWORD> m_pCompressed;
    std::atomic<int> m_nProgress[6] = {};
    std::atomic<int> m_nLastError{0};
    std::atomic<bool> m_bLinkLost{false};
    CBoxInfo m_BoxInfo;
    CCriticalSection m_csState;

    // Working values of one pass.
    int m_nResult = 0;    // last link result
    std::string m_strLog; // log text of the failure
    float m_afLevels[17] = {};
    float* m_pSignal = nullptr; // the signal sent: the request's or the filtered copy
    std::vector<float> m_filteredSignal;
    numrt::Array m_XovFFT;
    std::vector<double> m_readData;
    int m_nImageWords = 0;
    int m_nPrepared = 0; // progress of the signal preparation (b)
    bool m_bSendSignal = false;
    std::vector<int> m_image;
};
