// w = halftukey(N, r): a column that is flat for the fraction r of its N samples and then
// falls along the second half of a Hann window.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant rTooLarge{"r should be less than or equal to 1"};
    rindle::Constant longer{"halftukey: r is below 1/N, the window has more than N samples"};
};
rindle::ModuleConstants<Constants> constants;

void halftukey(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 2, call.nargin()));
    const Array& N = call.input(1, "N");
    const Array& r = call.input(2, "r");
    if (r > 1.0)
        error(*constants->rTooLarge);

    call.line(2);
    const Array l = 2.0 * ceil(N * (1.0 - r));

    Array w;
    if (isTrue(l == 0.0)) {
        call.line(3);
        w = ones(N, 1.0);
    } else {
        call.line(4);
        const Array h = mlfHanning(&l, nullptr);
        const Array flat = N - l / 2.0 - 1.0;
        // The length rule is kept for the callers that size buffers by it, but a window
        // longer than asked for is worth a word.
        if (isTrue(flat < 0.0))
            warning(constants->longer->toString());
        w = vertcat(ones(max(flat, Array(0.0)), 1.0), h(colon(l / 2.0, l)));
    }
    call.output(1) = w;
}

} // namespace

RINDLE_BODY(halftukey, halftukey, &constants);
