// gddesire at the speaker design's default lengths and limits: two speakers of two ways at
// 48 kHz, 4096-tap correction filters, an 8192-point desired magnitude, MaxDelay 3 ms, MagTol
// 0.2 dB, GDTol 0.5 ms, MaxOffset 0.2 ms and the options "error;stepopt;phase;closest".
// Two forms: with the library's own assembly (makefull_int, postprocess), and with the same
// small stand-ins for them that the Octave transliteration uses (the full response is the sum
// of the drivers filtered by their crossovers; the post-processing hands the filters back), so
// that gddesire_compare.sh times the same computation on both sides. The accepted added
// delay and errors are reported as counters for that comparison.

#include <rindle/Rindle.h>

#include <numrt/Numrt.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <initializer_list>

namespace {

using namespace numrt;

// A decaying resonance (two poles at radius r, angle theta) after d samples.
Array driver(int rows, int d, double r, double theta, double gain)
{
    Array x = zeros(rows, 1);
    for (int n = 0; n + d < rows; ++n)
        x(n + d + 1) = gain * std::pow(r, n) * std::cos(theta * n);
    return x;
}

// Hann-windowed sinc low pass at fc (1 = half the sample rate) and its complement.
Array crossovers(double fc, int taps)
{
    Array X = zeros(taps, 2);
    const int mid = taps / 2;
    for (int n = 0; n < taps; ++n) {
        const double t = n - mid;
        const double sinc = t == 0 ? fc : std::sin(M_PI * fc * t) / (M_PI * t);
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * (n + 1) / (taps + 1));
        X(n + 1, 1) = sinc * hann;
        X(n + 1, 2) = (t == 0 ? 1.0 : 0.0) - sinc * hann;
    }
    return X;
}

Array columns(std::initializer_list<Array> parts)
{
    Array out;
    for (const Array& p : parts)
        out = out.isEmpty() ? p : horzcat({out, p});
    return out;
}

struct Inputs
{
    Array x, xfb, XFBdesired, OPT, MaxDelay, MaxMagError, MaxGDError, GDRange, XFREQ, Xov,
        MaxODelay, SR, FLength;
};

// Keep in step with the set in gddesire_compare.sh.
Inputs defaults()
{
    Inputs in;
    const int rows = 1024;
    in.x = columns({driver(rows, 2, 0.97, 0.08, 1.0), driver(rows, 1, 0.6, 1.2, 0.8),
                    driver(rows, 3, 0.96, 0.1, 0.9), driver(rows, 1, 0.5, 1.3, 0.7)});
    in.xfb = columns({driver(rows, 0, 0.9, 0.3, 1.0), driver(rows, 0, 0.88, 0.35, 1.0)});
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

void fullResponse(rindle::Call& call)
{
    const Array& x = call.input(1, "x");
    const Array& Xov = call.input(2, "XoverFilt");
    Array xf;
    for (int w = 1; w <= x.cols(); ++w) {
        const Array c = conv(x(all, w), Xov(all, w));
        xf = w == 1 ? c : xf + c;
    }
    call.output(1) = reshape(xf, Array(xf.numel()), Array(1.0));
    call.output(2) = Array(0.0);
}

void handBack(rindle::Call& call)
{
    const Array& Inv = call.input(2, "Inv");
    call.output(1) = Inv;
    call.output(2) = call.input(3, "MPInv");
    call.output(3) = zeros(1, Inv.cols());
    call.output(4) = ones(Array(1.0), Array(static_cast<double>(Inv.cols())));
    call.output(5) = Array(0.0);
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
    Array MinpInv, MErrOK, GDErrOK, ODelay, APFiltDelay, err, Scale, Polarity;
    for (auto _ : state) {
        Array Inv = mlfGddesire(&MinpInv, &MErrOK, &GDErrOK, &ODelay, &APFiltDelay, &err, &Scale,
                                &Polarity, &in.x, &in.xfb, &in.XFBdesired, &in.OPT, &in.MaxDelay,
                                &in.MaxMagError, &in.MaxGDError, &in.GDRange, &in.XFREQ, &in.Xov,
                                &in.MaxODelay, &in.SR, &in.FLength);
        benchmark::DoNotOptimize(Inv);
    }
    state.counters["APFiltDelay"] = APFiltDelay.scalar();
    state.counters["MErrOK"] = MErrOK.scalar();
    state.counters["GDErrOK"] = GDErrOK.scalar();
    if (standIns) {
        rindle::detail::replaceBody(rindle::FunctionId::makefull_int, makefull);
        rindle::detail::replaceBody(rindle::FunctionId::postprocess, post);
    }
    RindleTerminate();
}

void BM_GddesireDefaults(benchmark::State& state) { Design(state, false); }
void BM_GddesireDefaultsStandIns(benchmark::State& state) { Design(state, true); }

} // namespace

BENCHMARK(BM_GddesireDefaults)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GddesireDefaultsStandIns)->Unit(benchmark::kMillisecond)->MinTime(2.0);
