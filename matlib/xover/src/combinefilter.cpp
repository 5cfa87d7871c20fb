// y = combinefilter(h, x): two filters of a driver merged into one by convolution, kept at the
// length of the longer; a single value on either side is a gain.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

// The signal x filtered by the FIR filter b: the linear convolution cut to the length of x,
// in x's orientation.
Array firFilter(const Array& b, const Array& x)
{
    const int lb = b.numel(), lx = x.numel();
    const Array nfft = power(Array(2.0), nextpow2(Array(double(lb + lx - 1))));
    const Array y = real(ifft(times(fft(b(all), nfft), fft(x(all), nfft))));
    return reshape(y(span(1, lx)), Array(double(x.rows())), Array(double(x.cols())));
}

void combinefilter(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 2, call.nargin()));
    const Array& h = call.input(1, "h");
    const Array& x = call.input(2, "x");
    call.line(2);
    if (numel(x) == 1)
        call.output(1) = x * h;
    else if (numel(h) == 1)
        call.output(1) = x * h;
    else if (length(h) > length(x))
        call.output(1) = firFilter(x, h);
    else
        call.output(1) = firFilter(h, x);
}

} // namespace

RINDLE_BODY(combinefilter, combinefilter);
