// [b, a] = sos2tf(sos, g): the transfer function of the cascade of the second-order sections
// in the rows [b0 b1 b2 a0 a1 a2] of the L-by-6 matrix sos, times the gain g (default 1): the
// products of the section polynomials, every coefficient kept: L sections give 2L + 1, so the
// caller sees the cascade's full order whatever zeros first-order sections contribute.

#include "TransformArgs.h"

#include "rindle/Rindle.h"

namespace {

using namespace numrt;

void sos2tf(rindle::Call& call)
{
    call.line(1);
    const Array& sos = call.input(1, "sos");
    rindle::xform::requireNumeric(sos, "SOS");
    if (sos.cols() != 6 || sos.ndims() > 2)
        error("Size of SOS matrix must be Lx6.");
    Array g(1.0);
    if (call.given(2)) {
        g = call.input(2, "g");
        rindle::xform::requireNumeric(g, "G");
        if (g.numel() != 1)
            error("The gain G must be a scalar.");
    }
    call.line(2);
    const int L = sos.rows();
    if (L == 0) {
        call.output(1) = Array();
        call.output(2) = Array();
        return;
    }

    call.line(3);
    Array b(1.0), a(1.0);
    for (int i = 1; i <= L; ++i) {
        b = conv(b, sos(i, span(1, 3)));
        a = conv(a, sos(i, span(4, 6)));
    }
    b = times(b, g);
    call.output(1) = b;
    call.output(2) = a;
}

} // namespace

RINDLE_BODY(sos2tf, sos2tf);
