// The analysis of one measurement pass (deconvolution, microphone correction, signal-to-noise,
// delay and reflection) on a recording of the simulated speaker: the default MeasureLen 8192 at
// 48 kHz with the 32768-sample noise signal, and MeasureLen 131072 at 96 kHz with the
// 262144-sample one; and the Levinson solve of the 48 kHz pass alone.
//
// With MEASURE_BENCH_INPUT set to a folder, the 48 kHz pass's Toeplitz system and solution are
// written there (levinson_r.bin, levinson_b.bin, levinson_x.bin: doubles, little-endian) for
// the Octave transliteration of the solve (bench/measure/levinson_compare.sh).
#include "measure/MeasureAnalysis.h"

#include "devsim/SpeakerRoom.h"
#include "shell/NumericLock.h"
#include "shell/TestSignals.h"

#include <benchmark/benchmark.h>

#include <rindle/Rindle.h>

#include <numrt/Numrt.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Pass
{
    std::vector<float> signal;
    MeasureAnalysisInput input;
};

// The woofer of the 3-way model, recorded with its noise.
const Pass& Recorded(int signalId, int sampleRate, int measureLen)
{
    static std::map<int, Pass> passes;
    auto it = passes.find(signalId);
    if (it != passes.end())
        return it->second;
    static const bool initialised = (RindleInitialize(), true);
    (void)initialised;
    Pass& pass = passes[signalId];
    int count = 0;
    const float* samples = LoadTestSignal(static_cast<UINT>(signalId), &count);
    if (samples == nullptr) {
        std::fprintf(stderr, "no built-in signal %d\n", signalId);
        std::exit(1);
    }
    pass.signal.assign(samples, samples + count);
    SpeakerRoom room = SpeakerRoom::ThreeWayStereo();
    room.outputs[0].band = {DriverBand::Kind::BandPass, 2, 40.0, 16000.0};
    const std::vector<float> y = room.Record(pass.signal, 1, false, count, sampleRate);
    MeasureAnalysisInput& in = pass.input;
    in.signal = pass.signal.data();
    in.signalLength = count;
    in.recording = numrt::column(std::vector<double>(y.begin(), y.end()));
    in.recordedLength = count;
    in.sampleRate = sampleRate;
    in.measureLen = measureLen;
    in.ioConfig = 1 | 4;
    in.wantDelay = true;
    in.wantReflection = true;
    return pass;
}

void Write(const std::string& path, const std::vector<double>& values)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(double)));
}

// The system the 48 kHz pass solves: the autocorrelation of the signal and the shifted
// cross-correlation with the recording, as the analysis forms them.
struct System
{
    std::vector<double> r, b;
};

const System& Levinson48k()
{
    static const System system = [] {
        CNumericLockScope lock;
        const MeasureAnalysisInput& in = Recorded(1897, 48000, 8192).input;
        numrt::Array x = numrt::zeros(numrt::Array(static_cast<double>(in.signalLength)),
                                      numrt::Array(1.0));
        for (int i = 0; i < in.signalLength; ++i)
            x.mutableRealData()[i] = in.signal[i];
        const numrt::Array X = numrt::fft(x), Y = numrt::fft(in.recording);
        const numrt::Array Rxx = numrt::real(numrt::ifft(numrt::times(X, numrt::conj(X))));
        numrt::Array Rxy = numrt::real(numrt::ifft(numrt::times(Y, numrt::conj(X))));
        const numrt::Array shift(1500.0);
        Rxy = mlfRoll(&Rxy, &shift);
        const int n = 8192 + 500 + 1500;
        System s;
        s.r.assign(Rxx.realData(), Rxx.realData() + n);
        s.b.assign(Rxy.realData(), Rxy.realData() + n);
        if (const char* folder = std::getenv("MEASURE_BENCH_INPUT")) {
            std::vector<double> solution(static_cast<std::size_t>(n));
            SolveToeplitz(solution.data(), s.r.data(), s.b.data(), n, nullptr);
            Write(std::string(folder) + "/levinson_r.bin", s.r);
            Write(std::string(folder) + "/levinson_b.bin", s.b);
            Write(std::string(folder) + "/levinson_x.bin", solution);
        }
        return s;
    }();
    return system;
}

void BM_AnalysePass48k(benchmark::State& state)
{
    const Pass& pass = Recorded(1897, 48000, 8192);
    CNumericLockScope lock;
    for (auto _ : state) {
        const MeasureAnalysisResult out = AnalyseMeasurement(pass.input);
        if (!out.ok)
            state.SkipWithError(out.error.c_str());
        benchmark::DoNotOptimize(out.snr);
    }
}
BENCHMARK(BM_AnalysePass48k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Levinson48k(benchmark::State& state)
{
    const System& s = Levinson48k();
    std::vector<double> x(s.r.size());
    for (auto _ : state) {
        SolveToeplitz(x.data(), s.r.data(), s.b.data(), static_cast<int>(x.size()), nullptr);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_Levinson48k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalysePass96k(benchmark::State& state)
{
    const Pass& pass = Recorded(1923, 96000, 131072);
    CNumericLockScope lock;
    for (auto _ : state) {
        const MeasureAnalysisResult out = AnalyseMeasurement(pass.input);
        if (!out.ok)
            state.SkipWithError(out.error.c_str());
        benchmark::DoNotOptimize(out.snr);
    }
}
BENCHMARK(BM_AnalysePass96k)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
