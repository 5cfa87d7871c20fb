// [At, Bt, Ct, Dt] = lp2bp(A, B, C, D, wo, bw) or [numt, dent] = lp2bp(num, den, wo, bw): the
// low-pass prototype (cut-off 1 rad/s) turned into a band-pass centred on wo with bandwidth bw:
// s -> (s^2 + wo^2) / (bw s); the state doubles.

#include "PrototypeForms.h"

namespace {

using namespace numrt;
using namespace rindle::xform;

void lp2bp(rindle::Call& call)
{
    prototypeTransform(
        call, 2,
        [](const StateSpace& s, const std::vector<double>& w) {
            const int n = s.a.rows();
            const Array wo(w[0]), q(w[0] / w[1]);
            const Array I = eye(n), O = zeros(n, n);
            const Array at = wo * vertcat(horzcat(s.a / q, I), horzcat(-I, O));
            const Array bt = wo * vertcat(s.b / q, zeros(n, s.b.cols()));
            const Array ct = horzcat(s.c, zeros(s.c.rows(), n));
            return StateSpace{at, bt, ct, s.d};
        },
        [](const std::vector<double>& w) {
            return std::pair<ComplexVector, ComplexVector>{{1.0, 0.0, w[0] * w[0]}, {w[1], 0.0}};
        });
}

} // namespace

RINDLE_BODY(lp2bp, lp2bp);
