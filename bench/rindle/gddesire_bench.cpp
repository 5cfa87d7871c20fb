// gddesire at the speaker design's default lengths and limits: two speakers of two ways at
// 48 kHz, 4096-tap correction filters, an 8192-point desired magnitude, MaxDelay 3 ms, MagTol
// 0.2 dB, GDTol 0.5 ms, MaxOffset 0.2 ms and the options "error;stepopt;phase;closest".
// Two forms: with the library's own assembly (makefull_int, postprocess), and with the same
// small stand-ins for them that the Octave transliteration uses (the full response is the sum
// of the drivers filtered by their crossovers; the post-processing hands the filters back), so
// that gddesire_compare.sh times the same computation on both sides. The accepted added
// delay and errors are reported as counters for that comparison.

#include "../../matlib/gdesign/tests/GddesireSet.h"

#include <rindle/Rindle.h>

#include <numrt/Numrt.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace numrt;
using namespace gddesire_set;

Inputs defaults()
{
    Inputs in;
    const int rows = 1024;
    in.x = horzcat({driver(rows, 2, 0.97, 0.08, 1.0), driver(rows, 1, 0.6, 1.2, 0.8),
                    driver(rows, 3, 0.96, 0.1, 0.9), driver(rows, 1, 0.5, 1.3, 0.7)});
    in.xfb = horzcat({driver(rows, 0, 0.9, 0.3, 1.0), driver(rows, 0, 0.88, 0.35, 1.0)});
    in.XFBdesired = ones(Array(8192.0), Array(1.0));
    in.OPT = Array("error;stepopt;phase;closest");
    in.MaxDelay = Array(3.0);
    in.MaxMagError = Array(0.2);
    in.MaxGDError = Array(0.5);
    in.GDRange = row({0.002, 0.1});
    in.XFREQ = Array(2000.0);
    in.Xov = crossovers(2.0 * 2000 / 48000, 255);
    in.MaxODelay = Array(0.2);
    in.SR = Array(48000.0);
    in.FLength = row({4096, 4096});
    return in;
}

void Design(benchmark::State& state, bool standIns)
{
    RindleInitialize();
    rindle::Body makefull = nullptr, post = nullptr;
    if (standIns) {
        makefull = rindle::detail::replaceBody(rindle::FunctionId::makefull_int, fullResponse);
        post = rindle::detail::replaceBody(rindle::FunctionId::postprocess, handBack);
    }
    const Inputs in = defaults();
    Outputs o;
    for (auto _ : state) {
        o = run(in);
        benchmark::DoNotOptimize(o.Inv);
    }
    state.counters["APFiltDelay"] = o.APFiltDelay.scalar();
    state.counters["MErrOK"] = o.MErrOK.scalar();
    state.counters["GDErrOK"] = o.GDErrOK.scalar();
    if (standIns) {
        rindle::detail::replaceBody(rindle::FunctionId::makefull_int, makefull);
        rindle::detail::replaceBody(rindle::FunctionId::postprocess, post);
    }
    RindleTerminate();
}

void BM_GddesireDefaults(benchmark::State& state)
{
    Design(state, false);
}
void BM_GddesireDefaultsStandIns(benchmark::State& state)
{
    Design(state, true);
}

} // namespace

BENCHMARK(BM_GddesireDefaults)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GddesireDefaultsStandIns)->Unit(benchmark::kMillisecond)->MinTime(2.0);
