// [gd_out, w_out] = grpdelay(b, a, n, dum, Fs): the group delay of B/A in samples, on a grid of
// n points (half or whole circle) or at listed frequencies, from the transforms of
// c = b * conj(flip(a)) and of k * c(k): gd = Re(CR / C) - (na - 1).

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

// Computes group delay from two transforms, of c and of c weighted by its index, whose ratio has
// the delay as its real part. The inputs first settle the grid, the span of the circle and the
// sampling rate. A scalar n then takes the FFT path, and anything else is evaluated directly at
// the listed frequencies.
struct Constants
{
    rindle::Constant defaultPoints{512.0};
};
rindle::ModuleConstants<Constants> constants;

void grpdelay(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 5, call.nargin()));

    call.line(2);
    const int nargin = call.nargin();
    const Array b = call.input(1, "b");
    const Array a = nargin >= 2 ? call.input(2, "a") : Array(1.0);
    const Array n = nargin >= 3 ? call.input(3, "n") : *constants->defaultPoints;
    bool whole = false, samprateflag = false;
    Array Fs;
    if (nargin == 4) {
        const Array& dum = call.input(4, "dum");
        if (dum.isChar()) {
            whole = true;
        } else {
            samprateflag = true;
            Fs = dum;
        }
    } else if (nargin == 5) {
        whole = true;
        samprateflag = true;
        Fs = call.input(5, "Fs");
    }

    call.line(3);
    const double r = whole ? 1.0 : 2.0;
    const int na = a.numel();

    call.line(4);
    // Reversing a shifts its delay by na - 1, which each branch subtracts again. For b = [0 1], a
    // = [1 0], c is [0 0 1] and cr is [0 0 2], so the delay is 2 - 1 = 1.
    Array c = conv(b, conj(flipud(a(all))));
    c = c(all).transpose();
    const int nc = c.numel();
    const Array cr = times(c, colon(0, nc - 1));

    Array gd, w;
    if (n.numel() == 1) {
        call.line(6);
        w = (2 * pi / r) * colon(0, n - 1).transpose() / n;
        if (r * n >= nc) {
            const Array CR = fft(cr, r * n), C = fft(c, r * n);
            const Array ratio = mlfDividenowarn(&CR, &C);
            gd = real(ratio(span(1, n.scalar()))) - (na - 1);
        } else {
            // A transform of r * n points would cut c short, so a whole multiple is used and every
            // step-th bin kept. With n = 4, r = 2 and nc = 20, nfact is 6, mmax 24 and step 3,
            // giving bins 1, 4, 7, 10, which match w.
            const Array nfact = r * ceil(nc / (r * n));
            const Array mmax = n * nfact;
            const Array CR = fft(cr, mmax), C = fft(c, mmax);
            const Array ratio = mlfDividenowarn(&CR, &C);
            const double step = (nfact / r).scalar();
            gd = real(ratio(span(1, step, 1 + (n.scalar() - 1) * step))) - (na - 1);
        }
        gd = gd(all);
    } else {
        call.line(7);
        w = samprateflag ? 2 * pi * n / Fs : n;
        // polyval takes c in descending powers, so both values carry the same factor z^(nc-1),
        // which cancels in the ratio.
        const Array z = exp(complex(zeros(size(w)), w));
        gd = real(rdivide(polyval(cr, z), polyval(c, z))) - (na - 1);
    }

    call.line(8);
    const Array w_out = samprateflag ? w * Fs / 2 / pi : w;

    call.line(9);
    if (call.nargout() >= 1) {
        call.output(1) = gd;
        call.output(2) = w_out;
    }
}

} // namespace

RINDLE_BODY(grpdelay, grpdelay, &constants);
