/*
 * Runs one measurement pass against the device as a state machine on its own thread. The pass
 * reads the box data, filters the test signal here or builds a filter image for the device,
 * uploads what is needed, measures, reads the recording back and hands it to AnalyseMeasurement.
 * Each state chooses its successor through m_nState; failures go through Fail to MEASURE_ERROR,
 * and every normal way out passes MEASURE_FINISH, which clears the device's configuration. Stage,
 * progress and error code are atomics or setters that a reader may poll meanwhile, and the final
 * stage is published last.
 */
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
// The largest int, so a level run does not end by its own count; MEASURE_MANUALLEV_WAIT goes on
// until a cancel or a lost link.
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
    // Reshaping also turns a row vector into a column, so callers can rely on one column whatever
    // the orientation.
    if (a.isEmpty() || a.rows() == 1 || a.cols() == 1)
        return numrt::reshape(a, Array(static_cast<double>(a.numel())), Array(1.0));
    return a(numrt::all, 1);
}

} // namespace

CMeasurePrcss::CMeasurePrcss(MeasureRequest request, CLink* link) : CThread("Measurement Thread")
{
    {
        // The request carries numeric arrays, so moving and copying them happens under the numeric
        // lock. The scope closes before the link is set up.
        CNumericLockScope numeric;
        m_request = std::move(request);
        m_result.signalId = m_request.signalId;
        m_result.micData = m_request.micData;
    }
    m_Link.SetLink(link != nullptr ? link : GetMeasureServices()->GetLink());
}

CMeasurePrcss::~CMeasurePrcss()
{
    // Assigning empty objects here releases the result arrays and the spectrum while the lock is
    // still held, not later during member destruction.
    CNumericLockScope numeric;
    m_result = MeasureResult();
    m_XovFFT = Array();
}

int CMeasurePrcss::GetProgress(int stage) const
{
    if (stage == kCurrentStage)
        stage = GetStage();
    // Only 0 to 5 index the array; any other stage value reads as 0 percent.
    if (stage < 0 || stage > 5)
        return 0;
    return m_nProgress[stage].load(std::memory_order_acquire);
}

void CMeasurePrcss::SetProgress(int stage, int percent)
{
    m_nProgress[stage].store(percent, std::memory_order_release);
}

// The answer rests on m_BoxInfo, so it counts only after MEASURE_GETINFO has filled it. A profile
// rules box filtering out, whatever the device supports.
BOOL CMeasurePrcss::IsBoxFiltering() const
{
    if (m_request.useProfile)
        return FALSE;
    const bool supported = m_request.sampleRate == 96000
                               ? m_BoxInfo.Supports96kMeasThroughBox() != 0
                               : m_BoxInfo.SupportsMeasThroughBox() != 0;
    return supported && (m_request.applyFilter || m_request.highPass) ? TRUE : FALSE;
}

// The low flags are shared by three forms of the word. At 96000 Hz with box filtering the result
// is 0x2040; with paraMeasure alone at another rate it is 0xFFFF0080.
int CMeasurePrcss::MeasureOptionWord() const
{
    unsigned bits = 0;
    if (m_request.sampleRate == 96000)
        bits |= 0x40;
    if (m_request.paraMeasure)
        bits |= 0x80;
    if (m_request.option100)
        bits |= 0x100;
    if (m_request.option200)
        bits |= 0x200;
    unsigned word = 0;
    if (m_request.useProfile)
        word = static_cast<unsigned>(m_request.profile) | bits | 0x1000;
    else if (IsBoxFiltering())
        word = bits | 0x2000;
    else
        word = bits | 0xFFFF0000u;
    return static_cast<int>(word);
}

void CMeasurePrcss::Run()
{
    // Passes run one after another, whatever ends this one.
    struct Turn
    {
        Turn() { MeasurementSemaphore().Lock(INFINITE); }
        ~Turn() { MeasurementSemaphore().Unlock(); }
    } turn;
    // An exception skips the matching Leave below, which is why OnError begins with LeaveAll. The
    // Turn destructor gives the semaphore back in both cases.
    Enter();
    RunStateMachine();
    Leave();
}

void CMeasurePrcss::OnError(std::exception_ptr error)
{
    // Only the pass's own bookkeeping can throw here (its stages catch their errors): the
    // reader must still see the pass end, and failed.
    LeaveAll();
    CThread::ReportError(StageErrorText(
        {"Error in measurement pass: %s\n", "Exception in measurement pass\n"}, error));
    // The code is stored before the stage, so a reader that sees the failed stage also finds the
    // error.
    m_nLastError.store(-1, std::memory_order_release);
    SetStage(kStageFailed);
}

// Zero and positive results count as success. On failure the next state is already MEASURE_ERROR,
// so a caller changes m_nState only when this returns true.
bool CMeasurePrcss::Check(int result, const char* format)
{
    m_nResult = result;
    if (result >= 0)
        return true;
    Fail(Formatted(format, result));
    return false;
}

// Leaves m_nResult alone: callers set it negative themselves, because MEASURE_FINISH takes over an
// error code only when it is below zero.
void CMeasurePrcss::Fail(const std::string& text)
{
    m_strLog = text;
    m_nState = MEASURE_ERROR;
}

// Equal ids normally mean that the device still holds the signal, and the upload is skipped. Bit
// 0x20 marks a signal filtered by PrepareSignal, whose id does not tell which filter was used, so
// 0x23 on both sides still sends while 3 on both sides does not.
bool CMeasurePrcss::SignalMustBeSent(int deviceId) const
{
    const int id = m_result.signalId;
    return m_request.forceSignal || deviceId != id || (deviceId & 0x20) != 0 || (id & 0x20) != 0;
}

// Treats image and signal as one transfer of n + s units on top of the b percent spent on
// preparation. With b = 15, s = 1000 and n = 4000, a finished image gives 15 + 20 * 85 / 100 = 32,
// reported as 28, and the signal starts from that same value. Its end gives 100, reported as 90;
// MEASURE_SETUP supplies the last tenth. Without a signal to send, the image fills the whole range
// by itself.
int CMeasurePrcss::TransferProgress(int p, bool withSignal) const
{
    const int b = m_nPrepared;
    const int s = m_nImageWords;
    const long long n = SignalLength();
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
        // The 100 ms timeout is there for the cancel flag, which is not among the objects waited
        // for.
        const DWORD got = WaitForMultipleObjects(2, objects, FALSE, 100);
        if (got == WAIT_OBJECT_0)
            return true;
        if (got == WAIT_OBJECT_0 + 1) {
            // Turns the program's end into an ordinary cancel, so the top of the state loop stops
            // the device in the usual way.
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
    // Counts attempts, not repeats: a failed read of the box data is tried once more after 500 ms.
    int infoTries = 2;
    // Points at the request's own samples until PrepareSignal replaces them with a filtered copy.
    m_pSignal = m_request.signal.data();
    m_result.response = Array();
    m_result.volumeDb = 0.0f;
    bool failed = false;
    {
        CSingleLock lock(&m_csState, TRUE);
        SetStage(0);
        for (auto& p : m_nProgress)
            p.store(0, std::memory_order_release);
        m_nLastError.store(0, std::memory_order_release);
        m_bLinkLost.store(false, std::memory_order_release);
        m_nState = MEASURE_START;
    }
    m_nResult = 0;
    // Undoes the Enter made in Run, so that device traffic and sleeps run outside it. Only the
    // filter and deconvolve states enter again for their work.
    Leave();

    while (m_nState != MEASURE_EXIT) {
        Sleep(0);
        // Looked at before each state. MEASURE_FINISH and MEASURE_ERROR are exempt, or a cancel
        // would keep sending the pass back and the error would go unreported.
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
                // A negative answer ends up in m_nLastError through MEASURE_FINISH, yet the pass
                // still counts as finished, since failed is set only in MEASURE_ERROR.
                m_nResult = m_Link.MeasCancel();
                break;
            default:
                break;
            }
            m_nState = MEASURE_FINISH;
        }
        switch (m_nState) {
        case MEASURE_START:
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
                    // A level of 0.5 gives about -6 dB. Zero or less has no logarithm, and the
                    // volume keeps the 0 set at the start.
                    if (levels[kVolumeLevel] > 0.0f)
                        m_result.volumeDb = 20.0f * std::log10(levels[kVolumeLevel]);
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
            RunStage(StageError{.format = "Error in measure filter signal: %s\n",
                                .unknown = "Error in measure filter signal: Unhandled exception.\n",
                                .known = kRunTimeError},
                     [&] {
                         // PrepareSignal sets the next state itself. The cast gives both branches
                         // of the conditional a common pointer type.
                         PrepareSignal(m_request.zefImage
                                           ? static_cast<CFilterFlashBlock*>(&zefImage)
                                           : &kwtImage);
                     });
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
            if (Check(m_Link.MeasGetSrcType(&deviceId),
                      "Error in measure MEASURE_GETSRCTYPE: %d\n")) {
                // Must come after PrepareSignal, which may have added 0x20 to the signal id that
                // is compared here.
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
            // The two uploads share stage 0, while reading back has stage 2 to itself and needs no
            // scaling.
            SetProgress(stage, stage == 2 ? p : TransferProgress(p, m_bSendSignal));
            if (p >= 100) {
                // Reaching 100 only says that the transfer is over; whether it succeeded is told
                // by the link's error field.
                sLinkInfo info{};
                m_Link.GetLinkInfo(info);
                const char* text =
                    m_nState == MEASURE_SENDFILTWAIT ? "Error in measure MEASURE_SENDFILTWAIT: %d\n"
                    : m_nState == MEASURE_SENDSRCWAIT ? "Error in measure MEASURE_SENDSRCWAIT: %d\n"
                                                      : "Error in measure MEASURE_READWAIT: %d\n";
                if (info.nXmdmError != XE_NONE) {
                    // Forces the code below zero whatever its sign, as MEASURE_FINISH ignores
                    // other values.
                    m_nResult = -std::abs(info.nXmdmError);
                    Fail(Formatted(text, info.nXmdmError));
                } else if (m_nState == MEASURE_SENDFILTWAIT) {
                    m_nState = MEASURE_SENDSRC;
                } else if (m_nState == MEASURE_SENDSRCWAIT) {
                    // Released only now that the transfer has ended, so the pointer given to
                    // MeasSetSignal stayed valid throughout.
                    m_pCompressed.clear();
                    m_nState = m_request.levelRun ? MEASURE_MANUALLEV_SETUP : MEASURE_SETUP;
                } else {
                    m_nState = MEASURE_DECONVOLVE;
                }
            }
            Sleep(m_nState == MEASURE_READWAIT ? 500 : 100);
            break;
        }
        case MEASURE_SENDSRC: {
            // The device already holds this signal, so the pass goes straight to its setup.
            if (!m_bSendSignal) {
                m_nState = m_request.levelRun ? MEASURE_MANUALLEV_SETUP : MEASURE_SETUP;
                break;
            }
            const int length = SignalLength();
            if (m_request.compressedSignal && m_Link.GetCachedInfo().SupportsCompressedMSignals()) {
                std::vector<DWORD> packed;
                // Starts negative and is tested below, since a negative scale is how a failed
                // compression shows.
                double scale = -1;
                {
                    CNumericLockScope numeric;
                    scale = OptimumScale(
                        std::span<const float>(m_pSignal, static_cast<std::size_t>(length)),
                        packed);
                }
                if (scale < 0) {
                    m_nResult = -1;
                    Fail("Error scaling compressed signal");
                    break;
                }
                // The buffer has exactly the length / 2 words announced to the device, 4096 for
                // 8192 samples. A shorter packed result is padded with zeros and a longer one is
                // cut.
                m_pCompressed.assign(static_cast<std::size_t>(length / 2), 0);
                std::copy_n(packed.begin(), std::min(packed.size(), m_pCompressed.size()),
                            m_pCompressed.begin());
                if (Check(m_Link.MeasSetSignal(length / 2,
                                               reinterpret_cast<unsigned*>(m_pCompressed.data()),
                                               m_result.signalId, static_cast<float>(scale)),
                          "Error in measure MEASURE_SENDSRC: %d\n"))
                    m_nState = MEASURE_SENDSRCWAIT;
            } else if (Check(m_Link.MeasSetSignal(length, m_pSignal, m_result.signalId),
                             "Error in measure MEASURE_SENDSRC: %d\n")) {
                m_nState = MEASURE_SENDSRCWAIT;
            }
            break;
        }
        case MEASURE_MANUALLEV_SETUP:
        case MEASURE_SETUP: {
            const bool level = m_nState == MEASURE_MANUALLEV_SETUP;
            if (Check(m_Link.MeasConfig(level ? kLevelRunAverages : m_request.averages,
                                        m_request.inputMask, m_request.outputMask, SignalLength(),
                                        MeasureOptionWord()),
                      level ? "Error in measure MEASURE_MANUALLEV_SETUP: %d\n"
                            : "Error in measure MEASURE_SETUP: %d\n")) {
                // Completes stage 0, which the transfers leave at 90 at most and which a skipped
                // upload may not have moved at all.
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
        // No state follows from here by success: the run is left through a cancel at the top of
        // the loop or through the error below.
        case MEASURE_MANUALLEV_WAIT:
            if (m_Link.IsLinkOK()) {
                Sleep(100);
            } else {
                m_nResult = RC_NOT_SENT;
                Fail("Link has been lost\n");
            }
            break;
        case MEASURE_STATUS: {
            if (m_request.quiet && !WaitForQuietGate())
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
            // Holds the device's figure for the time being; a successful analysis overwrites it
            // with its own estimate.
            if (Check(m_Link.MeasConfidence(static_cast<int>(m_request.inputMask), &m_result.snr),
                      "Error in measure MEASURE_CONFID: %d\n"))
                m_nState = MEASURE_READ;
            break;
        case MEASURE_READ: {
            RunStage(
                StageError{.format = nullptr, .unknown = "Exception in measure MEASURE_READ\n"},
                [&] {
                    CNumericLockScope numeric;
                    // A member, not a local, because it has to outlast the transfer in
                    // MEASURE_READWAIT and is read again by Analyse. It has one value per signal
                    // sample.
                    m_readData.assign(m_request.signal.size(), 0.0);
                    if (Check(m_Link.MeasRead(static_cast<int>(m_request.inputMask), SignalLength(),
                                              m_readData.data()),
                              "Error in measure MEASURE_READ: %d\n"))
                        m_nState = MEASURE_READWAIT;
                });
            break;
        }
        case MEASURE_DECONVOLVE:
            SetStage(3);
            Enter();
            RunStage(StageError{.format = "MATLAB Exception in measure deconvolve: %s\n",
                                .unknown = "Exception in measure deconvolve\n",
                                .known = kRunTimeError},
                     [&] { Analyse(); });
            Leave();
            break;
        case MEASURE_ERROR:
            if (!m_strLog.empty()) {
                AppendMeasurementLog(m_strLog);
                CThread::ReportError(m_strLog);
            }
            // The device's confidence figure is no estimate: a failed pass has none.
            m_result.snr = 0.0f;
            failed = true;
            m_nState = MEASURE_FINISH;
            break;
        case MEASURE_FINISH: {
            if (m_nResult < 0)
                m_nLastError.store(m_nResult, std::memory_order_release);
            // Runs after success, failure and cancel alike. If clearing fails as well, its code
            // replaces the one stored just before.
            const int cleared = m_Link.MeasClearConfig();
            if (cleared < 0)
                m_nLastError.store(cleared, std::memory_order_release);
            // A pass without a link never had a device to lose.
            m_bLinkLost.store(failed && m_Link.GetLink() && !m_Link.IsLinkOK(),
                              std::memory_order_release);
            m_pSignal = m_request.signal.data();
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
    // LeaveAll drops whatever is held at this point, and the last Enter leaves exactly one for the
    // Leave in Run to undo.
    Enter();
    LeaveAll();
    Enter();
}

// Works in one of two ways. Without box filtering the filters are applied here and m_pSignal moves
// to the filtered copy; with it the signal stays as it is and the filter goes into an image for
// the device. m_nPrepared collects 5 for each filter and 10 for the image, and is the base from
// which TransferProgress counts.
void CMeasurePrcss::PrepareSignal(CFilterFlashBlock* image)
{
    const bool box = IsBoxFiltering() != FALSE;
    m_nPrepared = 0;
    m_nImageWords = 0;
    const int length = SignalLength();
    if (m_request.applyFilter) {
        if (!box) {
            // The level of the first output that plays the signal.
            int output = -1;
            // Finds the lowest of six output bits. A mask of 0x0C gives output 2, whose level is
            // then read from m_afLevels[4 + 2 * 2], that is index 8.
            for (int i = 0; i < 6 && output < 0; ++i)
                if (m_request.outputMask & (1u << i))
                    output = i;
            if (output < 0) {
                m_nResult = -1;
                Fail("Error in measure filter signal: no output to play the signal\n");
                return;
            }
            const Array x = FloatColumn(m_pSignal, length);
            const Array filter = FirstColumn(m_request.measFilter);
            // The transform is as long as the longer input and not padded to the sum of both, so
            // the convolution is circular and the filter's tail wraps round to the start.
            const Array n(static_cast<double>(std::max(filter.numel(), x.numel())));
            const Array y =
                numrt::real(numrt::ifft(numrt::times(numrt::fft(filter, n), numrt::fft(x, n))));
            std::vector<float> filtered =
                ToFloats(y * Array(static_cast<double>(m_afLevels[4 + 2 * output])));
            m_filteredSignal.swap(filtered);
            m_pSignal = m_filteredSignal.data();
            m_result.signalId |= 0x20;
        }
        m_nPrepared += 5;
        SetProgress(0, m_nPrepared);
    }
    // Declared outside the high-pass block because the image further down uses its second column.
    Array h;
    if (m_request.highPass) {
        DesignLowXover(h);
        const Array rows(static_cast<double>(length));
        // Computed even when the device does the filtering, as Analyse passes it on. Taking the
        // signal's length satisfies the row check in AnalyseMeasurement.
        m_XovFFT = numrt::fft(h, rows);
        if (!box) {
            // m_pSignal may already point into m_filteredSignal from the step above, so both
            // filters add up. The samples are copied out before the swap replaces that buffer.
            const Array x = FloatColumn(m_pSignal, length);
            const Array y = numrt::real(
                numrt::ifft(numrt::times(m_XovFFT(numrt::all, 2), numrt::fft(x, rows))));
            std::vector<float> filtered = ToFloats(y);
            m_filteredSignal.swap(filtered);
            m_pSignal = m_filteredSignal.data();
            m_result.signalId |= 0x20;
        }
        m_nPrepared += 5;
        SetProgress(0, m_nPrepared);
    }
    // Set before the image is built, so that a Fail below can still override it with
    // MEASURE_ERROR.
    m_nState = MEASURE_GETSTAT;
    if (box) {
        const Array filters =
            m_request.highPass ? Array(h(numrt::all, 2)) : FirstColumn(m_request.measFilter);
        m_nImageWords = BuildMeasureImage(image, filters);
        if (m_nImageWords <= 0) {
            // Said and counted, or the failed pass would not tell why.
            m_nImageWords = 0;
            m_nResult = -1;
            Fail("Error in measure filter signal: the device takes no measurement image of "
                 "this filter at " +
                 std::to_string(m_request.sampleRate) + " Hz\n");
            return;
        }
        // The image object belongs to the caller. The words are copied because MEASURE_SENDFILT
        // sends them from m_image some states later.
        m_image.assign(reinterpret_cast<const int*>(image->Image()),
                       reinterpret_cast<const int*>(image->Image()) + m_nImageWords);
        m_nPrepared += 10;
        SetProgress(0, m_nPrepared);
    }
}

// Returns the number of words used, or 0 when the device or the filter does not fit; PrepareSignal
// turns 0 into a failed pass.
int CMeasurePrcss::BuildMeasureImage(CFilterFlashBlock* image, const Array& filters)
{
    CNumericLockScope numeric;
    const int rate = m_request.sampleRate;
    const unsigned outputs = m_request.outputMask;
    if (image == nullptr || !image->Init(m_BoxInfo, rate))
        return 0;
    const int columns =
        filters.isEmpty() ? 0 : (filters.rows() == 1 || filters.cols() == 1 ? 1 : filters.cols());
    // There must be one filter column for each output among the low six bits: a mask of 0x05 calls
    // for two columns.
    if (columns != std::popcount(outputs & 0x3Fu))
        return 0;
    image->SetBankCount(1);
    image->SetFilterSegments48k(m_BoxInfo.MaxFSegments(rate));
    if (rate == 96000)
        image->SetFilterSegments96k(m_BoxInfo.MaxFSegments(96000));
    DWORD header = 0;
    // Input bit 0 places the output mask at bit 16 and input bit 1 places it at bit 8, so both
    // inputs with outputs 0x05 give 0x00050500.
    for (int j = 0; j < 2; ++j)
        if (m_request.inputMask & (1u << j))
            header |= static_cast<DWORD>(outputs) << ((2 - j) * 8);
    image->FillHeaderWords(header);
    for (int j = 0; j < 6; ++j)
        image->SetMaxFilterLength(j, m_BoxInfo.MaxNonRTFilterLength(rate));
    const Array packed = columns == 1 ? FirstColumn(filters) : filters;
    if (!image->PackFilters(packed, m_BoxInfo.GetNumBanks(), m_BoxInfo.GetNumChannels(), nullptr))
        return 0;
    const std::string folder = GetMeasureServices()->GetLogFolder();
    if (!folder.empty())
        image->SaveToFile(PathAppend(folder, "MeasureBlock.bin"));
    return image->UsedWords();
}

// Needs m_BoxInfo, because the filter is made as long as the device allows at this rate. The
// corner frequency is passed as a fraction of the sample rate: 80 Hz at 48000 is about 0.00167.
void CMeasurePrcss::DesignLowXover(Array& out)
{
    CNumericLockScope numeric;
    const Array Xf(static_cast<double>(m_request.highPassFreq) / m_request.sampleRate);
    const Array O(24.0);
    const Array N(static_cast<double>(m_BoxInfo.MaxNonRTFilterLength(m_request.sampleRate)));
    const Array type("lriley");
    out = GetRindleCalls().Call("lowxover", 1, {Xf, O, N, type})[0];
}

void CMeasurePrcss::Analyse()
{
    SetProgress(3, 0);
    MeasureAnalysisInput in;
    // Takes the request's original samples, not m_pSignal. An applied measurement filter therefore
    // shows up in the response instead of being divided out.
    in.signal = m_request.signal.data();
    in.signalLength = SignalLength();
    in.recording = numrt::column(m_readData);
    in.recordedLength = SignalLength();
    in.sampleRate = m_request.sampleRate;
    in.measureLen = GetMeasureServices()->GetMeasureLen();
    in.micDelay = m_request.micDelay;
    in.micCalMethod = m_request.micCalMethod;
    in.micScale = m_request.micScale;
    in.micData = m_request.micData;
    in.micSampleRate = m_request.micSampleRate;
    in.highPass = m_request.highPass;
    in.xovFft = m_XovFFT;
    in.ioConfig = m_request.ioConfig;
    in.box = m_BoxInfo;
    in.micDistance = m_request.micDistance;
    in.micHeight = m_request.micHeight;
    in.wantDelay = m_request.wantDelay;
    // AnalyseMeasurement looks for the reflection only inside its delay branch, so asking for it
    // alone would yield nothing.
    in.wantReflection = m_request.wantDelay && m_request.wantReflection;
    // The analysis writes straight into this stage's counter, and passing the thread itself as the
    // cancel source lets Cancel reach the running solve.
    in.progress = &m_nProgress[3];
    in.cancel = this;
    const MeasureAnalysisResult out = AnalyseMeasurement(in);
    // Taken over before the check, since the converted microphone data is there even when the
    // analysis fails.
    m_result.micData = out.micData;
    if (!out.ok) {
        m_nResult = -1;
        Fail(out.error);
        return;
    }
    m_result.response = out.response;
    m_result.snr = out.snr;
    // Values that were not asked for keep what m_result held before.
    if (in.wantDelay)
        m_result.delayMs = out.delayMs;
    if (in.wantReflection)
        m_result.reflectionMs = out.reflectionMs;
    m_nState = MEASURE_FINISH;
}
