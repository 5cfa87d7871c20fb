// y = rcosdeverb(x, m, wlen): x multiplied by a raised-cosine lifter
// w(t) = (1 + cos(2 pi t / L - pi)) / 2 of L = 2 floor(wlen 2^(m - 2)) + 1 points, centred on
// sample 1 and wrapping round the end; x comes back unchanged when it is shorter than L.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

void rcosdeverb(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 3, call.nargin()));
    const Array& x = call.input(1, "x");
    const Array& m = call.input(2, "m");
    const Array& wlen = call.input(3, "wlen");
    const Array N(static_cast<double>(x.numel()));
    const Array L = 2.0 * floor(wlen * power(2.0, m - 2.0)) + 1.0;

    call.line(2);
    if (isTrue(N < L)) {
        call.output(1) = x;
        return;
    }
    const Array t = colon(0.0, L - 1.0).transpose();
    const Array window = (1.0 + cos(2.0 * M_PI * t / L - M_PI)) / 2.0;
    const Array placed = vertcat(window, zeros(N - L, 1.0));
    const Array shift = -floor(L / 2.0);
    const Array lifter = mlfRoll(&placed, &shift);
    call.output(1) = times(x, lifter);
}

} // namespace

RINDLE_BODY(rcosdeverb, rcosdeverb);
