// One least-squares FIR design of firwls at 4096 taps on an 8192-point target (its Toeplitz
// normal equations solved by the Kestrin module), and the three designs of its "logerr"
// re-weighting.

#include <rindle/Rindle.h>

#include <numrt/Numrt.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>

namespace {

numrt::Array Target(int M)
{
    numrt::Array re = numrt::zeros(M, 1), im = numrt::zeros(M, 1);
    for (int k = 0; k < M; ++k) {
        const double w = M_PI * k / M;
        // a gentle shelf with a delay of 2000 samples
        const std::complex<double> a =
            (1.0 + 0.5 / (1.0 + std::pow(w / 0.05, 2))) * std::polar(1.0, -2000.0 * w);
        re.mutableRealData()[k] = a.real();
        im.mutableRealData()[k] = a.imag();
    }
    return numrt::complex(re, im);
}

void Design(benchmark::State& state, const char* weights, int designs)
{
    RindleInitialize();
    const numrt::Array A = Target(8192), N(4096.0);
    numrt::Array W = numrt::cell(numrt::Array(1.0), numrt::Array(2.0));
    W.content(1) = numrt::Array(weights);
    W.content(2) = numrt::Array(static_cast<double>(designs));
    for (auto _ : state) {
        numrt::Array h = mlfFirwls(nullptr, &A, &N, &W, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(h);
    }
    RindleTerminate();
}

void BM_FirwlsOneDesign4096(benchmark::State& state) { Design(state, "unity", 1); }
void BM_FirwlsLogerr4096(benchmark::State& state) { Design(state, "logerr", 3); }

} // namespace

BENCHMARK(BM_FirwlsOneDesign4096)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FirwlsLogerr4096)->Unit(benchmark::kMillisecond)->MinTime(2.0);
