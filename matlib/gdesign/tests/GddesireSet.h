#pragma once

// The synthetic two-speaker, two-way set the gddesire tests and benchmark design on, and the
// small stand-ins for the assembly services (makefull_int, postprocess) that the Octave
// transliteration uses: the full response is the sum of the drivers filtered by their
// crossovers, and the post-processing hands the filters back.

#include <rindle/Rindle.h>

#include <numrt/Numrt.h>

#include <cmath>

namespace gddesire_set {

using namespace numrt;

// A decaying resonance (two poles at radius r, angle theta) after d samples.
inline Array driver(int rows, int d, double r, double theta, double gain)
{
    Array x = zeros(rows, 1);
    for (int n = 0; n + d < rows; ++n)
        x(n + d + 1) = gain * std::pow(r, n) * std::cos(theta * n);
    return x;
}

// Hann-windowed sinc low pass at fc (1 = half the sample rate) and its complement.
inline Array crossovers(double fc, int taps)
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

inline void fullResponse(rindle::Call& call)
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

inline void handBack(rindle::Call& call)
{
    const Array& Inv = call.input(2, "Inv");
    call.output(1) = Inv;
    call.output(2) = call.input(3, "MPInv");
    call.output(3) = zeros(1, Inv.cols());
    call.output(4) = ones(Array(1.0), Array(static_cast<double>(Inv.cols())));
    call.output(5) = Array(0.0);
}

// Windowed-sinc low pass at fc (1 = half the sample rate) and its complement, 63 taps.
struct Inputs
{
    Array x, xfb, XFBdesired, OPT, MaxDelay, MaxMagError, MaxGDError, GDRange, XFREQ, Xov,
        MaxODelay, SR, FLength;
};

struct Outputs
{
    Array Inv, MinpInv, MErrOK, GDErrOK, ODelay, APFiltDelay, err, Scale, Polarity;
};

inline Outputs run(const Inputs& in)
{
    Outputs o;
    o.Inv = mlfGddesire(&o.MinpInv, &o.MErrOK, &o.GDErrOK, &o.ODelay, &o.APFiltDelay, &o.err,
                        &o.Scale, &o.Polarity, &in.x, &in.xfb, &in.XFBdesired, &in.OPT,
                        &in.MaxDelay, &in.MaxMagError, &in.MaxGDError, &in.GDRange, &in.XFREQ,
                        &in.Xov, &in.MaxODelay, &in.SR, &in.FLength);
    return o;
}

} // namespace gddesire_set
