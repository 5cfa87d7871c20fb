// y = sinc(x): sin(pi x) / (pi x) element by element, exactly 1 where x is 0.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

void sinc(rindle::Call& call)
{
    using namespace numrt;
    call.line(1);
    error(nargchk(1, 1, call.nargin()));
    const Array& x = call.input(1, "x");
    if (!(x.isNumeric() || x.isLogical()))
        error("Input to sinc must be numeric.");
    call.line(2);
    Array y = ones(size(x));
    const Array i = find(x);
    if (!i.isEmpty()) {
        const Array xi = Array(x(i)) * Array(pi);
        y(i) = rdivide(sin(xi), xi);
    }
    call.output(1) = y;
}

} // namespace

RINDLE_BODY(sinc, sinc);
