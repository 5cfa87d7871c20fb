// [Delay, Length] = calcdelay(x, block_size, thr): for each column the number of leading samples
// below the threshold (rounded down to whole blocks) and the number of samples from there to
// the last significant one.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant DEFAULT_BSIZE{1.0};
    rindle::Constant DEFAULT_THR{2.220446049250313e-15}; // ten times the machine epsilon
};
rindle::ModuleConstants<Constants> constants;

void calcdelay(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 3, call.nargin()));

    call.line(2);
    const Array& x = call.input(1, "x");
    Array block_size = *constants->DEFAULT_BSIZE, thr = *constants->DEFAULT_THR;
    if (call.nargin() == 2) {
        const Array& second = call.input(2, "block_size");
        if (isTrue((second < 1.0) & (second != 0.0)))
            thr = second;
        else
            block_size = second;
    } else if (call.nargin() == 3) {
        block_size = call.input(2, "block_size");
        thr = call.input(3, "thr");
    }

    call.line(3);
    const int M = x.cols();
    const Array comp = abs(x) < thr;
    Array Delay = zeros(1.0, M), Length = zeros(1.0, M);

    call.line(4);
    for (int m = 1; m <= M; ++m) {
        const Array significant = find(!comp(all, m));
        if (significant.isEmpty())
            continue;
        Delay(m) = significant.value(1) - 1.0;
        Length(m) = significant.value(significant.numel());
    }

    if (block_size) {
        call.line(5);
        Delay = block_size * floor(Delay / block_size);
        Length = Length - Delay;
    } else {
        call.line(6);
        Delay = zeros(1.0, M);
    }
    call.output(1) = Delay;
    call.output(2) = Length;
}

} // namespace

RINDLE_BODY(calcdelay, calcdelay, &constants);
