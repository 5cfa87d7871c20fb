// y = arrangesorder(x, S, W): a driver matrix of S speakers with W drivers each converted to the
// other crossover order: for three-driver speakers the second and third columns of every
// speaker change places (its own inverse); one or two drivers have a single order.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant incorrect{"input arguments are incorrect"};
    rindle::Constant tooManyDrivers{
        "Currently no convention for drivers>3. WOW, we're doing that now?"};
};
rindle::ModuleConstants<Constants> constants;

void arrangesorder(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 3, call.nargin()));
    const Array& x = call.input(1, "x");
    const Array& S = call.input(2, "S");
    const Array& W = call.input(3, "W");
    if (isTrue(Array(size(x, 2)) != S * W) || isTrue(S < 0.0) || isTrue(W < 0.0))
        error(*constants->incorrect);

    call.line(2);
    Array y = x;

    call.line(3);
    if (W > 3.0)
        error(*constants->tooManyDrivers);

    call.line(4);
    if (isTrue(W == 3.0)) {
        const Array second = colon(2.0, 3.0, 3.0 * S - 1.0);
        const Array third = colon(3.0, 3.0, 3.0 * S);
        y(all, horzcat(second, third)) = x(all, horzcat(third, second));
    }
    call.output(1) = y;
}

} // namespace

RINDLE_BODY(arrangesorder, arrangesorder, &constants);
