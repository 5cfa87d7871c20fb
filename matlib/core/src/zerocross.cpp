// z = zerocross(x, opt): the indices k of a vector at which the sign changes between x(k) and
// x(k+1): direct changes between positive and negative ("strict", the default), or every
// change including moves onto and off zero ("lax").

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant strict{"strict"};
    rindle::Constant lax{"lax"};
    rindle::Constant notVector{"Currently only supports vector inputs"};
};
rindle::ModuleConstants<Constants> constants;

void zerocross(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 2, call.nargin()));
    const Array& opt = call.given(2) ? call.input(2, "opt") : *constants->strict;

    call.line(2);
    const Array& x = call.input(1, "x");
    if (std::min(x.rows(), x.cols()) != 1)
        error(*constants->notVector);

    const Array steps = diff(sign(x));
    if (isTrue(mlfNGetargs(1, {}, &opt, &*constants->lax, nullptr))) {
        call.line(3);
        call.output(1) = find(steps != 0.0);
    } else {
        call.line(4);
        call.output(1) = find(abs(steps) == 2.0);
    }
}

} // namespace

RINDLE_BODY(zerocross, zerocross, &constants);
