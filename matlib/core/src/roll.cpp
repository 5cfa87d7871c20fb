// result = roll(d, shft): a circular shift down the columns by shft samples (later for a
// positive shft); one column rotated by each of several shifts gives one column per shift.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant matrixShifts{"multiple SHFT values cannot be aplied to matrix DATA"};
};
rindle::ModuleConstants<Constants> constants;

// The rows of d in the order myshft + 1, ..., m, 1, ..., myshft.
Array rotated(const Array& d, const Array& myshft)
{
    const int m = d.rows();
    return d(horzcat(colon(myshft + 1.0, Array(m)), colon(Array(1.0), myshft)), all);
}

void roll(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 2, call.nargin()));
    Array d = call.input(1, "d");
    const int r = d.rows(), c = d.cols();
    if (std::min(r, c) == 1)
        d = d(all);

    call.line(2);
    const Array& shft = call.input(2, "shft");
    const Array m(d.rows());
    const Array myshft = (m - shft) - m * floor((m - shft) / m);

    Array result;
    if (numel(shft) == 1) {
        call.line(3);
        result = rotated(d, myshft);
    } else if (d.cols() == 1) {
        call.line(4);
        result = zeros(d.rows(), numel(shft));
        for (int j = 1; j <= numel(shft); ++j)
            result(all, j) = rotated(d, myshft(j));
    } else {
        call.line(5);
        error(*constants->matrixShifts);
    }

    call.line(6);
    call.output(1) = r == 1 ? result.transpose() : result;
}

} // namespace

RINDLE_BODY(roll, roll, &constants);
