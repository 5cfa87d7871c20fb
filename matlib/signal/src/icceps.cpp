// x = icceps(xhat, nd, n): the inverse of cceps: the n-point FFT H of the cepstrum xhat (n
// defaults to its length), its imaginary part given back the linear phase of the delay nd that
// cceps took out (see CepstrumPhase.h), and x = real(ifft(exp(H))). nd is required, as in the
// toolbox of the era.

#include "CepstrumPhase.h"
#include "TransformArgs.h"

#include "rindle/Rindle.h"

namespace {

using namespace numrt;

void icceps(rindle::Call& call)
{
    call.line(1);
    const Array& xhat = call.input(1, "xhat");
    rindle::xform::requireNumericVector(xhat, "XHAT");
    call.line(2);
    const Array& ndIn = call.input(2, "nd");
    rindle::xform::requireNumeric(ndIn, "ND");
    if (ndIn.numel() != 1 || ndIn.isComplex() || !std::isfinite(ndIn.value(1)) ||
        ndIn.value(1) != std::round(ndIn.value(1)))
        error("ND must be a real whole number.");
    const double nd = ndIn.value(1);
    call.line(3);
    const int n = call.given(3) && !call.input(3, "n").isEmpty()
                      ? rindle::xform::integerScalar(call.input(3, "n"), "N", 1)
                      : xhat.numel();

    call.line(4);
    const Array h = fft(reshape(xhat, xhat.numel(), 1), Array(n));
    Array phase = imag(h);
    double* p = phase.mutableRealData();
    for (int k = 0; k < n; ++k)
        p[k] += rindle::xform::cepstrumPhaseLine(nd, k, n);
    Array x = real(ifft(exp(complex(real(h), phase))));
    if (xhat.isRow())
        x = x.transpose();
    call.output(1) = x;
}

} // namespace

RINDLE_BODY(icceps, icceps);
