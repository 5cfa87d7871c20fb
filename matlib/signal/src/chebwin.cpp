// w = chebwin(n, r): the n-point Dolph-Chebyshev window whose side lobes lie r dB below the main
// lobe, as a column; r defaults to 100 dB when omitted or empty, as in the toolbox of its day.
// The order is checked here; the window itself comes from the extension module chebwinx.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>

namespace {

void chebwin(rindle::Call& call)
{
    using namespace numrt;
    call.line(1);
    error(nargchk(1, 2, call.nargin()));
    Array r(100.0);
    if (call.given(2) && !call.input(2, "r").isEmpty())
        r = call.input(2, "r");

    call.line(8);
    Array w, trivialwin;
    const Array n = mlfCheck_order(&w, &trivialwin, &call.input(1, "n_est"));
    if (isTrue(trivialwin)) {
        call.output(1) = w;
        return;
    }

    call.line(11);
    if (!(r.isNumeric() || r.isLogical()) || r.isComplex() || !r.isScalar() ||
        !std::isfinite(r.scalar()))
        error("Attenuation must be a real, finite scalar.");
    if (r.scalar() < 0)
        error("Attenuation must be specified as a positive number.");

    call.line(15);
    call.output(1) = mlfNChebwinx(1, {}, &n, &r, nullptr);
}

} // namespace

RINDLE_BODY(chebwin, chebwin);
