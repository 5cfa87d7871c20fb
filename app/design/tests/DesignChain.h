#pragma once

// The numeric chain of one full speaker design, as the speaker-design worker runs it, on the
// synthetic three-way stereo speaker of TriAmpStereo.h (the program's driver order), with a new
// design's default options: alignment of the measurements, their windowing and conditioning
// (initpreprocess, preprocess), the linear-phase crossovers (Xoverdesign, 4096 taps),
// smoothing and rescaling (sscale2, makefull), the magnitude target (magdesire), the
// group-delay correction (gddesire, 4096-tap filters, MaxDelay 3 ms, MagTol 0.2 dB, GDTol
// 0.5 ms, MaxOffset 0.2 ms, "error" with the step-response options) and the packing of the six
// correction filters (fcompress, layout 4).

#include "TriAmpStereo.h"

#include <rindle/Rindle.h>

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace design_chain {

using namespace numrt;

constexpr double rate = triamp::kRate;
constexpr int ways = triamp::kWays, speakers = triamp::kSpeakers;

// Every speaker's drivers side by side, speaker-major, in the program's order.
inline Array measurements()
{
    Array x = zeros(triamp::kSamples, ways * speakers);
    for (int s = 0; s < speakers; ++s) {
        const std::vector<double> m = triamp::Speaker(s);
        for (int j = 0; j < ways; ++j)
            for (int n = 0; n < triamp::kSamples; ++n)
                x(n + 1, s * ways + j + 1) = m[static_cast<std::size_t>(j * triamp::kSamples + n)];
    }
    return x;
}

struct Options
{
    Array ways{static_cast<double>(design_chain::ways)},
        speakers{static_cast<double>(design_chain::speakers)}, SR{rate}, flags{0.0},
        deverb{"cheby"}, measSmooth{1.0}, limitSmooth{0.5}, maxOffset{0.2}, Xf{row({300, 3000})},
        method{"lin"}, As{100.0}, TW{row({1, 1})}, xovLength{4096.0},
        intervals{row({20, 200, 20000})}, maxBoost{row({3, 6})}, maxCut{row({12, 12})}, zero{0.0},
        OPT{"error;stepopt;phase;closest"}, maxDelay{3.0}, magTol{0.2}, gdTol{0.5},
        FLength{row({4096, 4096, 4096})}, banks{1.0},
        filters{static_cast<double>(design_chain::ways * design_chain::speakers)}, version{4.0},
        fsize{static_cast<double>(1 << 20)};
};

// The measurement window of a new design (5 ms to 20 ms) applied as the worker does.
inline Array windowed(const Array& A)
{
    const int K = A.rows(), O = std::min(static_cast<int>(20.0 * rate / 1000), K),
              Q = std::min(static_cast<int>(5.0 * rate / 1000), O);
    Array x = K >= 2 * O ? A(colon(1, 2 * O), all) : A;
    for (int n = 1; n <= x.rows(); ++n)
        if (n < Q || n > O)
            x(n, all) = zeros(1, x.cols());
    return x;
}

inline double magnitudeAt(const Array& x, double f)
{
    std::complex<double> s;
    for (int n = 0; n < x.rows(); ++n)
        s += x.value(n + 1, 1) * std::polar(1.0, -2 * M_PI * f / rate * n);
    return std::abs(s);
}

struct Chain
{
    Options o;
    Array x = measurements();
    Array aligned, conditioned, Xov, scaled, XFBdesired, xfb, GDRange, filters, APFiltDelay, packed;

    void align()
    {
        Array d;
        aligned = mlfAlignspeakers(&d, &x, &o.speakers, nullptr);
    }
    void condition()
    {
        std::vector<Array> parts;
        for (int s = 0; s < speakers; ++s) {
            const Array A = windowed(aligned(all, colon(s * ways + 1, (s + 1) * ways)));
            Array ppinfo;
            const Array init = mlfInitpreprocess(&ppinfo, nullptr, &A, &o.ways, &o.flags);
            parts.push_back(mlfPreprocess(nullptr, &init, &ppinfo, &o.deverb, &o.measSmooth));
        }
        conditioned = horzcat(parts);
    }
    void crossovers()
    {
        Xov = mlfXoverdesign(nullptr, nullptr, nullptr, nullptr, &o.Xf, &o.SR, &o.method, &o.As,
                             &o.TW, &o.xovLength, nullptr);
    }
    void rescale()
    {
        std::vector<Array> parts;
        for (int s = 0; s < speakers; ++s) {
            const Array y = conditioned(all, colon(s * ways + 1, (s + 1) * ways));
            const Array smoothed =
                mlfSscale2(nullptr, nullptr, nullptr, &y, &o.SR, &o.maxOffset, &Xov, nullptr);
            const Array full = mlfMakefull(&smoothed, &Xov, &o.maxOffset, &o.SR);
            const double m = magnitudeAt(full, o.intervals.value(1));
            parts.push_back(smoothed * (std::isfinite(1 / m) ? 1 / m : 1.0));
        }
        scaled = horzcat(parts);
    }
    void target()
    {
        XFBdesired = mlfMagdesire(&xfb, &GDRange, nullptr, nullptr, &scaled, &o.speakers,
                                  &o.intervals, &o.maxBoost, &o.maxCut, &o.limitSmooth, &o.zero,
                                  &o.zero, &o.Xf, &Xov, &o.SR, &o.maxOffset, nullptr);
    }
    void groupDelay()
    {
        filters = mlfGddesire(nullptr, nullptr, nullptr, nullptr, &APFiltDelay, nullptr, nullptr,
                              nullptr, &scaled, &xfb, &XFBdesired, &o.OPT, &o.maxDelay, &o.magTol,
                              &o.gdTol, &GDRange, &o.Xf, &Xov, &o.maxOffset, &o.SR, &o.FLength);
    }
    void pack()
    {
        static const Array hresamp = mlfCreateresamplingfilters(nullptr, nullptr);
        packed = mlfFcompress(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, &filters, &hresamp, &o.banks, &o.filters,
                              &o.version, &o.fsize, nullptr);
    }
    void run()
    {
        align();
        condition();
        crossovers();
        rescale();
        target();
        groupDelay();
        pack();
    }
};

} // namespace design_chain
