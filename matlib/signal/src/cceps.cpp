// [xhat, nd] = cceps(x, n): the complex cepstrum real(ifft(log|X| + i*arg X)) of the n-point FFT
// X of the real vector x (n defaults to its length, also when given empty), the phase unwrapped
// along the bins and its integer linear part taken out (see CepstrumPhase.h); nd is that integer.
// The rooting form of the toolbox's third output is not provided: asking for it is an error.

#include "CepstrumPhase.h"
#include "TransformArgs.h"

#include "rindle/Rindle.h"

namespace {

using namespace numrt;

void cceps(rindle::Call& call)
{
    call.line(1);
    const Array& x = call.input(1, "x");
    rindle::xform::requireNumericVector(x, "X");
    if (x.isComplex())
        error("X must be real.");
    if (call.nargout() > 2)
        error("The third output of cceps (the rooting method) is not available.");
    call.line(2);
    const int n = call.given(2) && !call.input(2, "n").isEmpty()
                      ? rindle::xform::integerScalar(call.input(2, "n"), "N", 2)
                      : x.numel();
    if (n < 2)
        error("The FFT length must be at least 2.");

    call.line(3);
    const Array h = fft(reshape(x, x.numel(), 1), Array(n));
    const Array ah = unwrap(angle(h)); // down the column of bins
    const double nd = std::round(ah.value((n + 1) / 2 + 1) / M_PI);

    call.line(4);
    Array phase(ClassId::Double, {n, 1});
    double* p = phase.mutableRealData();
    for (int k = 0; k < n; ++k)
        p[k] = ah.value(k + 1) - rindle::xform::cepstrumPhaseLine(nd, k, n);
    const Array logh = complex(log(abs(h)), phase);
    Array xhat = real(ifft(logh));
    if (x.isRow())
        xhat = xhat.transpose();

    call.output(1) = xhat;
    if (call.nargout() > 1)
        call.output(2) = Array(nd);
}

} // namespace

RINDLE_BODY(cceps, cceps);
