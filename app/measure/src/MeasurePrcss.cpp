#include "measure/MeasurePrcss.h"

#include "measure/MeasureServices.h"

#include "device/KwtFlashBlock.h"
#include "device/ParaEqPoint.h"
#include "device/ZefFlashBlock.h"
#include "shell/RindleCalls.h"
#include "shell/SmallHelpers.h"
#include "shell/ThreadRegistry.h"
#include "win/Path.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <span>

namespace {

using numrt::Array;


constexpr int kVolumeLevel = 16;
constexpr int kLevelRunAverages = 0x7FFFFFFF;

std::string Formatted(const char* format, int value)
{
    char text[200];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

Array FloatColumn(const float* values, int count)
{
    Array x = numrt::zeros(Array(static_cast<double>(count)), Array(1.0));
    double* p = x.mutableRealData();
    for (int i = 0; i < count; ++i)
        p[i] = values[i];
    return x;
}

std::vector<float> ToFloats(const Array& y)
{
    const double* p = y.realData();
    std::vector<float> out(static_cast<std::size_t>(y.numel()));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(p[i]);
    return out;
}

// Column 1 of a filter array (a vector is its own column).
Array FirstColumn(const Array& a)
{
    if (a.isEmpty() || a.rows() == 1 || a.cols() == 1)
        return numrt::reshape(a, Array(static_cast<double>(a.numel())), Array(1.0));
    return a(numrt::all, 1);
}

} // namespace

CMeasurePrcss::CMeasurePrcss(CLink* link)
{
    Enter();
    m_Result = Array();
    m_MeasFilter = Array();
    m_MicData = Array(1.0);
    Leave();
    m_Link.SetLink(link != nullptr ? link : GetMeasureServices()->GetLink());
}

CMeasurePrcss::~CMeasurePrcss() = default;

void CMeasurePrcss::Delete()
{
    Cancel();
    while (IsRunning())
        Sleep(100);
    delete this;
}

BOOL CMeasurePrcss::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_threadLock);
    return m_pThread != nullptr;
}

int CMeasurePrcss::GetProgress(int stage) const
{
    if (stage == kCurrentStage)
        stage = GetStage();
    if (stage < 0 || stage > 5)
        return 0;
    return m_nProgress[stage].load(std::memory_order_acquire);
}

void CMeasurePrcss::SetProgress(int stage, int percent)
{
    m_nProgress[stage].store(percent, std::memory_order_release);
}

BOOL CMeasurePrcss::IsBoxFiltering() const
{
    if (m_bUseProfile)
        return FALSE;
    const bool supported = m_nSampleRate == 96000 ? m_BoxInfo.Supports96kMeasThroughBox() != 0
                                                  : m_BoxInfo.SupportsMeasThroughBox() != 0;
    return supported && (m_bApplyFilter || m_bHighPass) ? TRUE : FALSE;
}

int CMeasurePrcss::MeasureOptionWord() const
{
    unsigned bits = 0;
    if (m_nSampleRate == 96000)
        bits |= 0x40;
    if (m_bParaMeasure)
        bits |= 0x80;
    if (m_bOption100)
        bits |= 0x100;
    if (m_bOption200)
        bits |= 0x200;
    unsigned word = 0;
    if (m_bUseProfile)
        word = static_cast<unsigned>(m_nProfile) | bits | 0x1000;
    else if (IsBoxFiltering())
        word = bits | 0x2000;
    else
        word = bits | 0xFFFF0000u;
    return static_cast<int>(word);
}

void CMeasurePrcss::Start(int manualLevel)
{
    std::shared_ptr<CWinThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_threadLock);
        if (m_pThread)
            return;
        m_bCancel.store(0, std::memory_order_release);
        m_bManualLevel = manualLevel;
        {
            CNumericLockScope numeric;
            m_Result = Array();
        }
        thread = CWinThread::Begin(
            "Measurement Thread", [this] { return ThreadProc(); }, CREATE_SUSPENDED);
        if (!thread)
            return;
        m_pThread = thread;
    }
    // The thread's own reference is taken before it runs: a pass that ends at once must not
    // drop the owner's reference.
    AddRef();
    thread->ResumeThread();
}

DWORD CMeasurePrcss::ThreadProc()
{
    std::shared_ptr<CWinThread> self;
    {
        std::lock_guard<std::mutex> lock(m_threadLock);
        self = m_pThread;
    }
    GetThreadRegistry().RegisterThread("Measurement Thread", self);
    MeasurementSemaphore().Lock(INFINITE);
    Enter();
    RunStateMachine();
    Leave();
    GetThreadRegistry().UnregisterThread();
    {
        std::lock_guard<std::mutex> lock(m_threadLock);
        m_pThread.reset();
    }
    MeasurementSemaphore().Unlock();
    Release(); // may delete the object: nothing after it touches a member
    return 1;
}

bool CMeasurePrcss::Check(int result, const char* format)
{
    m_nResult = result;
    if (result >= 0)
        return true;
    Fail(Formatted(format, result));
    return false;
}

void CMeasurePrcss::Fail(const std::string& text)
{
    m_strLog = text;
    m_nState = MEASURE_ERROR;
}

bool CMeasurePrcss::SignalMustBeSent(int deviceId) const
{
    return m_bForceSignal || deviceId != m_nSignalId || (deviceId & 0x20) != 0 ||
           (m_nSignalId & 0x20) != 0;
}

int CMeasurePrcss::TransferProgress(int p, bool withSignal) const
{
    const int b = m_nPrepared;
    const int s = m_nImageWords;
    const long long n = m_nSignalLength;
    long long progress = 0;
    if (m_nState == MEASURE_SENDFILTWAIT) {
        progress = withSignal ? b + (p * static_cast<long long>(s) / (n + s)) * (100 - b) / 100
                              : b + p * (100 - b) / 100;
    } else {
        progress = b + ((n * p + 100LL * s) / (n + s)) * (100 - b) / 100;
    }
    return static_cast<int>(static_cast<double>(progress) * 0.9);
}

bool CMeasurePrcss::WaitForQuietGate()
{
    // The gate opens when the user has confirmed; a cancel or the program's end must not be
    // held up by it.
    CWaitable* const objects[] = {&m_QuietEvent, &MeasureShutdownEvent()};
    for (;;) {
        const DWORD got = WaitForMultipleObjects(2, objects, FALSE, 100);
        if (got == WAIT_OBJECT_0)
            return true;
        if (got == WAIT_OBJECT_0 + 1) {
            Cancel();
            return false;
        }
        if (IsCancelled())
            return false;
    }
}

void CMeasurePrcss::RunStateMachine()
{
    CKwtFlashBlock kwtImage;
    CZefFlashBlock zefImage;
    m_strLog.clear();
    int infoTries = 2;
    float* const requestedSignal = m_pSignal;
    m_Result = Array();
    if (m_pVolumeDb != nullptr)
        *m_pVolumeDb = 0.0f;
    bool failed = false;
    {
        CSingleLock lock(&m_csState, TRUE);
        SetStage(0);
        for (auto& p : m_nProgress)
            p.store(0, std::memory_order_release);
        m_nLastError.store(0, std::memory_order_release);
        m_nState = MEASURE_START;
    }
    m_nResult = 0;
    Leave();

    while (m_nState != MEASURE_EXIT) {
        Sleep(0);
        if (IsCancelled() && m_nState != MEASURE_FINISH && m_nState != MEASURE_ERROR) {
            switch (m_nState) {
            case MEASURE_SENDSRCWAIT:
            case MEASURE_READWAIT:
                m_Link.UserCancelXmodem();
                break;
            case MEASURE_MANUALLEV_RUN:
            case MEASURE_MANUALLEV_WAIT:
            case MEASURE_RUN:
            case MEASURE_STATUS:
                m_nResult = m_Link.MeasCancel();
                break;
            default:
                break;
            }
            m_nState = MEASURE_FINISH;
        }
        switch (m_nState) {
        case MEASURE_START:
            m_pSignalSaved = m_pSignal;
            m_nSignalLengthSaved = m_nSignalLength;
            SetStage(0);
            m_nState = MEASURE_GETINFO;
            break;
        case MEASURE_GETINFO: {
            int result = m_Link.GetBoxInfo(&m_BoxInfo);
            if (result >= 0) {
                float levels[kLevelCount] = {};
                result = m_Link.GetAllLevels(levels, kLevelCount);
                // A failed read leaves the volume alone: its buffer holds nothing.
                if (result >= 0) {
                    std::copy(std::begin(levels), std::end(levels), m_afLevels);
                    if (m_pVolumeDb != nullptr && levels[kVolumeLevel] > 0.0f)
                        *m_pVolumeDb = 20.0f * std::log10(levels[kVolumeLevel]);
                }
            }
            m_nResult = result;
            if (result >= 0) {
                m_nState = MEASURE_FILTER;
            } else if (--infoTries > 0) {
                Sleep(500);
            } else {
                Fail(Formatted("Measurement Error in GetInfo: %d\n", result));
            }
            break;
        }
        case MEASURE_FILTER:
            Enter();
            try {
                PrepareSignal(m_bZefImage ? static_cast<CFilterFlashBlock*>(&zefImage)
                                          : &kwtImage);
            } catch (const numrt::Error& e) {
                Fail("Error in measure filter signal: " + e.message() + "\n");
            } catch (...) {
                Fail("Error in measure filter signal: Unhandled exception.\n");
            }
            Leave();
            break;
        case MEASURE_GETSTAT: {
            int status = 0;
            if (Check(m_Link.GetStatus(&status), "Error in measure get prev stat: %d\n"))
                m_nState = MEASURE_FDIS;
            break;
        }
        case MEASURE_FDIS:
            if (Check(m_Link.FilterEnable(0, 0), "Error in measure MEASURE_FDIS: %d\n"))
                m_nState = MEASURE_MDIS;
            break;
        case MEASURE_MDIS:
            if (Check(m_Link.MeasClearConfig(), "Error in measure MEASURE_MDIS: %d\n"))
                m_nState = MEASURE_GETSRCTYPE;
            break;
        case MEASURE_GETSRCTYPE: {
            int deviceId = 0;
            if (Check(m_Link.MeasGetSrcType(&deviceId), "Error in measure MEASURE_GETSRCTYPE: %d\n")) {
                m_bSendSignal = SignalMustBeSent(deviceId);
                m_nState = IsBoxFiltering() ? MEASURE_SENDFILT : MEASURE_SENDSRC;
            }
            break;
        }
        case MEASURE_SENDFILT:
            if (Check(m_Link.WriteProg(m_nImageWords, 0, m_image.data()),
                      "Error in measure MEASURE_SENDFILT: %d\n"))
                m_nState = MEASURE_SENDFILTWAIT;
            break;
        case MEASURE_SENDFILTWAIT:
        case MEASURE_SENDSRCWAIT:
        case MEASURE_READWAIT: {
            const int p = m_Link.WaitXmodem();
            const int stage = m_nState == MEASURE_READWAIT ? 2 : 0;
            SetProgress(stage, stage == 2 ? p : TransferProgress(p, m_bSendSignal));
            if (p >= 100) {
                sLinkInfo info{};
                m_Link.GetLinkInfo(info);
                const char* text = m_nState == MEASURE_SENDFILTWAIT
                                       ? "Error in measure MEASURE_SENDFILTWAIT: %d\n"
                                   : m_nState == MEASURE_SENDSRCWAIT
                                       ? "Error in measure MEASURE_SENDSRCWAIT: %d\n"
                                       : "Error in measure MEASURE_READWAIT: %d\n";
                if (info.nXmdmError != XE_NONE) {
                    m_nResult = -std::abs(info.nXmdmError);
                    Fail(Formatted(text, info.nXmdmError));
                } else if (m_nState == MEASURE_SENDFILTWAIT) {
                    m_nState = MEASURE_SENDSRC;
                } else if (m_nState == MEASURE_SENDSRCWAIT) {
                    m_pCompressed.clear();
                    m_nState = m_bManualLevel ? MEASURE_MANUALLEV_SETUP : MEASURE_SETUP;
                } else {
                    m_nState = MEASURE_DECONVOLVE;
                }
            }
            Sleep(m_nState == MEASURE_READWAIT ? 500 : 100);
            break;
        }
        case MEASURE_SENDSRC: {
            if (!m_bSendSignal) {
                m_nState = m_bManualLevel ? MEASURE_MANUALLEV_SETUP : MEASURE_SETUP;
                break;
            }
            if (m_bCompressedSignal && m_Link.GetCachedInfo().SupportsCompressedMSignals()) {
                std::vector<DWORD> packed;
                double scale = -1;
                {
                    CNumericLockScope numeric;
                    scale = OptimumScale(
                        std::span<const float>(m_pSignal, static_cast<std::size_t>(m_nSignalLength)),
                        packed);
                }
                if (scale < 0) {
                    m_nResult = -1;
                    Fail("Error scaling compressed signal");
                    break;
                }
                m_pCompressed.assign(static_cast<std::size_t>(m_nSignalLength / 2), 0);
                std::copy_n(packed.begin(), std::min(packed.size(), m_pCompressed.size()),
                            m_pCompressed.begin());
                if (Check(m_Link.MeasSetSignal(m_nSignalLength / 2,
                                               reinterpret_cast<unsigned*>(m_pCompressed.data()),
                                               m_nSignalId, static_cast<float>(scale)),
                          "Error in measure MEASURE_SENDSRC: %d\n"))
                    m_nState = MEASURE_SENDSRCWAIT;
            } else if (Check(m_Link.MeasSetSignal(m_nSignalLength, m_pSignal, m_nSignalId),
                             "Error in measure MEASURE_SENDSRC: %d\n")) {
                m_nState = MEASURE_SENDSRCWAIT;
            }
            break;
        }
        case MEASURE_MANUALLEV_SETUP:
        case MEASURE_SETUP: {
            const bool level = m_nState == MEASURE_MANUALLEV_SETUP;
            if (Check(m_Link.MeasConfig(level ? kLevelRunAverages : m_nAverages, m_nInputMask,
                                        m_nOutputMask, m_nSignalLength, MeasureOptionWord()),
                      level ? "Error in measure MEASURE_MANUALLEV_SETUP: %d\n"
                            : "Error in measure MEASURE_SETUP: %d\n")) {
                SetProgress(0, 100);
                Sleep(100);
                m_nState = level ? MEASURE_MANUALLEV_RUN : MEASURE_RUN;
            }
            break;
        }
        case MEASURE_MANUALLEV_RUN:
        case MEASURE_RUN: {
            const bool level = m_nState == MEASURE_MANUALLEV_RUN;
            SetStage(1);
            if (Check(m_Link.Measure(), level ? "Error in measure MEASURE_MANUALLEV_RUN: %d\n"
                                              : "Error in measure MEASURE_RUN: %d\n"))
                m_nState = level ? MEASURE_MANUALLEV_WAIT : MEASURE_STATUS;
            break;
        }
        case MEASURE_MANUALLEV_WAIT:
            if (m_Link.IsLinkOK()) {
                Sleep(100);
            } else {
                m_nResult = RC_NOT_SENT;
                Fail("Link has been lost\n");
            }
            break;
        case MEASURE_STATUS: {
            if (m_bQuiet && !WaitForQuietGate())
                break; // the cancel is handled at the top of the loop
            int percent = 0;
            if (Check(m_Link.MeasStatus(&percent), "Error in measure MEASURE_STATUS: %d\n")) {
                SetProgress(1, percent);
                Sleep(500);
                if (percent >= 100)
                    m_nState = MEASURE_CONFID;
            }
            break;
        }
        case MEASURE_CONFID:
            SetStage(2);
            if (Check(m_Link.MeasConfidence(static_cast<int>(m_nInputMask), &m_fSNR),
                      "Error in measure MEASURE_CONFID: %d\n"))
                m_nState = MEASURE_READ;
            break;
        case MEASURE_READ: {
            try {
                CNumericLockScope numeric;
                m_readData.assign(static_cast<std::size_t>(std::max(m_nSignalLength, 0)), 0.0);
                if (Check(m_Link.MeasRead(static_cast<int>(m_nInputMask), m_nSignalLength,
                                          m_readData.data()),
                          "Error in measure MEASURE_READ: %d\n"))
                    m_nState = MEASURE_READWAIT;
            } catch (...) {
                Fail("Exception in measure MEASURE_READ\n");
            }
            break;
        }
        case MEASURE_DECONVOLVE:
            SetStage(3);
            Enter();
            try {
                Analyse();
            } catch (const numrt::Error& e) {
                Fail("MATLAB Exception in measure deconvolve: " + e.message() + "\n");
            } catch (...) {
                Fail("Exception in measure deconvolve\n");
            }
            Leave();
            break;
        case MEASURE_ERROR:
            if (!m_strLog.empty())
                AppendMeasurementLog(m_strLog);
            // The device's confidence figure is no estimate: a failed pass has none.
            m_fSNR = 0.0f;
            failed = true;
            m_nState = MEASURE_FINISH;
            break;
        case MEASURE_FINISH: {
            if (m_nResult < 0)
                m_nLastError.store(m_nResult, std::memory_order_release);
            const int cleared = m_Link.MeasClearConfig();
            if (cleared < 0)
                m_nLastError.store(cleared, std::memory_order_release);
            m_pSignal = requestedSignal;
            // The stage goes last: once it says finished, every result and code is in place.
            if (failed) {
                SetStage(kStageFailed);
            } else {
                SetProgress(4, 100);
                SetStage(kStageFinished);
            }
            m_nState = MEASURE_EXIT;
            break;
        }
        default:
            break;
        }
    }
    Enter();
    LeaveAll();
    Enter();
}

void CMeasurePrcss::PrepareSignal(CFilterFlashBlock* image)
{
    const bool box = IsBoxFiltering() != FALSE;
    m_nPrepared = 0;
    m_nImageWords = 0;
    if (m_bApplyFilter) {
        if (!box) {
            // The level of the first output that plays the signal.
            int output = -1;
            for (int i = 0; i < 6 && output < 0; ++i)
                if (m_nOutputMask & (1u << i))
                    output = i;
            if (output < 0) {
                m_nResult = -1;
                Fail("Error in measure filter signal: no output to play the signal\n");
                return;
            }
            const Array x = FloatColumn(m_pSignal, m_nSignalLength);
            const Array filter = FirstColumn(m_MeasFilter);
            const Array n(static_cast<double>(std::max(filter.numel(), x.numel())));
            const Array y = numrt::real(numrt::ifft(numrt::times(numrt::fft(filter, n), numrt::fft(x, n))));
            std::vector<float> filtered = ToFloats(y * Array(static_cast<double>(m_afLevels[4 + 2 * output])));
            m_filteredSignal.swap(filtered);
            m_pSignal = m_filteredSignal.data();
            m_nSignalId |= 0x20;
        }
        m_nPrepared += 5;
        SetProgress(0, m_nPrepared);
    }
    Array h;
    if (m_bHighPass) {
        DesignLowXover(h);
        const Array length(static_cast<double>(m_nSignalLength));
        m_XovFFT = numrt::fft(h, length);
        if (!box) {
            const Array x = FloatColumn(m_pSignal, m_nSignalLength);
            const Array y = numrt::real(numrt::ifft(
                numrt::times(m_XovFFT(numrt::all, 2), numrt::fft(x, length))));
            std::vector<float> filtered = ToFloats(y);
            m_filteredSignal.swap(filtered);
            m_pSignal = m_filteredSignal.data();
            m_nSignalId |= 0x20;
        }
        m_nPrepared += 5;
        SetProgress(0, m_nPrepared);
    }
    m_nState = MEASURE_GETSTAT;
    if (box) {
        const Array filters = m_bHighPass ? Array(h(numrt::all, 2)) : FirstColumn(m_MeasFilter);
        m_nImageWords = BuildMeasureImage(image, filters);
        if (m_nImageWords <= 0) {
            // Said and counted, or the failed pass would not tell why.
            m_nImageWords = 0;
            m_nResult = -1;
            Fail("Error in measure filter signal: the device takes no measurement image of "
                 "this filter at " +
                 std::to_string(m_nSampleRate) + " Hz\n");
            return;
        }
        m_image.assign(reinterpret_cast<const int*>(image->Image()),
                       reinterpret_cast<const int*>(image->Image()) + m_nImageWords);
        m_nPrepared += 10;
        SetProgress(0, m_nPrepared);
    }
}

int CMeasurePrcss::BuildMeasureImage(CFilterFlashBlock* image, const Array& filters)
{
    CNumericLockScope numeric;
    if (image == nullptr || !image->Init(m_BoxInfo, m_nSampleRate))
        return 0;
    const int columns = filters.isEmpty() ? 0 : (filters.rows() == 1 || filters.cols() == 1 ? 1 : filters.cols());
    if (columns != std::popcount(m_nOutputMask & 0x3Fu))
        return 0;
    image->SetBankCount(1);
    image->SetFilterSegments48k(m_BoxInfo.MaxFSegments(m_nSampleRate));
    if (m_nSampleRate == 96000)
        image->SetFilterSegments96k(m_BoxInfo.MaxFSegments(96000));
    DWORD header = 0;
    for (int j = 0; j < 2; ++j)
        if (m_nInputMask & (1u << j))
            header |= static_cast<DWORD>(m_nOutputMask) << ((2 - j) * 8);
    image->FillHeaderWords(header);
    for (int j = 0; j < 6; ++j)
        image->SetMaxFilterLength(j, m_BoxInfo.MaxNonRTFilterLength(m_nSampleRate));
    const Array packed = columns == 1 ? FirstColumn(filters) : filters;
    if (!image->PackFilters(packed, m_BoxInfo.GetNumBanks(), m_BoxInfo.GetNumChannels(), nullptr))
        return 0;
    const std::string folder = GetMeasureServices()->GetLogFolder();
    if (!folder.empty())
        image->SaveToFile(PathAppend(folder, "MeasureBlock.bin"));
    return image->UsedWords();
}

void CMeasurePrcss::DesignLowXover(Array& out)
{
    CNumericLockScope numeric;
    const Array Xf(static_cast<double>(m_fHighPassFreq) / m_nSampleRate);
    const Array O(24.0);
    const Array N(static_cast<double>(m_BoxInfo.MaxNonRTFilterLength(m_nSampleRate)));
    const Array type("lriley");
    out = GetRindleCalls().Call("lowxover", 1, {Xf, O, N, type})[0];
}

void CMeasurePrcss::Analyse()
{
    SetProgress(3, 0);
    MeasureAnalysisInput in;
    in.signal = m_pSignalSaved;
    in.signalLength = m_nSignalLengthSaved;
    in.recording = numrt::column(m_readData);
    in.recordedLength = m_nSignalLength;
    in.sampleRate = m_nSampleRate;
    in.measureLen = GetMeasureServices()->GetMeasureLen();
    in.micDelay = m_nMicDelay;
    in.micCalMethod = m_nMicCalMethod;
    in.micScale = m_fMicScale;
    in.micData = m_MicData;
    in.micSampleRate = m_nMicSampleRate;
    in.highPass = m_bHighPass != 0;
    in.xovFft = m_XovFFT;
    in.ioConfig = m_nIOConfig;
    in.box = m_BoxInfo;
    in.micDistance = m_fMicDistance;
    in.micHeight = m_fMicHeight;
    in.wantDelay = m_pDelayMs != nullptr;
    in.wantReflection = m_pDelayMs != nullptr && m_pReflectionMs != nullptr;
    in.progress = &m_nProgress[3];
    in.cancel = this;
    const MeasureAnalysisResult out = AnalyseMeasurement(in);
    m_MicData = out.micData;
    if (!out.ok) {
        m_nResult = -1;
        Fail(out.error);
        return;
    }
    m_Result = out.response;
    m_fSNR = out.snr;
    if (m_pDelayMs != nullptr)
        *m_pDelayMs = out.delayMs;
    if (in.wantReflection)
        *m_pReflectionMs = out.reflectionMs;
    m_nState = MEASURE_FINISH;
}
