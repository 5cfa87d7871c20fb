// y = zpad(x, N): every column of x padded with zeros at the end to N samples; a row stays a
// row.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant tooShort{"N should be equal to or greater than the length of x"};
};
rindle::ModuleConstants<Constants> constants;

void zpad(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 2, call.nargin()));
    Array x = call.input(1, "x");
    const bool wasRow = x.rows() == 1 && x.cols() > 1;
    if (wasRow)
        x = x.transpose();

    call.line(2);
    const Array& N = call.input(2, "N");
    if (N < x.rows())
        error(*constants->tooShort);

    call.line(3);
    const Array y = vertcat(x, zeros(N - x.rows(), x.cols()));
    call.output(1) = wasRow ? y.transpose() : y;
}

} // namespace

RINDLE_BODY(zpad, zpad, &constants);
