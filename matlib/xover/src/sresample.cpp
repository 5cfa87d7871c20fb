// [y, h] = sresample(x, p, q, n1, n2): x resampled by p/q through the polyphase resampling
// operation and scaled by q/p, so that the frequency response of an impulse response keeps its
// level; h is the filter used, scaled the same way.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <vector>

namespace {

using namespace numrt;

void sresample(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 5, call.nargin()));
    const Array& x = call.input(1, "x");
    const Array& p = call.input(2, "p");
    const Array& q = call.input(3, "q");

    call.line(2);
    std::vector<Array> args{x, p, q};
    if (call.nargin() >= 4)
        args.push_back(call.input(4, "n1"));
    if (call.nargin() == 5)
        args.push_back(call.input(5, "n2"));
    const std::vector<Array> r = feval("resample", 2, args);

    call.line(3);
    const Array scale = rdivide(q, p);
    call.output(1) = r[0] * scale;
    call.output(2) = r[1] * scale;
}

} // namespace

RINDLE_BODY(sresample, sresample);
