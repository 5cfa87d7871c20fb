// [n, w, trivialwin] = check_order(n_estimate): the order check the windows share. A
// non-integer order is rounded with a warning; the orders 0 (and an empty order) and 1 have
// their window at once (a 0-by-1 empty and 1) and set trivialwin.
//
// Beyond the toolbox of its day, the order must be a real number (or empty), finite and at most
// 1e8: a vector, a complex, a NaN or a huge order would reach zeros() and the window loops.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>

namespace {

void check_order(rindle::Call& call)
{
    using namespace numrt;
    call.line(1);
    error(nargchk(1, 1, call.nargin()));
    const Array& n_in = call.input(1, "n_in");
    Array w;
    bool trivialwin = false;

    call.line(8);
    if (!n_in.isEmpty() &&
        (!(n_in.isNumeric() || n_in.isLogical()) || n_in.isComplex() || !n_in.isScalar()))
        error("Order must be a real scalar.");
    if (!n_in.isEmpty() && !std::isfinite(n_in.scalar()))
        error("Order must be finite.");
    if (!n_in.isEmpty() && n_in.scalar() < 0)
        error("Order cannot be less than zero.");
    // beyond any window's use, and beyond what the loops can allocate
    if (!n_in.isEmpty() && n_in.scalar() > 1e8)
        error("Order is too large.");

    call.line(14);
    Array n_out;
    if (n_in.isEmpty() || n_in.scalar() == std::floor(n_in.scalar())) {
        n_out = n_in.isEmpty() ? n_in : Array(n_in.scalar());
    } else {
        n_out = round(n_in);
        warning("Rounding order to nearest integer.");
    }

    call.line(22);
    if (n_out.isEmpty() || n_out.scalar() == 0) {
        w = zeros(0, 1);
        trivialwin = true;
    } else if (n_out.scalar() == 1) {
        w = Array(1.0);
        trivialwin = true;
    }
    call.output(1) = n_out;
    call.output(2) = w;
    call.output(3) = Array(trivialwin ? 1.0 : 0.0);
}

} // namespace

RINDLE_BODY(check_order, check_order);
