// y = MatlibIsCancelled(x): the value under key x of the cancel channel, 0 when never set.

#include "rindle/Rindle.h"

namespace {

struct Constants
{
    rindle::Constant get{"get"};
    rindle::Constant zero{0.0};
};
rindle::ModuleConstants<Constants> constants;

void MatlibIsCancelled(rindle::Call& call)
{
    call.line(1);
    numrt::error(numrt::nargchk(1, 1, call.nargin()));
    const numrt::Array& x = call.input(1, "x");
    call.line(2);
    numrt::Array y = mlfNMavric(1, {}, &*constants->get, &x, nullptr);
    call.line(3);
    if (y.isEmpty())
        y = *constants->zero;
    call.output(1) = y;
}

} // namespace

RINDLE_BODY(MatlibIsCancelled, MatlibIsCancelled, &constants);
