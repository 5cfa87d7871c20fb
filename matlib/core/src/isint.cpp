// X = isint(x): 1 when x is real numeric with integer values, else 0. For a matrix the integer
// test is the `if` of a per-column test: it fails only when every column holds a non-integer.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

void isint(rindle::Call& call)
{
    call.line(1);
    const Array& x = call.input(1, "x");
    double X = 1.0;
    if (!isnumeric(x))
        X = 0.0;
    else if (!isreal(x))
        X = 0.0;
    else if (isTrue(any(x != floor(x))))
        X = 0.0;
    call.output(1) = Array(X);
}

} // namespace

RINDLE_BODY(isint, isint);
