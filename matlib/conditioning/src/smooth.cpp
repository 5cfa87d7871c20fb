// y = smooth(x, BW, fs): a moving average down each column of x whose width is constant below
// the row 500 N / fs and grows in proportion to the row index above it, so that over frequency
// bins it spans a constant fraction of the frequency. The window reaches Na rows down and
// (Na - 1) / 2 rows up, cut at the ends of the data. BW 0 returns x; fs defaults to 48000.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant defaultRate{48000.0};
    rindle::Constant notNumber{"Smoothing value should be a number"};
};
rindle::ModuleConstants<Constants> constants;

// round of the run time: halves away from zero.
double roundHalfAway(double v)
{
    return std::round(v);
}

void smooth(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 3, call.nargin()));
    const Array& x = call.input(1, "x");
    const Array& BW = call.input(2, "BW");
    if (isTrue(BW == 0.0)) {
        call.output(1) = x;
        return;
    }
    const Array fsIn = call.given(3) ? call.input(3, "fs") : *constants->defaultRate;
    if (BW.numel() != 1 || !BW.isNumeric())
        error(*constants->notNumber);

    call.line(2);
    const bool wasRow = x.rows() == 1;
    const Array xc = wasRow ? x.transpose() : x;
    const int N = xc.rows(), M = xc.cols();
    const double bw = BW.scalar(), fs = fsIn.scalar();

    call.line(3);
    Array y = zeros(N, M);
    const double* in = xc.realData();
    double* out = y.mutableRealData();
    for (int n = 0; n < N; ++n) {
        const double Na = n < 500.0 * N / fs ? roundHalfAway(100.0 * bw * N / fs + 0.5)
                                             : roundHalfAway(bw * n / 5.0 + 0.5);
        const double Nl = std::min(static_cast<double>(n), Na);
        const double Nu = roundHalfAway(std::min((Na - 1.0) / 2.0, N - 1.0 - n));
        // Rows n + 1 - Nl .. n + 1 + Nu (1-based) always lie within 1 .. N; an empty range
        // (a negative BW) sums to 0.
        const double first = n - Nl, last = n + Nu; // 0-based
        for (int m = 0; m < M; ++m) {
            double total = 0;
            for (double r = first; r <= last; r += 1.0)
                total += in[static_cast<long>(m) * N + static_cast<long>(r)];
            out[static_cast<long>(m) * N + n] = total / (Nu + Nl + 1.0);
        }
    }

    call.line(4);
    call.output(1) = wasRow ? y.transpose() : y;
}

} // namespace

RINDLE_BODY(smooth, smooth, &constants);
