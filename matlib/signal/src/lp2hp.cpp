// [At, Bt, Ct, Dt] = lp2hp(A, B, C, D, wo) or [numt, dent] = lp2hp(num, den, wo): the low-pass
// prototype (cut-off 1 rad/s) turned into a high-pass with cut-off wo: s -> wo / s. A must be
// invertible (a prototype with a pole at s = 0 has no high-pass image).

#include "PrototypeForms.h"

namespace {

using namespace numrt;
using namespace rindle::xform;

void lp2hp(rindle::Call& call)
{
    prototypeTransform(
        call, 1,
        [](const StateSpace& s, const std::vector<double>& w) {
            const Array wo(w[0]);
            const Array cOverA = mrdivide(s.c, s.a);
            return StateSpace{wo * inv(s.a), -(wo * mldivide(s.a, s.b)), cOverA,
                              s.d - cOverA * s.b};
        },
        [](const std::vector<double>& w) {
            return std::pair<ComplexVector, ComplexVector>{{w[0]}, {1.0, 0.0}};
        });
}

} // namespace

RINDLE_BODY(lp2hp, lp2hp);
