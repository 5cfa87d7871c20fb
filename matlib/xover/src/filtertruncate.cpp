// y = filtertruncate(x, N, blocksize): the filter x cut to N samples from the block in which
// its response starts, with everything before that block cleared.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant badN{"N must be a number of samples, 0 or more."};
};
rindle::ModuleConstants<Constants> constants;

void filtertruncate(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 3, call.nargin()));
    const Array& x = call.input(1, "x");
    const Array& N = call.input(2, "N");
    const Array& blocksize = call.input(3, "blocksize");
    // A count below 0 would cut into the cleared start, which the clearing then regrows.
    if (N.numel() != 1 || N.isComplex() || !(N.scalar() >= 0.0))
        error(*constants->badN);

    call.line(2);
    // the start of the response as one value, also for a filter given as a row
    const Array samples = x(all);
    const Array D = mlfCalcdelay(nullptr, &samples, &blocksize, nullptr);

    call.line(3);
    Array y = x;
    if (isTrue(D + N < Array(double(length(x)))))
        y = x(span(1, static_cast<int>((D + N).scalar())));
    call.line(4);
    if (D.scalar() > 0)
        y(span(1, D.toInt())) = 0.0;
    call.output(1) = y;
}

} // namespace

RINDLE_BODY(filtertruncate, filtertruncate, &constants);
