// y = sincdeverb(x, m, wlen, options): x multiplied by the lifter sinc(K t / N) / sinc(t / N),
// t = 0 .. N - 1, which averages a log spectrum over K = 2 floor(wlen / 2^m) + 1 adjacent bins,
// circularly; x comes back unchanged when wlen / 2^m < 0.25. With "octavesmooth" in options,
// wlen is a bandwidth in octaves.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant octavesmooth{"octavesmooth"};
    rindle::Constant badWlen{"bad WLEN parameter"};
    rindle::Constant quarter{0.25};
};
rindle::ModuleConstants<Constants> constants;

void sincdeverb(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 4, call.nargin()));
    const Array& x = call.input(1, "x");
    const Array& m = call.input(2, "m");
    Array wlen = call.input(3, "wlen");
    const Array N(static_cast<double>(x.numel()));

    call.line(2);
    if (call.nargin() == 4) {
        const Array& options = call.input(4, "options");
        if (isTrue(mlfNGetargs(1, {}, &options, &*constants->octavesmooth, nullptr))) {
            if (isTrue(wlen >= 1.0) || isTrue(wlen <= 0.0))
                error(*constants->badWlen);
            wlen = (power(2.0, wlen) - 1.0) * N / 4.0 * std::sqrt(1.5);
        }
    }

    call.line(3);
    const Array wlenPrime = wlen / power(2.0, m);

    call.line(4);
    if (isTrue(wlenPrime < *constants->quarter)) {
        call.output(1) = x;
        return;
    }
    const Array K = 2.0 * floor(wlenPrime) + 1.0;
    const Array t = colon(0.0, N - 1.0).transpose();
    const Array num = K * t / N, den = t / N;
    const Array lifter = rdivide(mlfSinc(&num), mlfSinc(&den));
    call.output(1) = times(x, lifter);
}

} // namespace

RINDLE_BODY(sincdeverb, sincdeverb, &constants);
