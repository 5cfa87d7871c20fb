// y = ztrim(h, OPT): the rows of h without its leading ("head") and trailing ("tail")
// near-zero samples, the same rows taken from every column; a row stays a row.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant thresh{2.220446049250313e-15}; // ten times the machine epsilon
    rindle::Constant defaultOptions{"head;tail"};
    rindle::Constant head{"head"};
    rindle::Constant tail{"tail"};
    rindle::Constant noTrim{"Either 'head' or 'tail' must be set as an option"};
    rindle::Constant cellInput{"Cell inputs are currently unsupported"};
};
rindle::ModuleConstants<Constants> constants;

void ztrim(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 2, call.nargin()));
    const Array& OPT = call.given(2) ? call.input(2, "OPT") : *constants->defaultOptions;

    call.line(2);
    Array LTRIM, RTRIM;
    // The flags are filled in the order of the names after OPT, and the nullptr ends that list.
    // The default "head;tail" sets both.
    mlfNGetargs(0, {&LTRIM, &RTRIM}, &OPT, &*constants->head, &*constants->tail, nullptr);
    if (!isTrue(LTRIM) && !isTrue(RTRIM))
        error(*constants->noTrim);

    call.line(3);
    Array h = call.input(1, "h");
    if (h.isCell())
        error(*constants->cellInput);

    call.line(4);
    const bool wasRow = h.rows() == 1 && h.cols() > 1;
    if (wasRow)
        h = h.transpose();
    const int N = h.rows(), M = h.cols();

    call.line(5);
    // A trimmed end starts at the far side, N or 0, so that min and max can pull it in. An
    // untrimmed end starts at 1 or N, which the indices found in a column cannot move.
    int istart = isTrue(LTRIM) ? N : 1;
    int iend = isTrue(RTRIM) ? 0 : N;

    call.line(6);
    for (int i = 1; i <= M; ++i) {
        // The comparison is strict, so a sample exactly at the threshold counts as near zero. With
        // columns significant in rows 2..3 and 3..4 of 5, istart goes 5, 2, 2 and iend 0, 3, 4,
        // which keeps rows 2..4.
        const Array I = find(abs(h(all, i)) > *constants->thresh);
        if (!I.isEmpty()) {
            istart = std::min(istart, static_cast<int>(I.value(1)));
            iend = std::max(iend, static_cast<int>(I.value(I.numel())));
        } else {
            istart = 1;
            iend = 1;
        }
    }

    call.line(7);
    const Array y = h(span(istart, iend), all);
    call.output(1) = wasRow ? y.transpose() : y;
}

} // namespace

RINDLE_BODY(ztrim, ztrim, &constants);
