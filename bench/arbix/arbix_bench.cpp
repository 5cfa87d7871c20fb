// fft of 2^18 points against a bare FFTW execution of the same length, and sort of a million
// sorted elements.
#include "arraymath/MklFunctions.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr int kFftLength = 1 << 18;

std::vector<double> Signal(int n)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        x[k] = std::sin(0.01 * k) + 0.25 * std::cos(0.37 * k);
    return x;
}

void BM_ArbixFft(benchmark::State& state)
{
    const std::vector<double> x = Signal(kFftLength);
    const CMklArray a(kFftLength, 1, x.data(), nullptr);
    for (auto _ : state) {
        // The result array is made and released in every pass, so its memory handling is timed
        // with the transform.
        CMklArray spectrum = mkl::fft(a, 0);
        benchmark::DoNotOptimize(spectrum);
    }
}
BENCHMARK(BM_ArbixFft)->Unit(benchmark::kMillisecond);

// The same real-to-complex transform with the planner flags the library uses, executed on
// prepared buffers: the floor any wrapper is measured against.
void BM_BareFftw(benchmark::State& state)
{
    const std::vector<double> x = Signal(kFftLength);
    double* in = fftw_alloc_real(kFftLength);
    // A real-to-complex transform of n points yields n / 2 + 1 bins, here 131073; the remaining
    // ones would be conjugates of these.
    fftw_complex* out = fftw_alloc_complex(kFftLength / 2 + 1);
    // FFTW_ESTIMATE plans without touching the buffers, so they need no contents yet.
    fftw_plan plan = fftw_plan_dft_r2c_1d(kFftLength, in, out, FFTW_ESTIMATE);
    for (auto _ : state) {
        // This copy is part of the time, so the figure is one pass over the input plus the
        // transform.
        std::copy(x.begin(), x.end(), in);
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}
BENCHMARK(BM_BareFftw)->Unit(benchmark::kMillisecond);

void BM_SortSortedMillion(benchmark::State& state)
{
    std::vector<double> values(1000000);
    std::iota(values.begin(), values.end(), 0.0);
    const CMklArray x(1000000, 1, values.data(), nullptr);
    for (auto _ : state) {
        CMklArray index;
        // This form also delivers the index, so its time covers that array too; the reversed and
        // random cases below sort without one.
        CMklArray sorted = mkl::sort(index, x, 0);
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_SortSortedMillion)->Unit(benchmark::kMillisecond);

void BM_SortReversedMillion(benchmark::State& state)
{
    std::vector<double> values(1000000);
    // Filled from the back: the last element is 0 and the first 999999.
    std::iota(values.rbegin(), values.rend(), 0.0);
    const CMklArray x(1000000, 1, values.data(), nullptr);
    for (auto _ : state) {
        CMklArray sorted = mkl::sort(x, 0);
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_SortReversedMillion)->Unit(benchmark::kMillisecond);

void BM_SortRandomMillion(benchmark::State& state)
{
    std::vector<double> values(1000000);
    unsigned int seed = 1;
    for (double& v : values) {
        // Unsigned overflow wraps, which the generator relies on, and the fixed seed gives the
        // same data in each run. The first value is 1103527590 % 100000 = 27590; a million draws
        // from at most 100000 values bring many duplicates.
        seed = seed * 1103515245u + 12345u;
        v = seed % 100000;
    }
    const CMklArray x(1000000, 1, values.data(), nullptr);
    for (auto _ : state) {
        CMklArray sorted = mkl::sort(x, 0);
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_SortRandomMillion)->Unit(benchmark::kMillisecond);

} // namespace
