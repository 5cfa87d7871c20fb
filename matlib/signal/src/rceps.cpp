// [xhat, yhat] = rceps(x): the real cepstrum real(ifft(log|fft(x)|)) (column by column for a
// matrix) and, for a vector, the minimum-phase reconstruction: the cepstrum folded onto its
// causal half by the window [1, 2, ..., 2, 1 (even length only), 0, ..., 0] and exponentiated
// back. As in the toolbox of its era the odd-length window has no middle 1.

#include "TransformArgs.h"

#include "rindle/Rindle.h"

namespace {

using namespace numrt;

void rceps(rindle::Call& call)
{
    call.line(1);
    const Array& x = call.input(1, "x");
    rindle::xform::requireNumeric(x, "X");
    if (x.isEmpty() || x.ndims() > 2)
        error("X must be a non-empty vector or matrix.");

    call.line(2);
    const Array xhat = real(ifft(log(abs(fft(x)))));
    call.output(1) = xhat;
    if (call.nargout() < 2)
        return;

    call.line(3);
    if (!x.isVector())
        error("The minimum-phase reconstruction needs a vector X.");
    const int n = x.numel();
    const int odd = n % 2;
    std::vector<double> wn(static_cast<std::size_t>(n), 0.0);
    wn[0] = 1.0;
    for (int k = 1; k < (n + odd) / 2; ++k)
        wn[static_cast<std::size_t>(k)] = 2.0;
    if (!odd)
        wn[static_cast<std::size_t>(n / 2)] = 1.0;

    call.line(4);
    const Array folded = times(rindle::xform::fromReal(wn, n, 1), reshape(xhat, n, 1));
    const Array yhat = real(ifft(exp(fft(folded))));
    call.output(2) = reshape(yhat, x.rows(), x.cols());
}

} // namespace

RINDLE_BODY(rceps, rceps);
