// X = iseven(x): true where x is an even integer or not an integer at all; all false for a
// complex x.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

void iseven(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 1, call.nargin()));
    const Array& x = call.input(1, "x");
    const Array half = (x - 1.0) / 2.0;
    call.output(1) = ((half - floor(half)) != 0.0) & Array(isreal(x));
}

} // namespace

RINDLE_BODY(iseven, iseven);
