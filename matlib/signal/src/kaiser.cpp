// w = kaiser(n, beta): the n-point Kaiser window I0(beta sqrt(1 - (2k/(n-1))^2)) / I0(beta),
// k = -(n-1)/2 .. (n-1)/2, as a column; beta defaults to 0.5 when omitted or empty, as in the
// toolbox of its day. The half is computed and mirrored, so the window is exactly symmetric.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>

namespace {

// The modified Bessel function of the first kind and order 0, by its power series: every term
// is positive, so the sum loses nothing to cancellation at any argument.
double besselI0(double x)
{
    const double q = x * x / 4;
    double term = 1, sum = 1;
    for (int k = 1; k < 1000; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

void kaiser(rindle::Call& call)
{
    using namespace numrt;
    call.line(1);
    error(nargchk(1, 2, call.nargin()));
    double beta = 0.5;
    if (call.given(2) && !call.input(2, "beta").isEmpty()) {
        const Array& b = call.input(2, "beta");
        if (!(b.isNumeric() || b.isLogical()) || b.isComplex() || !b.isScalar() ||
            !std::isfinite(b.scalar()))
            error("Beta must be a real, finite scalar.");
        beta = b.scalar();
    }

    call.line(8);
    Array w, trivialwin;
    const Array n = mlfCheck_order(&w, &trivialwin, &call.input(1, "n"));
    if (isTrue(trivialwin)) {
        call.output(1) = w;
        return;
    }

    call.line(11);
    const int nw = n.toInt();
    const double bes = std::abs(besselI0(beta));
    w = zeros(nw, 1);
    double* out = w.mutableRealData();
    const double xind = static_cast<double>(nw - 1) * (nw - 1);
    for (int k = 0; k < (nw + 1) / 2; ++k) {
        const double xi = nw - 1 - 2.0 * k; // 2 |k - (n-1)/2|
        const double v = std::abs(besselI0(beta * std::sqrt(1 - xi * xi / xind)) / bes);
        out[k] = v;
        out[nw - 1 - k] = v;
    }
    call.output(1) = w;
}

} // namespace

RINDLE_BODY(kaiser, kaiser);
