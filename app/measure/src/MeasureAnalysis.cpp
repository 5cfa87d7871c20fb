/*
 * Turns a recording of a known test signal into the impulse response of the path between them.
 * AnalyseMeasurement brings the microphone data to the measurement rate, builds the signal's
 * autocorrelation and its cross-correlation with the recording through FFTs, and solves the
 * Toeplitz system they form for the filter taps. From the taps it cuts the response, a stretch of
 * noise for the signal-to-noise estimate and, on request, the delay and first reflection. Unusable
 * input ends the run early with a text in the error field, and ok is set only at the very end.
 */
#include "measure/MeasureAnalysis.h"

#include "pelmo/TypeLibEnums.h"
#include "shell/DebugDump.h"
#include "shell/RindleCalls.h"

#include <numrt/Numrt.h>

#include <cstdio>
#include <vector>

namespace {

using numrt::Array;

constexpr double kSpeedOfSound = 331.0000002384186;

// Texts with a single placeholder leave b over, which snprintf ignores; output beyond the buffer
// is cut off, not overrun.
std::string Format(const char* format, int a, int b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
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

Array Slice(const std::vector<double>& v, std::size_t first, std::size_t count)
{
    return numrt::column(
        std::vector<double>(v.begin() + static_cast<std::ptrdiff_t>(first),
                            v.begin() + static_cast<std::ptrdiff_t>(first + count)));
}

void Progress(const MeasureAnalysisInput& in, int percent)
{
    if (in.progress != nullptr)
        in.progress->store(percent, std::memory_order_release);
}

} // namespace

// Sums the table entries of the paths that ioConfig names. The rate picks the entry, 0 for
// anything but 44100 and 96000, and outputs sit four places after inputs: 96000 with PQ_IOCFG_ANIN
// and PQ_IOCFG_DIGOUT reads m_adPairsA[2] and m_adPairsB[6].
double DeviceDelaySamples(const CBoxInfo& box, int ioConfig, int sampleRate)
{
    const int k = sampleRate == 44100 ? 1 : sampleRate == 96000 ? 2 : 0;
    double delay = 0.0;
    if (ioConfig & PQ_IOCFG_ANIN)
        delay += box.m_adPairsA[k];
    if (ioConfig & PQ_IOCFG_ANOUT)
        delay += box.m_adPairsA[4 + k];
    if (ioConfig & PQ_IOCFG_DIGIN)
        delay += box.m_adPairsB[k];
    if (ioConfig & PQ_IOCFG_DIGOUT)
        delay += box.m_adPairsB[4 + k];
    if (box.IsMeasureDelayValid())
        delay += box.m_anPairsC[k];
    return delay;
}

MeasureAnalysisResult AnalyseMeasurement(const MeasureAnalysisInput& in)
{
    IRindleCalls& calls = in.calls ? *in.calls : GetRindleCalls();
    MeasureAnalysisResult out;
    const int fs = in.sampleRate;
    const int d = in.micDelay;
    Progress(in, 0);
    if (in.signal == nullptr || in.signalLength <= 0 || fs <= 0) {
        out.error =
            Format("Error in measure deconvolve: no test signal (%d samples)\n", in.signalLength);
        return out;
    }
    const Array x = FloatColumn(in.signal, in.signalLength);

    Array mic = in.micData;
    // Data of one value or none has no rate to convert and passes through as it is.
    if (in.micSampleRate != fs && mic.numel() > 1) {
        const Array FS(static_cast<double>(in.micSampleRate)), MeasFS(static_cast<double>(fs));
        SaveMatlabDebugFile("MeasMicIn.mat", {{"MicIn", &mic}, {"FS", &FS}, {"MeasFS", &MeasFS}});
        if (fs < in.micSampleRate) {
            mic = calls.Call("sresample", 1, {mic, MeasFS, FS})[0];
        } else {
            const Array half(0.5);
            mic = calls.Call("fconvert", 1, {mic, FS, half})[0];
        }
        SaveMatlabDebugFile("MeasMicOut.mat", {{"MicOut", &mic}});
    }
    // Stored before the length checks, so the caller gets the converted microphone data even when
    // the analysis fails later.
    out.micData = mic;
    SaveMatlabDebugFile("XY.mat", {{"Xraw", &x}, {"Y", &in.recording}, {"Mic", &mic}});

    const double delaySeconds = DeviceDelaySamples(in.box, in.ioConfig, fs) / fs;

    // The microphone's delay comes from the catalogue: it must leave room for the response.
    if (d < 0 || d >= in.recordedLength) {
        out.error = Format("Error in measure deconvolve: microphone delay %d outside the %d "
                           "samples recorded\n",
                           d, in.recordedLength);
        return out;
    }
    int L = (fs / 48000) * in.measureLen;
    // Keeps d + L + 500 within the recording: with 16384 samples recorded and a delay of 200, L
    // can be at most 15684.
    L = std::min(L, in.recordedLength - d - 500);
    if (L <= 0) {
        out.error = Format("Error in measure deconvolve: no room for a response (length %d of "
                           "%d samples)\n",
                           L, in.recordedLength);
        return out;
    }
    int N = L + d + 500;

    SaveMatlabDebugFile("MeasTmp.mat", {{"x", &x}, {"XovFFT", &in.xovFft}, {"mic", &mic}});
    Array X = numrt::fft(x);
    if (in.highPass) {
        // The product below works bin by bin, so the crossover spectrum must have been computed
        // over the same length as the signal.
        if (in.xovFft.rows() != x.rows()) {
            out.error = Format("Error in measure deconvolve: high-pass of %d samples for a "
                               "signal of %d\n",
                               in.xovFft.rows(), x.rows());
            return out;
        }
        X = numrt::times(X, numrt::sum(in.xovFft, 2));
    }
    // The forward method puts the microphone into the reference spectrum before the solve; the
    // inverse method leaves X alone and filters the finished response instead.
    if (in.micCalMethod == PQ_CAL_FORWARD) {
        const Array micSpectrum = numrt::fft(mic, Array(static_cast<double>(x.rows())));
        X = numrt::times(
            X, numrt::reshape(micSpectrum, Array(static_cast<double>(x.rows())), Array(1.0)));
    }
    Progress(in, 10);
    const Array Y = numrt::fft(in.recording);
    Progress(in, 15);
    // Multiplying by the conjugate spectrum and transforming back gives a circular correlation.
    // Rounding leaves a tiny imaginary part, which real() drops.
    const Array Rxx = numrt::real(numrt::ifft(numrt::times(X, numrt::conj(X))));
    Progress(in, 20);
    Array Rxy = numrt::real(numrt::ifft(numrt::times(Y, numrt::conj(X))));
    Progress(in, 25);

    const int K = Rxx.rows();
    // With over 1000 samples to spare, the correlation is rolled by 1500 so that the solve also
    // yields taps ahead of the response. Those from 500 to 1499 serve as the noise sample. For K =
    // 16384, L = 4096 and d = 200 the order becomes 4096 + 200 + 500 + 1500 = 6296.
    const int noiseLength = K - L > 1000 ? 1000 : 0;
    const int shift = K - L > 1000 ? 1500 : 0;
    N += shift;
    const Array shft(static_cast<double>(shift));
    Rxy = calls.Call("roll", 1, {Rxy, shft})[0];
    SaveMatlabDebugFile("levin.mat", {{"Rxy", &Rxy}, {"Rxx", &Rxx}, {"shft", &shft}});
    out.shift = shift;
    out.length = L;
    out.order = N;

    // The added shift can push the order past the correlation: K = 16384, L = 15000 and d = 200
    // give 17200, and the solver would read beyond the arrays.
    if (N > K || Rxy.rows() < N) {
        out.error = Format("Error in measure deconvolve: system order %d exceeds the %d "
                           "correlation samples\n",
                           N, K);
        return out;
    }
    const double* r = Rxx.realData();
    // r[0] is the signal's total energy. The negated test also rejects NaN.
    if (!(r[0] > 0.0)) {
        out.error = "Error in measure deconvolve: the test signal is silent\n";
        return out;
    }

    std::vector<double> taps(static_cast<std::size_t>(N));
    MathProgress record{25, 75, in.progress, in.cancel};
    // Rxx is circular with the signal's period K: the fast solve uses all of it.
    const bool solved = in.referenceSolve
                            ? SolveToeplitzLevinson(taps.data(), r, Rxy.realData(), N, &record)
                            : SolveToeplitz(taps.data(), r, Rxy.realData(), N, &record, K);
    const bool cancelled = in.cancel != nullptr && in.cancel->IsCancelled();
    // A signal without energy in some band gives a singular system: all-zero taps are no
    // response, so the pass fails instead of reporting them.
    if (!solved && !cancelled) {
        out.error = "Error in measure deconvolve: the test signal leaves the system unsolvable\n";
        return out;
    }

    // The taps before shift and the last 500 are left out, which leaves the d delay samples
    // followed by the L response samples.
    Array result = Slice(taps, static_cast<std::size_t>(shift), static_cast<std::size_t>(d + L));
    const Array Nv(static_cast<double>(N));
    SaveMatlabDebugFile("levout.mat", {{"H", &result}, {"N", &Nv}, {"Offset", &shft}});
    if (in.micCalMethod == PQ_CAL_INVERSE) {
        const Array scaled = result * Array(static_cast<double>(in.micScale));
        result = calls.Call("fftfilt", 1, {mic, scaled})[0];
    }
    // Indices are 1-based here, so this drops exactly the d delay samples. It follows the inverse
    // filter so that the filter still sees them.
    result = result(numrt::span(d + 1, numrt::end));

    const Array FRANGE = numrt::row({20.0 / fs, 20000.0 / fs});
    Array option, snr;
    if (!cancelled) {
        option = shift == 0 ? Array(1.0) : Slice(taps, 500, static_cast<std::size_t>(noiseLength));
        const Array level(30.0);
        SaveMatlabDebugFile(
            "EstimateSNR",
            {{"x", &result}, {"level", &level}, {"option", &option}, {"FRANGE", &FRANGE}});
        snr = calls.Call("estimatesnr", 1, {result, level, option, FRANGE})[0];
    }
    // After a cancel snr is still empty, and the check keeps value(1) from being read; a negative
    // estimate is reported as 0 too.
    out.snr = !snr.isEmpty() && snr.value(1) >= 0 ? static_cast<float>(snr.value(1)) : 0.0f;

    if (in.wantDelay) {
        out.delayMs = static_cast<float>(delaySeconds * 1000.0);
        const Array distance(static_cast<double>(in.micDistance));
        const Array height(static_cast<double>(in.micHeight));
        const Array speed(kSpeedOfSound), rate(static_cast<double>(fs));
        SaveMatlabDebugFile("FirstReflectIn", {{"h", &result},
                                               {"x", &distance},
                                               {"y", &height},
                                               {"SPEED_OF_SOUND", &speed},
                                               {"SRATE", &rate}});
        if (in.wantReflection) {
            const Array reflect =
                calls.Call("firstreflect", 1, {result, distance, height, speed, rate})[0];
            // The reflection comes back in samples: 240 at 48000 Hz is 5 ms, to which the device's
            // own delay is added.
            out.reflectionMs =
                static_cast<float>(reflect.value(1) / fs * 1000.0 + delaySeconds * 1000.0);
        }
    }
    SaveMatlabDebugFile("levout2.mat", {{"H", &result}, {"SNR", &snr}, {"NoiseEst", &option}});
    out.response = result;
    out.ok = true;
    return out;
}
