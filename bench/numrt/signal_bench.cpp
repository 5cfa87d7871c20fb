// fft of 2^18 real samples against a bare FFTW plan execution of the same transform, and
// filter and conv on 10^6 samples.

#include "numrt/Numrt.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>

namespace {

// Times numrt's transform, filter and convolution on one deterministic test signal. Each benchmark
// prepares its inputs before the loop, and DoNotOptimize keeps the otherwise unused results from
// being optimised away. The two transform benchmarks share their length and samples, so the gap
// between them is what numrt::fft costs beyond the bare plan.
constexpr int kFftLength = 1 << 18;
constexpr int kSignalLength = 1000000;

numrt::Array signal(int n)
{
    numrt::Array x = numrt::zeros(n, 1);
    double* p = x.mutableRealData();
    for (int k = 0; k < n; ++k)
        p[k] = std::sin(0.37 * k) + 0.5 * std::cos(1.3 * k);
    return x;
}

void FftOfRealSamples(benchmark::State& state)
{
    const numrt::Array x = signal(kFftLength);
    numrt::fft(x); // the plan is made once, outside the timing
    for (auto _ : state) {
        // The result array is made and destroyed in every round and so is timed, while the bare
        // plan keeps writing to one buffer.
        numrt::Array X = numrt::fft(x);
        benchmark::DoNotOptimize(X.realData());
    }
}
BENCHMARK(FftOfRealSamples)->Unit(benchmark::kMicrosecond);

void BareFftwPlanExecution(benchmark::State& state)
{
    double* in = fftw_alloc_real(kFftLength);
    // The spectrum of real input is conjugate-symmetric, so FFTW stores only n/2 + 1 bins, here
    // 131073 for 262144 samples.
    fftw_complex* out = fftw_alloc_complex(kFftLength / 2 + 1);
    const fftw_plan plan = fftw_plan_dft_r2c_1d(kFftLength, in, out, FFTW_ESTIMATE);
    const numrt::Array x = signal(kFftLength);
    // Filled after planning, since planner flags stronger than FFTW_ESTIMATE overwrite the arrays.
    // The out-of-place real-to-complex transform preserves its input, so one copy serves every
    // round.
    std::copy(x.realData(), x.realData() + kFftLength, in);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}
BENCHMARK(BareFftwPlanExecution)->Unit(benchmark::kMicrosecond);

void FilterBiquad(benchmark::State& state)
{
    const numrt::Array x = signal(kSignalLength);
    const numrt::Array b = numrt::row({0.2, 0.3, 0.1}), a = numrt::row({1, -0.5, 0.25});
    for (auto _ : state) {
        numrt::Array y = numrt::filter(b, a, x);
        benchmark::DoNotOptimize(y.realData());
    }
    state.SetItemsProcessed(state.iterations() * kSignalLength);
}
BENCHMARK(FilterBiquad)->Unit(benchmark::kMillisecond);

// The speaker design's all-pass filtering: 3812 coefficients on both sides over 7624 samples.
void FilterLongAllPass(benchmark::State& state)
{
    const int order = 3811;
    numrt::Array a = numrt::zeros(1, order + 1);
    double* p = a.mutableRealData();
    p[0] = 1.0;
    for (int k = 1; k <= order; ++k)
        p[k] = 0.5 * std::pow(0.9, k) * std::cos(0.3 * k); // poles well inside the circle
    // Reversing the real denominator coefficients gives a numerator of equal magnitude at every
    // frequency, which makes the filter all-pass.
    const numrt::Array b = numrt::fliplr(a);
    const numrt::Array x = signal(2 * (order + 1));
    for (auto _ : state) {
        numrt::Array y = numrt::filter(b, a, x);
        benchmark::DoNotOptimize(y.realData());
    }
}
BENCHMARK(FilterLongAllPass)->Unit(benchmark::kMillisecond);

void ConvWith59Taps(benchmark::State& state)
{
    const numrt::Array x = signal(kSignalLength);
    const numrt::Array h = signal(59);
    for (auto _ : state) {
        numrt::Array y = numrt::conv(x, h);
        benchmark::DoNotOptimize(y.realData());
    }
    state.SetItemsProcessed(state.iterations() * kSignalLength);
}
BENCHMARK(ConvWith59Taps)->Unit(benchmark::kMillisecond);

} // namespace
