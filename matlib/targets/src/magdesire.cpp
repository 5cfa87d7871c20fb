// [XMDout, xfb, GDRange, err, PLOTTING] = magdesire(x, SPEAKERS, INTERVALS, MAXBOOST, MAXCUT,
// SMOOTH, HLSMOOTH, MATCH, XOVERFREQ, Xov, SRATE, MaxODelay): the full target run: the
// deviation prepared on a 32768-point transform, the target of magdesirecore relative to the
// crossover reference, the assembled responses and the group-delay band.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant FFTSize{Array(32768.0)};
    rindle::Constant orientation{"Vector is of incorrect orientation"};
    rindle::Constant invalid{"Input data is invalid"};
};
rindle::ModuleConstants<Constants> constants;

void magdesire(rindle::Call& call)
{
    call.line(1);
    error(nargchk(12, 12, call.nargin()));
    const Array PLOTTING(0.0);
    const Array& x = call.input(1, "x");
    const Array& XOVERFREQ = call.input(9, "XOVERFREQ");
    const Array& Xov = call.input(10, "Xov");
    const Array& SRATE = call.input(11, "SRATE");
    const Array& MaxODelay = call.input(12, "MaxODelay");

    call.line(3);
    if (x.rows() == 1 && x.cols() > 1)
        error(*constants->orientation);

    call.line(4);
    if (isTrue(any(isnan(reshape(x, Array(x.numel()), Array(1.0))))))
        error(*constants->invalid);

    call.line(5);
    Array xf;
    const Array X = mlfInitqmagdesire(nullptr, &xf, &x, &XOVERFREQ, &SRATE, &Xov, &MaxODelay,
                                      &*constants->FFTSize);

    call.line(6);
    Array GDRange, err;
    const Array XMDout = mlfMagdesirecore(
        &GDRange, &err, nullptr, &X, &call.input(2, "SPEAKERS"), &call.input(3, "INTERVALS"),
        &call.input(4, "MAXBOOST"), &call.input(5, "MAXCUT"), &call.input(6, "SMOOTH"),
        &call.input(7, "HLSMOOTH"), &call.input(8, "MATCH"), &XOVERFREQ, &SRATE, &PLOTTING);

    call.line(7);
    call.output(1) = XMDout;
    call.output(2) = xf;
    call.output(3) = GDRange;
    call.output(4) = err;
}

} // namespace

RINDLE_BODY(magdesire, magdesire, &constants);
