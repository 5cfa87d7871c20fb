// xf = makefull(x, XoverFilt, MaxODelay, SRATE): the full-range responses of makefull_int from
// drivers in the program's order and a largest driver offset in milliseconds.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant invalid{"Input data is invalid"};
};
rindle::ModuleConstants<Constants> constants;

void makefull(rindle::Call& call)
{
    call.line(1);
    error(nargchk(4, 4, call.nargin()));
    Array x = call.input(1, "x");
    const Array& XoverFilt = call.input(2, "XoverFilt");
    Array MaxODelay = call.input(3, "MaxODelay");
    const Array& SRATE = call.input(4, "SRATE");

    call.line(2);
    const Array WAY(static_cast<double>(XoverFilt.cols()));
    const Array SPEAKERS = Array(static_cast<double>(x.cols())) / WAY;

    call.line(3);
    if (isTrue(any(isnan(reshape(x, Array(x.numel()), Array(1.0))))))
        error(*constants->invalid);

    call.line(4);
    MaxODelay = round(MaxODelay * SRATE / 1000.0);

    call.line(5);
    x = mlfArrangesorder(&x, &SPEAKERS, &WAY);

    call.line(6);
    call.output(1) = mlfMakefull_int(nullptr, &x, &XoverFilt, &MaxODelay, &SRATE);
}

} // namespace

RINDLE_BODY(makefull, makefull, &constants);
