// [At, Bt, Ct, Dt] = lp2bs(A, B, C, D, wo, bw) or [numt, dent] = lp2bs(num, den, wo, bw): the
// low-pass prototype (cut-off 1 rad/s) turned into a band-stop centred on wo with bandwidth bw:
// s -> bw s / (s^2 + wo^2); the state doubles and A must be invertible.

#include "PrototypeForms.h"

namespace {

using namespace numrt;
using namespace rindle::xform;

void lp2bs(rindle::Call& call)
{
    prototypeTransform(
        call, 2,
        [](const StateSpace& s, const std::vector<double>& w) {
            const int n = s.a.rows();
            const Array wo(w[0]), q(w[0] / w[1]);
            const Array I = eye(n), O = zeros(n, n);
            const Array at = vertcat(horzcat((wo / q) * inv(s.a), wo * I), horzcat(-(wo * I), O));
            const Array bt = -vertcat((wo / q) * mldivide(s.a, s.b), zeros(n, s.b.cols()));
            const Array cOverA = mrdivide(s.c, s.a);
            const Array ct = horzcat(cOverA, zeros(s.c.rows(), n));
            return StateSpace{at, bt, ct, s.d - cOverA * s.b};
        },
        [](const std::vector<double>& w) {
            return std::pair<ComplexVector, ComplexVector>{{w[1], 0.0}, {1.0, 0.0, w[0] * w[0]}};
        });
}

} // namespace

RINDLE_BODY(lp2bs, lp2bs);
