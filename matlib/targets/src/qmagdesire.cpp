// [XMDout, anotherscale, err, PLOTTING] = qmagdesire(xf, XXov, INTERVALS, MAXBOOST, MAXCUT,
// SMOOTH, HLSMOOTH, MATCH, SRATE): the quick target run on a kept preparation: the target of
// magdesirecore times the crossover magnitude, and the level of the deviation at the first bin
// above the lowest interval edge.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

void qmagdesire(rindle::Call& call)
{
    call.line(1);
    error(nargchk(9, 9, call.nargin()));
    const Array PLOTTING(0.0);
    const Array& xf = call.input(1, "xf");
    const Array& XXov = call.input(2, "XXov");
    const Array& INTERVALS = call.input(3, "INTERVALS");
    const Array& SRATE = call.input(9, "SRATE");

    call.line(2);
    const int N = xf.rows();
    const Array SPEAKERS(static_cast<double>(xf.cols()));

    call.line(3);
    const Array noXover(0.0);
    Array err;
    Array XMDout = mlfMagdesirecore(nullptr, &err, nullptr, &xf, &SPEAKERS, &INTERVALS,
                                    &call.input(4, "MAXBOOST"), &call.input(5, "MAXCUT"),
                                    &call.input(6, "SMOOTH"), &call.input(7, "HLSMOOTH"),
                                    &call.input(8, "MATCH"), &noXover, &SRATE, &PLOTTING);

    call.line(4);
    const Array xaxis = linspace(Array(0.0), SRATE / 2.0, Array(static_cast<double>(N)));
    const Array k = find(xaxis > INTERVALS.value(1), 1);
    const Array anotherscale = power(Array(10.0), mean(xf(k.toInt(), all), 2) / 20.0);

    call.line(5);
    XMDout = times(XMDout, repmat(XXov, 1, XMDout.cols()));

    call.output(1) = XMDout;
    call.output(2) = anotherscale;
    call.output(3) = err;
}

} // namespace

RINDLE_BODY(qmagdesire, qmagdesire);
