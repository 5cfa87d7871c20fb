// phi = aphoffset(GD, NR): the constant phase offset implied by the group delay GD (samples, K
// bins from 0 to half the sample rate inclusive): GD integrated into a phase, the pure delay
// fitted over the bins NR(1) .. NR(end) removed, and the rest read at bin NR(1), in [0, 2pi).

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>

namespace {

using namespace numrt;

void aphoffset(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 2, call.nargin()));
    Array GD = call.input(1, "GD");
    const Array& NR = call.input(2, "NR");
    if (GD.rows() == 1)
        GD = GD.transpose();
    const int M = GD.cols();
    const int K = std::max(GD.rows(), GD.cols());

    call.line(2);
    Array phi = (-M_PI / K) * cumsum(vertcat({zeros(1, M), GD}));

    call.line(3);
    const Array range = row({NR.value(1), NR.value(NR.numel())});
    phi = mlfRemlin(nullptr, &phi, &range);

    call.line(4);
    call.output(1) = mod(phi(NR.toInt(), all), Array(2.0 * M_PI));
}

} // namespace

RINDLE_BODY(aphoffset, aphoffset);
