/*
 * Turns a finished measurement, held in the shared sheet, first into what the user sees and then
 * into a stored item. Diagnose words a verdict from the sheet's flags and signal-to-noise figure,
 * Compute derives one of four plots from the result matrix, and Accept adds the run to the
 * project. The first two only read the sheet, while Accept also changes it and drives the host.
 * Diagnose swallows exceptions, Accept reports them and returns false, and Compute lets them
 * through to its caller.
 */
#include "measure/SpkrMeasureWizResModel.h"

#include "shell/ComError.h"
#include "shell/DataModelHelpers.h"
#include "shell/MatrixConvert.h"
#include "shell/MessageSink.h"
#include "shell/NumericLock.h"
#include "shell/RindleCalls.h"
#include "shell/SmallHelpers.h"

#include "com/Bstr.h"
#include "common/SorvanException.h"

#include <numrt/Error.h>
#include <numrt/Numrt.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

std::string Format(const char* format, float value)
{
    // snprintf cuts a text that would not fit, so the result has at most 159 characters.
    char text[160];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    return text;
}

constexpr char kRetryAction[] = "Retry the measurement";
constexpr char kNoAction[] = "No action is required";
constexpr char kFixedInCorrection[] = "This can be fixed in the correction filter if accepted";

// The polarity line's text; empty when the run has no polarity result to show.
std::string PolarityText(const CSpkrMeasureWizModel& sheet, UINT* id)
{
    // The id is written only together with a non-empty text, so the caller has to test the text
    // before it uses the id.
    if (sheet.m_bPhaseOk != 0)
        return {};
    const LONG config = sheet.ConfigID();
    if (config == PQ_BIAMP) {
        *id = 378;
        return "Woofer or tweeter out of phase";
    }
    if (config != PQ_TRIAMP)
        return {};
    static const struct
    {
        UINT id;
        const char* text;
    } kChecks[] = {{467, "In phase check failed"},
                   {649, "Tweeter out of phase"},
                   {665, "Woofer out of phase"},
                   {522, "Midrange out of phase"}};
    // The result indexes the table above: 2 gives id 665, for example. A value outside 0 to 3
    // yields no line instead of a read beyond the table.
    if (sheet.m_nPhaseResult < 0 || sheet.m_nPhaseResult > 3)
        return {};
    *id = kChecks[sheet.m_nPhaseResult].id;
    return kChecks[sheet.m_nPhaseResult].text;
}

} // namespace

std::vector<DiagnosisLine> CSpkrMeasureWizResModel::Diagnose() const
{
    std::vector<DiagnosisLine> lines;
    try {
        if (m_sheet.m_bVolumeChanged)
            lines.push_back({660, "Volume changed during measurement", 0, kRetryAction});
        if (m_sheet.m_bInputClipped)
            lines.push_back({354, "Input clipped during measurement", 0,
                             "Retry the measurement at a lower level, or with mic. gain off"});
        UINT polarityId = 0;
        const std::string polarity = PolarityText(m_sheet, &polarityId);
        if (!polarity.empty())
            lines.push_back({polarityId, polarity, 0, kFixedInCorrection});
        // A clipped run gets no low-confidence line, because the clipping line already asks for a
        // retry. The flag is used again below to choose the closing line.
        const bool good = m_sheet.m_fMinSNR >= kGoodConfidenceDb;
        if (!m_sheet.m_bInputClipped && !good)
            lines.push_back({526, Format("Measure confidence too low (%3.0fdB)", m_sheet.m_fMinSNR),
                             0,
                             "Redo measurement with less background noise, more averages, a "
                             "longer signal, or more volume."});
        // An empty list implies good confidence, since a low figure without clipping has added id
        // 526 and clipping has added id 354. The other branch adds the confidence line after
        // problems of another kind, such as a changed volume.
        if (lines.empty())
            lines.push_back(
                {505, Format("Measurement successful. Confidence is %3.0f dB", m_sheet.m_fMinSNR),
                 1, kNoAction});
        else if (good)
            lines.push_back(
                {527, Format("Measure confidence  OK (%3.0fdB)", m_sheet.m_fMinSNR), 1, kNoAction});
    } catch (...) {
        // A line that cannot be worded is left out.
    }
    return lines;
}

ResultsView CSpkrMeasureWizResModel::Compute(int view) const
{
    using namespace numrt;
    static const char* const kTitles[][3] = {
        {"Frequency Response", "Frequency (Hz)", "Gain (dB)"},
        {"Phase Response", "Frequency (Hz)", "Angle (degrees)"},
        {"Impulse Response", "Time (milliseconds)", "Amplitude"},
        {"Group Delay", "Frequency (Hz)", "Delay (ms)"},
    };
    ResultsView out;
    // A view outside 0 to 3 gives a default ResultsView, whereas a valid view without results
    // still gets its titles.
    if (view < 0 || view > 3)
        return out;
    out.title = kTitles[view][0];
    out.xTitle = kTitles[view][1];
    out.yTitle = kTitles[view][2];
    out.mapping = view == 2 ? 0 : 1;
    const double fs = m_sheet.m_fSampleRate;
    // Held until the function returns, because the matrix work below runs through to the last
    // assignment of y.
    CNumericLockScope lock;
    const Array& results = m_sheet.m_Results;
    const int n = results.rows();
    if (n == 0)
        return out;
    constexpr int kPoints = 1024;
    const int columns = results.cols();
    Array y;
    if (view == 2) {
        y = results;
    } else if (view == 3) {
        const Array w = linspace(0.0, std::numbers::pi, kPoints).transpose();
        std::vector<Array> delays;
        for (int i = 1; i <= columns; ++i) {
            // The group delay comes back in samples, so dividing by fs and multiplying by 1000
            // gives milliseconds: 48 samples at 48000 Hz become 1 ms.
            const Array gd =
                GetRindleCalls().Call("grpdelay", 1, {results(all, i), Array(1.0), w})[0];
            delays.push_back(reshape(gd, Array(kPoints), Array(1)) / fs * 1000.0);
        }
        y = horzcat(delays);
    } else {
        // The transform is at least twice as long as the response. With n = 1000, nextpow2 gives
        // 10, so nfft is 2048 and bins is 1025, which covers 0 Hz up to half the sample rate.
        const int nfft = 1 << (nextpow2(Array(n)).toInt() + 1);
        const int bins = nfft / 2 + 1;
        Array W = fft(results, Array(nfft));
        W = W(colon(1, bins), all);
        // Both axes are scaled to end at 1, which lets interp1 bring a spectrum of whatever bin
        // count to the same 1024 points.
        const Array from = colon(1, bins).transpose() / static_cast<double>(bins);
        const Array to = colon(1, kPoints).transpose() / static_cast<double>(kPoints);
        std::vector<Array> curves;
        for (int i = 1; i <= columns; ++i) {
            Array curve;
            if (view == 0) {
                curve = interp1(from, 20.0 * log10(abs(W(all, i))), to);
            } else {
                // The phase must be unwrapped before detrend, as jumps of a full turn would spoil
                // the fitted straight line. Removing that line takes out the slope a constant
                // delay causes.
                curve = interp1(from,
                                detrend(unwrap(angle(W(all, i)))) * (180.0 / std::numbers::pi), to);
                curve = curve - curve.value(1);
            }
            curves.push_back(curve);
        }
        y = horzcat(curves);
    }
    // The frequency views leave out their first point (0 Hz).
    const int first = view == 2 ? 0 : 1;
    out.y = y(colon(first + 1, y.rows()), all);
    // 1024 points from 0 Hz to half the rate have 1023 steps between them, hence fs / 2046. At
    // 48000 Hz a step is about 23.5 Hz, which is also x0 since the first point is dropped.
    const double unit = view == 2 ? 1000.0 / fs : fs / 2046.0;
    out.x0 = first * unit;
    out.xStep = unit;
    return out;
}

bool CSpkrMeasureWizResModel::Accept()
{
    ISpkrMeasureHost& host = m_sheet.Host();
    bool suspended = false;
    try {
        if (m_sheet.m_pProject)
            ThrowIfFailed(m_sheet.m_pProject->put_SafeArrayType(5));
        // Leaving here adds no measurement and shows no message from this method.
        if (!m_sheet.WriteExperiment())
            return false;
        if (!m_sheet.m_pSpkrEQConfig)
            throw CSorvanException(CSorvanException::kMissingObject);
        com::ComPtr<IMeasurements> measurements;
        ThrowIfFailed(m_sheet.m_pSpkrEQConfig->get_Measurements(measurements.Put()));
        std::string name = m_sheet.m_strName + ".";
        MakeUniqueItemName(measurements.Get(), &name, 2);
        com::ComPtr<IMeasurement> measurement;
        ThrowIfFailed(measurements->Add(com::ComBstr(com::Utf16FromUtf8(name)),
                                        m_sheet.m_pExperiment.Get(), measurement.Put()));
        m_sheet.m_strLastName = name;

        // The argument false suspends the events and true resumes them, as the flag beside the
        // calls shows.
        host.SuspendProjectEvents(false);
        suspended = true;
        ThrowIfFailed(measurement->put_SampleRate(static_cast<LONG>(m_sheet.m_fSampleRate)));
        ThrowIfFailed(measurement->put_MeasureStart(m_sheet.m_fDelayMs));
        ThrowIfFailed(measurement->put_MeasureEnd(m_sheet.m_fReflectionMs));
        ThrowIfFailed(measurement->put_Volume(m_sheet.m_fVolumeDb));
        const com::ComPtr<IMicrophone> microphone = m_sheet.GetSelectedMicrophone();
        ThrowIfFailed(measurement->put_SPLScale(static_cast<float>(
            GetMicrophoneSplScale(microphone.Get(), m_sheet.IsMicGainOn() ? TRUE : FALSE))));
        ThrowIfFailed(measurement->put_IOConfig(m_sheet.m_nIOConfig));
        m_sheet.m_Stored.push_back(measurement);
        COleSafeArray data;
        {
            // The inner block frees the numerical lock before the host and the project are called
            // again.
            CNumericLockScope lock;
            MatlabToSafeArray(m_sheet.m_Results, data);
        }
        // The flag is cleared before the call, so that a throw from the resume itself does not
        // lead to a second one at the end. The data is put only after events are back on.
        suspended = false;
        host.SuspendProjectEvents(true);
        ThrowIfFailed(measurement->put_Data(data));

        m_sheet.m_bSkipLevel = 1;
        host.MeasurementAdded(measurement.Get());
        if (m_sheet.m_Settings.bSaveMore)
            host.SaveProject();
        return true;
    } catch (const numrt::Error&) {
        host.Message(325, "An error occured while processing the measurement.", MB_OK);
    } catch (const _com_error&) {
        host.ReportError(std::current_exception());
    } catch (...) {
        host.Message(IDS_ADD_MEASUREMENT_FAILED, kAddMeasurementFailed, MB_OK);
    }
    // Reached only after an exception; it resumes events when the failure fell between the suspend
    // and the resume above.
    if (suspended)
        host.SuspendProjectEvents(true);
    return false;
}
