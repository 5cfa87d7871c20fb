// Rindle's fftfilt of an 8192-tap filter over 2^18 samples and xcorr of two 2^16-sample signals.
// With RINDLE_BENCH_INPUTS set to a folder, the inputs are read from the raw little-endian
// double files b.bin, x.bin, u.bin and v.bin that octave_compare.sh writes, so that GNU Octave
// times the same data; otherwise they are seeded noise of the same sizes.

#include <rindle/Rindle.h>

#include <numrt/Numrt.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace {

numrt::Array column(const std::string& file, int n, unsigned seed)
{
    numrt::Array x = numrt::zeros(n, 1);
    double* data = x.mutableRealData();
    if (const char* folder = std::getenv("RINDLE_BENCH_INPUTS")) {
        std::ifstream in(std::string(folder) + "/" + file, std::ios::binary);
        in.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(sizeof(double)) * n);
        if (!in)
            throw std::runtime_error("cannot read " + file);
        return x;
    }
    std::mt19937_64 generator(seed);
    std::normal_distribution<double> normal;
    for (int k = 0; k < n; ++k)
        data[k] = normal(generator);
    return x;
}

void startLibrary()
{
    static const bool started = [] {
        RindleInitialize();
        std::atexit(RindleTerminate);
        return true;
    }();
    (void)started;
}

void fftfiltLongFilter(benchmark::State& state)
{
    startLibrary();
    const numrt::Array b = column("b.bin", 8192, 1);
    const numrt::Array x = column("x.bin", 1 << 18, 2);
    for (auto _ : state) {
        numrt::Array y = mlfFftfilt(&b, &x, nullptr);
        benchmark::DoNotOptimize(y.realData());
    }
}
BENCHMARK(fftfiltLongFilter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void xcorrTwoSignals(benchmark::State& state)
{
    startLibrary();
    const numrt::Array u = column("u.bin", 1 << 16, 3);
    const numrt::Array v = column("v.bin", 1 << 16, 4);
    for (auto _ : state) {
        numrt::Array c = mlfXcorr(nullptr, &u, &v, nullptr, nullptr);
        benchmark::DoNotOptimize(c.realData());
    }
}
BENCHMARK(xcorrTwoSignals)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
