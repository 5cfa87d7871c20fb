/*
 * Turns sample columns into magnitude, phase and group-delay curves, with helpers that bring the
 * data to a wanted length. The transform and the unwrapping use numrt directly, while group delay
 * goes through the IRindleCalls passed in, one call per column. The quiet mask applies one linear
 * index to magnitude and delay, so both must keep the same layout.
 */
#include "shell/ResponseViews.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>
#include <numbers>

int NextPowerOfTwo(int n)
{
    // Zero and negative n give 1, and an exact power is kept: 5 gives 8, 8 gives 8.
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

numrt::Array FitRows(const numrt::Array& x, int rows)
{
    if (x.isEmpty() || x.rows() == rows)
        return x;
    const int cols = x.cols(), keep = std::min(rows, x.rows());
    numrt::Array y = numrt::zeros(rows, cols);
    double* out = y.mutableRealData();
    const double* in = x.realData();
    // Columns lie one after another, so each has its own offset: cutting 3 rows to 2, the second
    // column starts at 3 in x and at 2 in y. Rows past keep stay zero.
    for (int c = 0; c < cols; ++c)
        std::copy_n(in + static_cast<std::ptrdiff_t>(c) * x.rows(), keep,
                    out + static_cast<std::ptrdiff_t>(c) * rows);
    return y;
}

SpectrumViews ComputeSpectrumViews(IRindleCalls& calls, const numrt::Array& x, int nfft,
                                   double rate, bool maskQuiet)
{
    using namespace numrt;
    const Array spectrum = fft(x, Array(2.0 * nfft));
    // Indices are one-based: bin 1, the constant part, is skipped, so nfft 4 takes bins 2 to 5 of
    // 8.
    const Array bins = colon(2, nfft + 1);
    SpectrumViews views;
    views.magnitude = 20.0 * log10(abs(spectrum(bins, all)));
    // Unwrapped before the bins are picked, so the first kept bin continues from the skipped one.
    Array phase = unwrap(angle(spectrum));
    views.phase = phase(bins, all) * (180.0 / std::numbers::pi);
    std::vector<Array> delays;
    for (int j = 1; j <= x.cols(); ++j) {
        const Array column = x(all, j);
        Array gd = calls.Call("grpdelay", 1, {column, Array(1.0), Array(nfft), Array(rate)})[0];
        // Samples become milliseconds: 48 at a rate of 48000 gives 1.
        delays.push_back(reshape(gd(colon(1, nfft)), Array(nfft), Array(1)) / rate * 1000.0);
    }
    views.groupDelay = horzcat(delays);
    if (maskQuiet && !views.magnitude.isEmpty()) {
        const double* mag = views.magnitude.realData();
        const int n = views.magnitude.rows() * views.magnitude.cols();
        double peak = -HUGE_VAL;
        // One peak serves all columns, so a column lying wholly more than 30 dB below it has its
        // whole delay zeroed.
        for (int k = 0; k < n; ++k)
            if (!std::isnan(mag[k]))
                peak = std::max(peak, mag[k]);
        double* gd = views.groupDelay.mutableRealData();
        for (int k = 0; k < n; ++k)
            if (mag[k] < peak - 30.0)
                gd[k] = 0.0;
    }
    return views;
}
