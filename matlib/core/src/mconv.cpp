// Y = mconv(a, b): the full linear convolution of a and b column by column. The longer input is
// the filter, the shorter one, padded with (longer length - 1) zero rows, the signal of fftfilt.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant widths{"matrix inputs should be same width"};
};
rindle::ModuleConstants<Constants> constants;

void mconv(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 2, call.nargin()));
    const Array& a = call.input(1, "a");
    const Array& b = call.input(2, "b");

    call.line(2);
    const int la = a.rows(), Ma = a.cols();
    const int lb = b.rows(), Mb = b.cols();

    call.line(3);
    if (Ma != Mb)
        error(*constants->widths);

    call.line(4);
    const int M = Ma;
    Array Y;
    if (la > lb) {
        const Array signal = vertcat(b, zeros(la - 1, M));
        Y = mlfFftfilt(&a, &signal, nullptr);
    } else {
        const Array signal = vertcat(a, zeros(lb - 1, M));
        Y = mlfFftfilt(&b, &signal, nullptr);
    }
    call.output(1) = Y;
}

} // namespace

RINDLE_BODY(mconv, mconv, &constants);
