// MatlibSetCancelled(x, n): writes n under key x of the cancel channel (the Mavric module).

#include "rindle/Rindle.h"

namespace {

struct Constants
{
    rindle::Constant set{"set"};
};
rindle::ModuleConstants<Constants> constants;

void MatlibSetCancelled(rindle::Call& call)
{
    call.line(1);
    numrt::error(numrt::nargchk(1, 2, call.nargin()));
    call.line(2);
    // n is looked up first: with n omitted the error names n.
    const numrt::Array& n = call.input(2, "n");
    const numrt::Array& x = call.input(1, "x");
    mlfVMavric(&*constants->set, &x, &n, nullptr);
}

} // namespace

RINDLE_BODY(MatlibSetCancelled, MatlibSetCancelled, &constants);
