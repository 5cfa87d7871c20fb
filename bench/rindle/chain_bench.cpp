// The numeric chain of one full speaker design (app/design/tests/DesignChain.h), each stage
// timed on its own too.

#include "../../app/design/tests/DesignChain.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace numrt;
using design_chain::Chain;

void startLibrary()
{
    static const bool started = [] {
        RindleInitialize();
        return true;
    }();
    (void)started;
}

void BM_SpeakerDesignChain(benchmark::State& state)
{
    startLibrary();
    Chain c;
    for (auto _ : state) {
        c = Chain();
        c.run();
        benchmark::DoNotOptimize(c.packed);
    }
    // what was designed: the accepted all-pass delay and whether every filter tap is finite
    state.counters["APFiltDelay"] = c.APFiltDelay.scalar();
    state.counters["finite"] = isTrue(all(all(isfinite(c.filters)))) ? 1 : 0;
    state.counters["rows"] = c.filters.rows();
}

// One stage with the stages before it run once outside the timing.
template <void (Chain::*Stage)()> void BM_Stage(benchmark::State& state)
{
    startLibrary();
    Chain c;
    const std::vector<void (Chain::*)()> order = {
        &Chain::align,  &Chain::condition,  &Chain::crossovers, &Chain::rescale,
        &Chain::target, &Chain::groupDelay, &Chain::pack};
    for (auto step : order) {
        if (step == Stage)
            break;
        (c.*step)();
    }
    for (auto _ : state)
        (c.*Stage)();
}

} // namespace

BENCHMARK(BM_SpeakerDesignChain)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Stage<&Chain::align>)->Name("BM_Stage/align")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage<&Chain::condition>)->Name("BM_Stage/condition")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage<&Chain::crossovers>)->Name("BM_Stage/crossovers")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage<&Chain::rescale>)->Name("BM_Stage/rescale")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage<&Chain::target>)->Name("BM_Stage/target")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage<&Chain::groupDelay>)->Name("BM_Stage/groupDelay")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage<&Chain::pack>)->Name("BM_Stage/pack")->Unit(benchmark::kMillisecond);
