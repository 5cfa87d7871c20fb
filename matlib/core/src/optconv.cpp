// y = optconv(h, x, third, fourth): the convolution entry of the filter designs; the third and
// fourth inputs are accepted and have no effect.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

void optconv(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 4, call.nargin()));
    const Array& h = call.input(1, "h");
    const Array& x = call.input(2, "x");

    call.line(3);
    call.output(1) = mlfMconv(&h, &x);
}

} // namespace

RINDLE_BODY(optconv, optconv);
