// y = makeimpulse(Sf, Smag, Sph, MAX_SRATE, N): an impulse response of N samples at MAX_SRATE
// from a table of frequencies (Hz), magnitudes (dB) and phases (degrees): the table is
// interpolated onto a uniform grid from 0 to MAX_SRATE/2 and transformed, with the given phase
// and a 500-sample delay, or with the minimum phase of the magnitude when Sph is empty.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant cubic{"cubic"};
    rindle::Constant extrap{"extrap"};
    rindle::Constant delayRamp{-1570.7963267948965}; // -500 pi: 500 samples at the last point
};
rindle::ModuleConstants<Constants> constants;

Array asRow(const Array& x)
{
    return reshape(x, Array(1.0), Array(numel(x)));
}

// The grid's values followed by their mirror image without its first and last point: the
// whole FFT circle of 2M - 2 bins.
Array circle(const Array& half, const Array& mirrored)
{
    return horzcat(half, mirrored(span(end - 1, -1, 2)));
}

void makeimpulse(rindle::Call& call)
{
    call.line(1);
    error(nargchk(5, 5, call.nargin()));
    const Array Sf = call.input(1, "Sf");
    Array Smag = call.input(2, "Smag");
    Array Sph = call.input(3, "Sph");
    const Array& MAX_SRATE = call.input(4, "MAX_SRATE");
    const Array& N = call.input(5, "N");

    call.line(2);
    Smag = power(10.0, Smag / 20.0);

    call.line(3);
    const Array xi = linspace(0.0, MAX_SRATE / 2.0, max(2.0 * N, Array(length(Sf))));
    const int M = length(xi);

    Array y;
    if (Sph.isEmpty()) {
        call.line(4);
        const Array amp_in = asRow(interp1(Sf, Smag, xi, *constants->cubic, *constants->extrap));
        const Array whole = circle(amp_in, amp_in);
        y = mlfNMinphase(1, nullptr, &whole, nullptr, nullptr);
    } else {
        call.line(5);
        Sph = Sph * M_PI / 180.0;
        const Array amp_in2 = asRow(interp1(Sf, Smag, xi, *constants->cubic, *constants->extrap));
        // unwrap works down a column: the phase table is unwrapped along its length.
        const Array unwrapped = unwrap(reshape(Sph, Array(numel(Sph)), Array(1.0)));
        Array amp_in3 = asRow(interp1(Sf, unwrapped, xi, *constants->cubic, *constants->extrap));
        amp_in3 = amp_in3 + linspace(0.0, *constants->delayRamp, M);
        const Array amp_in = times(amp_in2, exp(complex(zeros(1.0, M), amp_in3)));
        y = real(ifft(circle(amp_in, conj(amp_in))));
    }

    call.line(6);
    y = y(span(1, N.toInt()));
    call.output(1) = reshape(y, Array(numel(y)), Array(1.0));
}

} // namespace

RINDLE_BODY(makeimpulse, makeimpulse, &constants);
