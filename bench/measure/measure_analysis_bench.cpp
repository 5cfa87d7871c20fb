// The analysis of one measurement pass (deconvolution, microphone correction, signal-to-noise,
// delay and reflection) on recordings of the simulated 3-way speaker's woofer, with the fast
// Toeplitz solve and with the Levinson recursion in the same run: the built-in sweep and noise
// of the default MeasureLen 8192 at 48 kHz, MeasureLen 32768 at 48 kHz, and MeasureLen 131072
// at 96 kHz (the Levinson pass of that one takes minutes: only with MEASURE_BENCH_FULL set).
// Each fast pass also reports how far its response lies from Levinson's (relative 2-norm) and
// whether SNR, delay and first reflection are the same (counters "apart" and "same").
// solve_compare.sh prints the ratios.
//
// With MEASURE_BENCH_INPUT set to a folder, the default 48 kHz noise pass's Toeplitz system and
// Levinson solution are written there (levinson_r.bin, levinson_b.bin, levinson_x.bin:
// doubles, little-endian) for the Octave transliteration of the solve (levinson_compare.sh).
#include "measure/MeasureAnalysis.h"

#include "devsim/SpeakerRoom.h"
#include "shell/NumericLock.h"
#include "shell/TestSignals.h"

#include <benchmark/benchmark.h>

#include <rindle/Rindle.h>

#include <numrt/Numrt.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Pass
{
    std::vector<float> signal;
    MeasureAnalysisInput input;
};

using Key = std::tuple<int, int, int>; // signal, rate, MeasureLen

// The woofer of the 3-way model, recorded with its noise.
const Pass& Recorded(int signalId, int sampleRate, int measureLen)
{
    static std::map<Key, std::unique_ptr<Pass>> passes;
    std::unique_ptr<Pass>& slot = passes[{signalId, sampleRate, measureLen}];
    if (slot)
        return *slot;
    static const bool initialised = (RindleInitialize(), true);
    (void)initialised;
    slot = std::make_unique<Pass>();
    Pass& pass = *slot;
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

MeasureAnalysisResult Analyse(const Pass& pass, bool reference)
{
    MeasureAnalysisInput in = pass.input;
    in.referenceSolve = reference;
    return AnalyseMeasurement(in);
}

// The Levinson pass of each recording, once.
const MeasureAnalysisResult& Reference(int signalId, int sampleRate, int measureLen)
{
    static std::map<Key, MeasureAnalysisResult> results;
    const Key key{signalId, sampleRate, measureLen};
    auto it = results.find(key);
    if (it == results.end())
        it = results.emplace(key, Analyse(Recorded(signalId, sampleRate, measureLen), true)).first;
    return it->second;
}

double Apart(const numrt::Array& a, const numrt::Array& b)
{
    if (a.numel() != b.numel() || a.numel() == 0)
        return INFINITY;
    double error = 0, norm = 0;
    for (std::int64_t i = 0; i < a.numel(); ++i) {
        error += std::pow(a.realData()[i] - b.realData()[i], 2);
        norm += std::pow(b.realData()[i], 2);
    }
    return std::sqrt(error / norm);
}

bool FullRun()
{
    return std::getenv("MEASURE_BENCH_FULL") != nullptr;
}

// Arguments: signal, rate, MeasureLen, 0 fast / 1 Levinson.
void BM_AnalysePass(benchmark::State& state)
{
    const int id = static_cast<int>(state.range(0)), rate = static_cast<int>(state.range(1)),
              measureLen = static_cast<int>(state.range(2));
    const bool reference = state.range(3) != 0;
    if (reference && rate == 96000 && measureLen == 131072 && !FullRun()) {
        state.SkipWithError("set MEASURE_BENCH_FULL for the minutes of this Levinson pass");
        return;
    }
    const Pass& pass = Recorded(id, rate, measureLen);
    CNumericLockScope lock;
    MeasureAnalysisResult out;
    for (auto _ : state) {
        out = Analyse(pass, reference);
        if (!out.ok)
            state.SkipWithError(out.error.c_str());
        // Not DoNotOptimize(out.snr): its register constraint garbles a float it is given.
        benchmark::ClobberMemory();
    }
    state.counters["N"] = out.order;
    if (!reference && (FullRun() || !(rate == 96000 && measureLen == 131072))) {
        const MeasureAnalysisResult& levinson = Reference(id, rate, measureLen);
        state.counters["apart"] = Apart(out.response, levinson.response);
        state.counters["same"] = out.snr == levinson.snr && out.delayMs == levinson.delayMs &&
                                 out.reflectionMs == levinson.reflectionMs;
    }
}

void Passes(benchmark::internal::Benchmark* b)
{
    for (const int reference : {0, 1}) {
        b->Args({1903, 48000, 8192, reference});   // 0.7 s sweep, the default MeasureLen
        b->Args({1897, 48000, 8192, reference});   // 0.7 s white noise
        b->Args({1904, 48000, 32768, reference});  // 1.4 s sweep
        b->Args({1898, 48000, 32768, reference});  // 1.4 s white noise
        b->Args({1931, 96000, 131072, reference}); // 2.4 s sweep at 96 kHz
        b->Args({1923, 96000, 131072, reference}); // 2.7 s white noise at 96 kHz
    }
    b->ArgNames({"signal", "rate", "len", "levinson"});
}
BENCHMARK(BM_AnalysePass)->Apply(Passes)->Unit(benchmark::kMillisecond)->UseRealTime();

void Write(const std::string& path, const std::vector<double>& values)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(double)));
}

// The system the default 48 kHz noise pass solves: the autocorrelation of the signal and the
// shifted cross-correlation with the recording, as the analysis forms them.
struct System
{
    std::vector<double> r, b; // r: the whole period
    int n = 0;
};

const System& System48k()
{
    static const System system = [] {
        CNumericLockScope lock;
        const MeasureAnalysisInput& in = Recorded(1897, 48000, 8192).input;
        numrt::Array x =
            numrt::zeros(numrt::Array(static_cast<double>(in.signalLength)), numrt::Array(1.0));
        for (int i = 0; i < in.signalLength; ++i)
            x.mutableRealData()[i] = in.signal[i];
        const numrt::Array X = numrt::fft(x), Y = numrt::fft(in.recording);
        const numrt::Array Rxx = numrt::real(numrt::ifft(numrt::times(X, numrt::conj(X))));
        numrt::Array Rxy = numrt::real(numrt::ifft(numrt::times(Y, numrt::conj(X))));
        const numrt::Array shift(1500.0);
        Rxy = mlfRoll(&Rxy, &shift);
        System s;
        s.n = 8192 + 500 + 1500;
        s.r.assign(Rxx.realData(), Rxx.realData() + Rxx.numel());
        s.b.assign(Rxy.realData(), Rxy.realData() + s.n);
        if (const char* folder = std::getenv("MEASURE_BENCH_INPUT")) {
            std::vector<double> solution(static_cast<std::size_t>(s.n));
            SolveToeplitzLevinson(solution.data(), s.r.data(), s.b.data(), s.n, nullptr);
            Write(std::string(folder) + "/levinson_r.bin",
                  std::vector<double>(s.r.begin(), s.r.begin() + s.n));
            Write(std::string(folder) + "/levinson_b.bin", s.b);
            Write(std::string(folder) + "/levinson_x.bin", solution);
        }
        return s;
    }();
    return system;
}

void BM_Levinson48k(benchmark::State& state)
{
    const System& s = System48k();
    std::vector<double> x(static_cast<std::size_t>(s.n));
    for (auto _ : state) {
        SolveToeplitzLevinson(x.data(), s.r.data(), s.b.data(), s.n, nullptr);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_Levinson48k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Solve48k(benchmark::State& state)
{
    const System& s = System48k();
    std::vector<double> x(static_cast<std::size_t>(s.n));
    for (auto _ : state) {
        if (!SolveToeplitz(x.data(), s.r.data(), s.b.data(), s.n, nullptr,
                           static_cast<int>(s.r.size())))
            state.SkipWithError("unsolvable");
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_Solve48k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
