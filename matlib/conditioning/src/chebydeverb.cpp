// y = chebydeverb(x, m, wlen, r): x multiplied by a Dolph-Chebyshev lifter of
// L = 2 floor(wlen 2^(m - 2)) + 1 points and r dB side lobes (80 by default), centred on
// sample 1 and wrapping round the end; x comes back unchanged when it is shorter than L.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant defaultAttenuation{80.0};
};
rindle::ModuleConstants<Constants> constants;

void chebydeverb(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 4, call.nargin()));
    const Array& x = call.input(1, "x");
    const Array& m = call.input(2, "m");
    const Array& wlen = call.input(3, "wlen");
    const Array r = call.nargin() == 3 ? *constants->defaultAttenuation : call.input(4, "r");
    const Array N(static_cast<double>(x.numel()));

    call.line(2);
    const Array L = 2.0 * floor(wlen * power(2.0, m - 2.0)) + 1.0;

    call.line(3);
    if (isTrue(N < L)) {
        call.output(1) = x;
        return;
    }
    const Array window = mlfChebwin(&L, &r);
    const Array placed = vertcat(window, zeros(N - L, 1.0));
    const Array shift = -floor(L / 2.0);
    const Array lifter = mlfRoll(&placed, &shift);
    call.output(1) = times(x, lifter);
}

} // namespace

RINDLE_BODY(chebydeverb, chebydeverb, &constants);
