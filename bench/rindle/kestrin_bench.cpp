// The Toeplitz solve of the least-squares filter design at its largest order (tens of
// milliseconds expected at N = 4096).

#include "LevinsonSolve.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

void levinsonSolve(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::mt19937 generator(4096);
    std::normal_distribution<double> normal;
    std::vector<double> r(n), y(n), x(n);
    for (std::size_t k = 0; k < n; ++k) {
        r[k] = 0.5 * normal(generator) / static_cast<double>(k + 1);
        y[k] = normal(generator);
    }
    r[0] = 4.0;
    for (auto _ : state) {
        kestrin::levinsonSolve(r.data(), y.data(), n, x.data());
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(levinsonSolve)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
