// [N, msg1, msg2] = firchk(N, Fend, a[, s]): checks an FIR order. msg1 says why an order is no
// real positive integer; an odd order of a symmetric filter (s = 0, the default) whose response
// a does not end in 0 at Fend = 1 cannot be met (a type II filter is 0 at Nyquist), so N is
// raised by one and msg2 says so. A scalar a stands for its last value.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>

namespace {

void firchk(rindle::Call& call)
{
    using namespace numrt;
    call.line(1);
    error(nargchk(3, 4, call.nargin()));
    Array N = call.input(1, "N");
    const Array& Fend = call.input(2, "Fend");
    const Array& a = call.input(3, "a");
    bool symmetric = true;
    if (call.nargin() >= 4) {
        const Array& s = call.input(4, "s");
        symmetric = !isTrue(s);
    }
    call.output(1) = N;
    call.output(2) = Array("");
    call.output(3) = Array("");

    call.line(9);
    if (N.isEmpty() || !N.isScalar() || !(N.isNumeric() || N.isLogical()) || N.isComplex() ||
        !std::isfinite(N.scalar()) || N.scalar() != std::round(N.scalar()) || N.scalar() <= 0) {
        call.output(2) = Array("Filter order must be a real, positive integer.");
        return;
    }
    if (a.isEmpty() || !(a.isNumeric() || a.isLogical()))
        error("The desired response must be a non-empty numeric vector.");
    if (Fend.isEmpty() || !(Fend.isNumeric() || Fend.isLogical()))
        error("The last frequency must be numeric.");

    call.line(17);
    const bool oddOrder = std::fmod(N.scalar(), 2) == 1;
    if (a.value(a.numel()) != 0 && Fend.scalar() == 1 && oddOrder && symmetric) {
        call.output(3) = Array("Odd order symmetric FIR filters must have a gain of zero \n"
                               "at the Nyquist frequency. The order is being increased by one.");
        call.output(1) = Array(N.scalar() + 1);
    }
}

} // namespace

RINDLE_BODY(firchk, firchk);
