// X = isodd(x): the negation of iseven: true where x is an odd integer.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

void isodd(rindle::Call& call)
{
    call.line(1);
    const Array& x = call.input(1, "x");
    call.output(1) = !mlfIseven(&x);
}

} // namespace

RINDLE_BODY(isodd, isodd);
