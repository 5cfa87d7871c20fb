// FF = linxover(Xf, As, TW, OPT): the linear-phase FIR sections of a crossover (low-pass,
// band-passes, high-pass) of one even order estimated from the stop-band attenuation and the
// narrowest transition width, by the Kaiser-window method; a single point gets the exact
// complement as its high-pass; "lriley" gives windowed linear-phase Linkwitz-Riley sections.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

// Turns a crossover specification into a matrix with one FIR section per column, from the lowest
// band to the highest. The options decide how TW is read, as a width or as a slope, and both
// readings end in one transition width that, with As, fixes a common order N. The Kaiser window is
// then shaped from As alone, and the sections are designed with it. The "lriley" path shares the
// order estimate but takes its sections from mlfLowxover and uses a fixed window.
struct Constants
{
    rindle::Constant twidthWithUnit{"dec or oct options are invalid with twidth option"};
    rindle::Constant slopeRequired{"slope option required for lriley filter"};
    rindle::Constant multipleWidths{"multiple filter widths currently not supported"};
    rindle::Constant multipleAs{"multiple stop-band attenuation currently not supported"};
    rindle::Constant evenOrdered{"when using lriley filters must be even ordered"};
    rindle::Constant tooLarge{"Transition width is too large"};
    rindle::Constant notVector{"Xf input should be a vector"};
    rindle::Constant range{"should ensure 0<Xf<1.0"};
    rindle::Constant asEmpty{"As is empty"};
    rindle::Constant asLow{"Stop band attenuation is too low for this routine"};
    rindle::Constant orderProblem{"Problem with order estimation"};
    rindle::Constant twidth{"twidth"};
    rindle::Constant oct{"oct"};
    rindle::Constant dec{"dec"};
    rindle::Constant slope{"slope"};
    rindle::Constant lriley{"lriley"};
    rindle::Constant llriley{"llriley"};
    rindle::Constant high{"high"};
    rindle::Constant KAISER_ORDER{14.357078426905355}; // 2 pi 2.285
    rindle::Constant AS_MIN{7.95};
};
rindle::ModuleConstants<Constants> constants;

void linxover(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 4, call.nargin()));
    Array Xf = call.input(1, "Xf");
    const Array& As = call.input(2, "As");
    Array TW = call.input(3, "TW");
    const Array OPT = call.nargin() == 3 ? *constants->twidth : call.input(4, "OPT");

    call.line(2);
    // The flags come back in the order of the names passed here, and the reads below go by
    // position.
    const Array flags = feval("getargs", 1,
                              {OPT, *constants->twidth, *constants->oct, *constants->dec,
                               *constants->slope, *constants->lriley})[0];
    const bool twidth = flags.value(1) != 0, oct = flags.value(2) != 0, dec = flags.value(3) != 0,
               slope = flags.value(4) != 0, lriley = flags.value(5) != 0;
    if (twidth && (oct || dec))
        error(*constants->twidthWithUnit);
    call.line(3);
    if (lriley && !slope)
        error(*constants->slopeRequired);
    call.line(4);
    if (numel(TW) > 1)
        error(*constants->multipleWidths);
    if (numel(As) > 1)
        error(*constants->multipleAs);

    call.line(5);
    // Converts a slope per decade to one per octave: 40 dB per decade becomes 12 dB per octave.
    if (dec)
        TW = TW * Array(6.0 / 20.0);
    // Each filter order adds 6 dB per octave, so an even order means a multiple of 12. A slope of
    // 24 passes and 18 is refused.
    if (lriley && isTrue(rem(TW / Array(12.0), Array(1.0)) != 0.0))
        error(*constants->evenOrdered);

    call.line(6);
    Array SLOPE;
    if (slope) {
        // The slope is kept before TW is overwritten, because the "lriley" design needs it later.
        SLOPE = TW;
        TW = times(As, Xf) / (Array(2.0) * SLOPE);
        // A transition cannot be wider than the crossover frequency itself. With As = 60, Xf = 0.1
        // and a slope of 24, TW comes out as 0.125 and is cut to 0.1.
        if (isTrue(TW > Xf) && !lriley)
            TW = Xf;
    } else {
        if (isTrue(TW > 1.0))
            error(*constants->tooLarge);
        // Goes from a fraction of the Nyquist rate to a fraction of the sample rate, the unit that
        // the 2 pi in KAISER_ORDER expects.
        TW = TW / Array(2.0);
    }

    call.line(7);
    // The smaller dimension is 0 for an empty input, so that is refused along with matrices.
    if (std::min(Xf.rows(), Xf.cols()) != 1)
        error(*constants->notVector);
    if (isTrue(any((Xf(all) > 1.0) | (Xf(all) < 0.0))))
        error(*constants->range);
    // Neighbouring points become band edges below and must rise; the columns of FF also depend on
    // this order.
    Xf = sortWithIndex(Xf).value;
    const int NP = numel(Xf);

    call.line(8);
    if (isempty(As))
        error(*constants->asEmpty);
    if (isTrue(As < *constants->AS_MIN))
        error(*constants->asLow);

    call.line(9);
    // The narrowest width needs the highest order, and the maximum gives that order to every
    // section so that all have the same delay. As = 80 and a given width of 0.08 lead to 125 + 2 =
    // 127, made even as 128.
    Array N = max(floor(rdivide(As - *constants->AS_MIN, *constants->KAISER_ORDER * TW(all))) +
                  Array(2.0));
    // An even order puts the centre of the filter on a sample, which the high-pass and the
    // complement below both need.
    if (isTrue(rem(N, Array(2.0)) != 0.0))
        N = N + Array(1.0);
    // an infinite order (a zero width) cannot be designed either
    if (!isnumeric(N) || N.numel() != 1 || isTrue(N < 0.0) || !isTrue(isfinite(N)))
        error(*constants->orderProblem);

    call.line(10);
    const double as = As.scalar();
    // Kaiser's formula for the window shape. Below 21 dB beta stays 0, a rectangular window; 80 dB
    // gives 0.1102 * 71.3, about 7.86.
    double beta = 0.0;
    if (as > 50)
        beta = 0.1102 * (as - 8.7);
    else if (as >= 21)
        beta = 0.5842 * std::pow(as - 21, 0.4) + 0.07886 * (as - 21);
    const Array Beta(beta);

    call.line(11);
    Array FF;
    if (lriley) {
        const Array FFl = mlfLowxover(nullptr, &Xf, &SLOPE, &N, &*constants->llriley, nullptr);
        // This window has N points, not N + 1 as in the other branch, and has to match the rows
        // that mlfLowxover returns.
        const Array w = feval1("kaiser", N, Array(1.0));
        FF = FFl;
        for (int k = 1; k <= FF.cols(); ++k)
            FF(all, k) = times(FFl(all, k), w);
    } else {
        const Array win = feval1("kaiser", N + Array(1.0), Beta);
        // NP points split the range into NP + 1 bands, one column each; a filter of order N has N
        // + 1 taps.
        FF = zeros(N + Array(1.0), Array(double(NP + 1)));
        FF(all, 1) = feval1("fir1", N, Xf(1), win).transpose();
        if (NP > 1) {
            call.line(12);
            for (int k = 2; k <= NP; ++k)
                FF(all, k) = feval1("fir1", N, horzcat(Xf(k - 1), Xf(k)), win).transpose();
            FF(all, NP + 1) = feval1("fir1", N, Xf(NP), *constants->high, win).transpose();
        } else {
            call.line(13);
            const Array d = N / Array(2.0);
            const Array n1 = N + Array(1.0);
            // Subtracting the low-pass from an impulse at the centre tap N / 2 makes the two
            // sections add up to a pure delay.
            FF(all, 2) = mlfImpulse(&n1, &d).transpose() - FF(all, 1);
        }
    }
    call.line(14);
    call.output(1) = FF;
}

} // namespace

RINDLE_BODY(linxover, linxover, &constants);
