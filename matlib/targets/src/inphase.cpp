// [in, err] = inphase(x1, x2, FCHECK, SRATE): whether two responses are in phase: their
// strongest cross-correlation is positive, or, given a crossover frequency, their sum holds more
// level than their difference in a band of a factor ALPHA either side of it.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>

namespace {

using namespace numrt;

// Decides the polarity between two vectors by one of two routes, chosen by the argument count.
// With two arguments the sign of the strongest correlation decides; with three or four, FCHECK is
// first brought to a scale where 1 is half the sample rate, and then the levels of sum and
// difference are compared in a band around it.
struct Constants
{
    rindle::Constant ALPHA{Array(1.1)};
    rindle::Constant notNumber{"Crossover frequency should be a number"};
    rindle::Constant notNormalised{"If SRATE is not supplied, FCHECK should be normalised"};
    rindle::Constant notNumbers{"Input values should be numbers"};
    rindle::Constant notVectors{"Inputs should be vectors"};
};
rindle::ModuleConstants<Constants> constants;

void inphase(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 4, call.nargin()));
    const Array& x1 = call.input(1, "x1");
    const Array& x2 = call.input(2, "x2");
    const Array err(0.0);
    Array FCHECK;

    call.line(2);
    if (call.nargin() == 3) {
        FCHECK = call.input(3, "FCHECK");
        if (ischar(FCHECK))
            error(*constants->notNumber);
        // Without SRATE the value cannot be scaled here, so it has to lie within 0 to 1 already.
        if (isTrue(FCHECK > 1.0) || isTrue(FCHECK < 0.0))
            error(*constants->notNormalised);
    }

    call.line(3);
    if (call.nargin() == 4) {
        FCHECK = call.input(3, "FCHECK");
        const Array& SRATE = call.input(4, "SRATE");
        if (ischar(FCHECK) || ischar(SRATE))
            error(*constants->notNumbers);
        // For example, 1200 at a rate of 48000 becomes 0.05.
        FCHECK = 2.0 * FCHECK / SRATE;
    }

    call.line(4);
    if (std::min(x1.rows(), x1.cols()) != 1 || std::min(x2.rows(), x2.cols()) != 1)
        error(*constants->notVectors);

    Array in;
    if (call.nargin() == 2) {
        call.line(5);
        const Array x = mlfXcorr(nullptr, &x1, &x2, nullptr, nullptr);
        // The peak is sought by magnitude but its sign is read from x itself, so a strong negative
        // peak gives false.
        const int i1 = maxWithIndex(abs(x)).index.toInt();
        in = Array(x.value(i1) > 0);
    } else {
        call.line(6);
        const Array x = mlfAddz(&x1, &x2, nullptr);
        // FCHECK 0.55 gives a band from 0.5 to 0.605.
        const Array band = horzcat(FCHECK / *constants->ALPHA, FCHECK * *constants->ALPHA);
        const Array sum = x * column({1.0, 1.0}), difference = x * column({1.0, -1.0});
        Array s1, s2;
        mlfPnorm(&s1, &sum, &band, nullptr);
        mlfPnorm(&s2, &difference, &band, nullptr);
        in = s1 > s2;
    }

    call.line(7);
    call.output(1) = in;
    // err is 0 on each normal return.
    call.output(2) = err;
}

} // namespace

RINDLE_BODY(inphase, inphase, &constants);
