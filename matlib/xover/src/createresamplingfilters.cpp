// [h, hfold, hDelay] = createresamplingfilters: the first halves of the device's two fixed
// interpolation filters (by 2 and by 160; both symmetric), zero-padded into one matrix, with
// their half lengths and the fixed delay pair.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant hN2{121.0};
    rindle::Constant hN160{3201.0};
    rindle::Constant hN160_zpad{3381.0};
    rindle::Constant bands2{row({0, 0.5, 0.5, 1})};
    rindle::Constant bands160{row({0, 0.00625, 0.00625, 1})};
    rindle::Constant amplitudes{row({1, 1, 0, 0})};
    rindle::Constant hDelay{row({5, 10})};
};
rindle::ModuleConstants<Constants> constants;

// gain * (least-squares low-pass of taps - 1 order .* Kaiser window of taps points)
Array interpolator(const Array& taps, const Array& bands, double beta, double gain)
{
    const Array w_ls = feval1("firls", taps - Array(1.0), bands, *constants->amplitudes);
    const Array k = feval1("kaiser", taps, Array(beta));
    return Array(gain) * times(w_ls(all), k(all));
}

void createresamplingfilters(rindle::Call& call)
{
    call.line(1);
    const Array& hN2 = *constants->hN2;
    const Array& hN160 = *constants->hN160;
    const Array h2 = interpolator(hN2, *constants->bands2, 10, 2);
    call.line(2);
    const Array h160 = interpolator(hN160, *constants->bands160, 5, 160);

    call.line(3);
    const Array h2c1 = h2(span(1, (hN2.toInt() + 1) / 2));
    const Array h160c1 = h160(span(1, (hN160.toInt() + 1) / 2));

    call.line(4);
    const Array joined = mlfAddz(&h2c1, &h160c1, nullptr);
    const Array rows = (*constants->hN160_zpad + Array(1.0)) / Array(2.0);
    call.output(1) = mlfZpad(&joined, &rows);

    call.line(5);
    call.output(2) = (horzcat(hN2, hN160) + Array(1.0)) / Array(2.0);
    call.line(6);
    call.output(3) = *constants->hDelay;
}

} // namespace

RINDLE_BODY(createresamplingfilters, createresamplingfilters, &constants);
