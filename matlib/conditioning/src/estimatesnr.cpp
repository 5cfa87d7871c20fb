// snr = estimatesnr(x, level, option, FRANGE): the signal-to-noise ratio in dB of an impulse
// response, its levels measured over the band FRANGE (normalised, default [0 1]). The noise is
// the second half of the decay tail beyond which less than 10^(-|level|/10) of the energy
// remains (option non-zero, the default), the first half of the stretch before the onset
// (option 0), or a noise recording given as option.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant defaultLevel{30.0};
    rindle::Constant wholeBand{row({0.0, 1.0})};
    rindle::Constant ten{10.0};
    rindle::Constant inf{INFINITY};
    rindle::Constant notNormalised{"FRANGE value should be normalised"};
    rindle::Constant noEnergy{"No part of the response rises above the threshold level"};
    rindle::Constant noQuietStart{"The response has no quiet stretch before its onset"};
};
rindle::ModuleConstants<Constants> constants;

// A row is taken as a column; the columns of a matrix are summed sample by sample.
Array asOneColumn(const Array& a)
{
    return a.rows() == 1 ? a.transpose() : sum(a, 2);
}

// The first position at which the running sum of energy exceeds theta; 0 when none does.
int firstAbove(const Array& energy, double theta)
{
    const Array running = cumsum(energy);
    const double* r = running.realData();
    for (int k = 0; k < running.numel(); ++k)
        if (r[k] > theta)
            return k + 1;
    return 0;
}

void estimatesnr(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 4, call.nargin()));

    call.line(2);
    enum class Method { tail, preOnset, recording } method = Method::tail;
    const Array level = call.given(2) ? call.input(2, "level") : *constants->defaultLevel;
    Array recording;
    if (call.given(3)) {
        const Array& option = call.input(3, "option");
        if (option.numel() != 1) {
            method = Method::recording;
            recording = option;
        } else {
            method = isTrue(option != 0.0) ? Method::tail : Method::preOnset;
        }
    }
    const Array FRANGE = call.given(4) ? call.input(4, "FRANGE") : *constants->wholeBand;

    call.line(3);
    if (isTrue(any(any(FRANGE > 1.0))))
        error(*constants->notNormalised);

    call.line(4);
    Array x = asOneColumn(call.input(1, "x"));
    const int N = x.numel();

    call.line(5);
    Array s;
    x = mlfPnorm(&s, &x, &FRANGE, nullptr);

    call.line(6);
    const double theta = std::pow(10.0, -std::abs(level.scalar()) / 10.0);

    call.line(7);
    int t2 = 0, t3 = 0;
    if (method == Method::tail) {
        const Array energy = power(x(span(end, -1, 1)), 2.0);
        const int k = firstAbove(energy, theta);
        if (k == 0)
            error(*constants->noEnergy);
        const int t1 = N + 1 - k;
        t2 = static_cast<int>(std::ceil(t1 + (N - t1) / 2.0));
        t3 = N;
    } else if (method == Method::preOnset) {
        const int t0 = firstAbove(power(x, 2.0), theta);
        if (t0 == 0)
            error(*constants->noEnergy);
        t2 = 1;
        t3 = t0 / 2;
        if (t3 < 1)
            error(*constants->noQuietStart);
    }

    call.line(8);
    const double PSN = 1.0 / N;

    call.line(9);
    // pnorm gives silence the level 1 (it divides by its levels): silent noise is no noise.
    const Array noise =
        method == Method::recording ? asOneColumn(recording) / s : Array(x(span(t2, t3)));
    double PN = 0;
    if (isTrue(any(noise != 0.0))) {
        Array sn;
        mlfPnorm(&sn, &noise, &FRANGE, nullptr);
        PN = sn.scalar() * sn.scalar() / noise.numel();
    }

    call.line(10);
    if (PN == 0) {
        call.output(1) = *constants->inf;
        return;
    }
    // Noise at least as strong as the signal leaves no ratio above it: -Inf, never complex.
    const double excess = PSN / PN - 1.0;
    call.output(1) = Array(excess > 0 ? 10.0 * std::log10(excess) : -INFINITY);
}

} // namespace

RINDLE_BODY(estimatesnr, estimatesnr, &constants);
