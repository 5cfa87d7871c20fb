// [Wnew, ERR] = minimax(DES, REF, W): the minimax re-weighting of the least-squares FIR design.
// The weights are multiplied by the error envelope (its peaks joined by straight lines over the
// point index) over its harmonic mean, to the power 1.5, and scaled to a largest weight of 1;
// repeated, the error peaks even out. A zero error at either end gives NaN weights, returned
// as they are.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <vector>

namespace {

using namespace numrt;

constexpr double lambda = 0.0;
constexpr double theta = 1.5;

void minimax(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 3, call.nargin()));
    const Array& DES = call.input(1, "DES");
    const Array& REF = call.input(2, "REF");
    const Array& W = call.input(3, "W");
    const int L = DES.numel();

    call.line(2);
    const Array e = abs(DES - REF);

    call.line(3);
    // The kept points: both ends and every strict interior peak.
    std::vector<int> kept;
    for (int i = 1; i <= L; ++i) {
        if (i == 1 || i == L || (e.value(i) > e.value(i - 1) && e.value(i) > e.value(i + 1)))
            kept.push_back(i);
    }
    Array V = zeros(1, L);
    for (const int i : kept)
        V(i) = e.value(i);

    call.line(4);
    for (std::size_t k = 1; k < kept.size(); ++k) {
        const int p = kept[k - 1], q = kept[k];
        if (q - p <= 1)
            continue;
        const double a = (V.value(q) - V.value(p)) / (q - p);
        const double b = V.value(q) - a * q;
        for (int v = p + 1; v < q; ++v)
            V(v) = a * v + b;
    }

    call.line(5);
    const Array B = V.transpose();
    const Array m = mean(rdivide(1.0, B));
    const Array BETA = power(m * B, theta);

    call.line(6);
    Array Wnew = times(W + lambda, BETA);
    Wnew = Wnew / max(Wnew);

    call.line(7);
    call.output(1) = Wnew;
    call.output(2) = power(e, 2.0);
}

} // namespace

RINDLE_BODY(minimax, minimax);
