// [y, h] = resample(x, p, q[, N][, beta]): x at p/q times its sample rate (columns of a matrix,
// a vector as one signal), ceil(length * p / q) samples, by upfirdn with an anti-aliasing
// low-pass whose delay is removed so that input and output line up.
//
// The filter, as in the toolbox of its day: p and q reduced to lowest terms (exactly, by their
// greatest common divisor), then h = p * firls(2 N max(p,q), [0 1/max(p,q) 1/max(p,q) 1],
// [1 1 0 0]) .* kaiser(2 N max(p,q) + 1, beta)' with N = 10 and beta = 5 by default; N = 0
// holds each sample (h = ones(1, p)); a vector N is the filter itself (assumed odd-length and
// linear-phase when its delay is removed). p/q = 1 returns x and h = 1. h is returned as used,
// without the zeros that align it.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <numeric>

namespace {

double positiveInteger(const numrt::Array& v, const char* message)
{
    if (!(v.isNumeric() || v.isLogical()) || v.isComplex() || !v.isScalar())
        numrt::error(message);
    const double value = v.scalar();
    if (!(value >= 1 && value == std::round(value) && value < 9007199254740992.0))
        numrt::error(message);
    return value;
}

void resample(rindle::Call& call)
{
    using namespace numrt;
    call.line(1);
    error(nargchk(3, 5, call.nargin()));
    const Array& x = call.input(1, "x");
    Array N(10.0), bta(5.0);
    if (call.given(5))
        bta = call.input(5, "bta");
    if (call.given(4))
        N = call.input(4, "N");

    call.line(4);
    double p = positiveInteger(call.input(2, "p"), "P must be a positive integer.");
    double q = positiveInteger(call.input(3, "q"), "Q must be a positive integer.");
    if (!(x.isNumeric() || x.isLogical()))
        error("X must be numeric.");
    if (x.isEmpty())
        error("X must not be empty.");
    if (x.pages() > 1)
        error("X must be a vector or a matrix.");

    call.line(7);
    const double divisor = std::gcd(static_cast<long long>(p), static_cast<long long>(q));
    p /= divisor;
    q /= divisor;
    if (p == 1 && q == 1) {
        call.output(1) = x;
        call.output(2) = Array(1.0);
        return;
    }

    call.line(14);
    const double pqmax = std::max(p, q);
    Array h;
    int L = 0;
    if (!(N.isNumeric() || N.isLogical()) || N.isComplex() || N.isEmpty())
        error("N must be a non-negative integer or a filter.");
    if (N.numel() > 1) {
        if (!N.isVector())
            error("The filter must be a vector.");
        h = N;
        L = N.numel();
    } else {
        const double n = N.scalar();
        if (!(n >= 0 && n == std::round(n)) || 2 * n * pqmax + 1 > 1e8)
            error("N must be a non-negative integer or a filter.");
        if (!(bta.isNumeric() || bta.isLogical()) || bta.isComplex() || !bta.isScalar() ||
            !std::isfinite(bta.scalar()))
            error("BETA must be a real, finite scalar.");
        if (n > 0) {
            const double fc = 1 / pqmax;
            L = static_cast<int>(2 * n * pqmax + 1);
            const Array order(L - 1.0), length(static_cast<double>(L));
            const Array edges = row({0, fc, fc, 1}), amplitudes = row({1, 1, 0, 0});
            const Array ls = mlfFirls(nullptr, &order, &edges, &amplitudes, nullptr, nullptr);
            const Array window = mlfKaiser(&length, &bta);
            h = times(ls, window.transpose()) * Array(p);
        } else {
            L = static_cast<int>(p);
            h = ones(1, p);
        }
    }

    call.line(30);
    double Lhalf = (L - 1) / 2.0;
    const bool isvect = x.rows() == 1 || x.cols() == 1;
    const int Lx = isvect ? x.numel() : x.rows();

    // Delay the output so that downsampling by q hits the centre tap of the filter.
    const int nz = static_cast<int>(std::floor(q - std::fmod(Lhalf, q)));
    h = horzcat(zeros(1, nz), reshape(h, 1, L));
    Lhalf += nz;
    // Samples removed from the start of the output for the delay of the linear-phase filter.
    const int delay = static_cast<int>(std::floor(std::ceil(Lhalf) / q));
    // Zeros after h so that the output has exactly ceil(Lx * p / q) samples.
    const double Ly = std::ceil(Lx * p / q);
    int nz1 = 0;
    while (std::ceil(((Lx - 1) * p + h.numel() + nz1) / q) - delay < Ly)
        ++nz1;
    h = horzcat(h, zeros(1, nz1));

    call.line(50);
    const Array P(p), Q(q);
    Array y = mlfNUpfirdn(1, {}, &x, &h, &P, &Q, nullptr);

    call.line(55);
    const int ly = static_cast<int>(Ly);
    if (isvect)
        y = Array(y(span(delay + 1, delay + ly)));
    else
        y = Array(y(span(delay + 1, delay + ly), all));

    call.line(62);
    call.output(1) = y;
    call.output(2) = Array(h(span(nz + 1, h.numel() - nz1)));
}

} // namespace

RINDLE_BODY(resample, resample);
