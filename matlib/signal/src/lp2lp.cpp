// [At, Bt, Ct, Dt] = lp2lp(A, B, C, D, wo) or [numt, dent] = lp2lp(num, den, wo): the low-pass
// prototype (cut-off 1 rad/s) moved to the cut-off wo: s -> s / wo.

#include "PrototypeForms.h"

namespace {

using namespace numrt;
using namespace rindle::xform;

void lp2lp(rindle::Call& call)
{
    prototypeTransform(
        call, 1,
        [](const StateSpace& s, const std::vector<double>& w) {
            const Array wo(w[0]);
            return StateSpace{wo * s.a, wo * s.b, s.c, s.d};
        },
        [](const std::vector<double>& w) {
            return std::pair<ComplexVector, ComplexVector>{{1.0, 0.0}, {w[0]}};
        });
}

} // namespace

RINDLE_BODY(lp2lp, lp2lp);
