// [b, a] = sallpass(T0, L): for each column of the group-delay target T0 (samples, K bins from 0
// to half the sample rate inclusive) an all-pass b/a of L coefficients whose denominator is
// minimum phase by construction: the target's cepstrum gives a magnitude, the magnitude an
// autocorrelation, and the Levinson-Durbin recursion the denominator; b is a reversed.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <limits>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant shortTarget{
        "Algorithm doesn't really handle the length of the GD being less than the order"};
    rindle::Constant notInteger{"Length should be an integer"};
};
rindle::ModuleConstants<Constants> constants;

void sallpass(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 2, call.nargin()));
    Array T0 = call.input(1, "T0");
    if (T0.rows() == 1)
        T0 = T0.transpose();
    const int K = T0.rows();

    call.line(2);
    if (call.given(2) && std::max(T0.rows(), T0.cols()) < call.input(2, "L").scalar())
        warning(constants->shortTarget->toString());

    call.line(3);
    if (K > 2)
        T0 = vertcat({T0, T0(span(K - 1, -1, 2), all)});
    const int P = T0.rows();
    const int N = P / 2;

    call.line(4);
    Array L = call.given(2) ? call.input(2, "L") : Array(static_cast<double>(N + 1));
    if (!isTrue(mlfIsint(&L)))
        error(*constants->notInteger);

    call.line(5);
    // Lag 0 carries the mean delay, which no minimum-phase denominator can give: it is dropped
    // (divided by infinity); lag n is divided by n, the upper half by the mirrored counts.
    Array weights = zeros(P, 1);
    weights(1) = std::numeric_limits<double>::infinity();
    for (int r = 1; r < P; ++r)
        weights(r + 1) = std::min(r, P - r);
    const Array t = rdivide(real(ifft(T0)), repmat(weights, 1, T0.cols()));

    call.line(6);
    const Array R = real(ifft(exp(real(fft(t)))));

    call.line(7);
    const Array Rn = R / R.value(1);
    const Array order = L - 1.0;
    const Array a = mlfNLevinson(1, {}, &Rn, &order, nullptr).transpose();

    call.line(8);
    const Array b = a(span(a.rows(), -1, 1), all);
    if (call.nargout() == 1 || call.nargout() == 2) {
        call.output(1) = b;
        call.output(2) = a;
    }
}

} // namespace

RINDLE_BODY(sallpass, sallpass, &constants);
