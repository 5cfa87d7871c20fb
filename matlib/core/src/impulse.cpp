// i = impulse(n, d): a unit impulse of n samples delayed by d samples; for n = [length,
// channels] the impulse response of an identity system, time along the third dimension.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant delayTooLong{"delay exceeds length of impulse"};
};
rindle::ModuleConstants<Constants> constants;

void impulse(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 2, call.nargin()));
    Array n = call.input(1, "n");
    const bool delayGiven = call.given(2);
    const Array d = delayGiven ? call.input(2, "d") : Array(0.0);
    if (numel(n) == 1)
        n = horzcat(n, Array(1.0));
    const Array length = n(1), channels = n(2);

    call.line(2);
    if (length <= d)
        error(*constants->delayTooLong);

    call.line(3);
    Array p = d + 1.0;
    if (!delayGiven || isTrue(d < 0.0))
        p = Array(1.0);

    Array i;
    if (isTrue(channels == 1.0)) {
        call.line(4);
        i = zeros(1.0, length);
        i(p) = 1.0;
    } else {
        call.line(5);
        i = zeros(channels, channels, length);
        i(all, all, p) = eye(channels);
    }
    call.output(1) = i;
}

} // namespace

RINDLE_BODY(impulse, impulse, &constants);
