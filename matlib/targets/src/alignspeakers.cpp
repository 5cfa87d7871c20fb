// [xc, d] = alignspeakers(x, SPEAKERS, CleanLevel): whole speakers shifted against each other so
// that their first drivers line up (cross-correlation with speaker 1), the drivers of a speaker
// moving together. d holds each speaker's leading zeros; the columns keep their places in x.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <vector>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant orientation{"Vector is of incorrect orientation"};
    rindle::Constant invalid{"Input data is invalid"};
    rindle::Constant options{"xalign;rel"};
};
rindle::ModuleConstants<Constants> constants;

void alignspeakers(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 3, call.nargin()));
    Array x = call.input(1, "x");
    const Array& SPEAKERS = call.input(2, "SPEAKERS");
    const Array CleanLevel = call.nargin() == 3 ? call.input(3, "CleanLevel") : Array(0.0);

    call.line(2);
    if (x.rows() == 1 && x.cols() > 1)
        error(*constants->orientation);

    call.line(3);
    const Array WAY = Array(static_cast<double>(x.cols())) / SPEAKERS;

    call.line(4);
    if (isTrue(any(isnan(reshape(x, Array(x.numel()), Array(1.0))))))
        error(*constants->invalid);

    call.line(5);
    x = mlfArrangesorder(&x, &SPEAKERS, &WAY);
    // A driver count that is not whole fails in the column subscripts below.
    const int way = static_cast<int>(std::floor(WAY.scalar()));

    call.line(6);
    Array CleanCell = cell(1, way);
    for (int l = 1; l <= way; ++l)
        CleanCell.content(l) =
            x(all, colon(Array(static_cast<double>(l)), WAY, Array(static_cast<double>(x.cols()))));
    const int speakers = SPEAKERS.toInt();

    call.line(7);
    const Array len(static_cast<double>(length(x)));
    Array d;
    const Array x_tmp = mlfClean(&d, &CleanCell, &len, &CleanLevel, &*constants->options, nullptr);

    call.line(8);
    // Each speaker's drivers go back in their own order, so that speaker k's columns of xc are
    // its columns of x, as the speaker design reads them.
    std::vector<Array> columns;
    for (int i = 1; i <= speakers; ++i)
        for (int l = 1; l <= way; ++l)
            columns.push_back(x_tmp.content(l)(all, i));
    Array xc = horzcat(columns);
    xc = mlfArrangesorder(&xc, &SPEAKERS, &WAY);

    call.output(1) = xc;
    call.output(2) = d;
}

} // namespace

RINDLE_BODY(alignspeakers, alignspeakers, &constants);
