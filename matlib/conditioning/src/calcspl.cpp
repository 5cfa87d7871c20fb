// [SplAt, ActDist] = calcspl(x, SRATE, WAY, ZERODBFSSPL, MEASDELAYMS, SpeedOfSound, ATDIST):
// the SPL of each speaker at ATDIST metres (default 1): its full-scale SPL plus the level of
// its response relative to full scale, moved by the inverse-distance law from the distance it
// was measured at, which comes from the arrival of its peak less the system delay.
//
// A speaker's level is the Euclidean norm of the sum of its driver columns, the same sum its
// arrival is taken from; for a single column that is sqrt(x' * x).

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant badSize{"Zero DB SPL setting has incorrect size"};
    rindle::Constant badWay{"Number of columns of x should be a multiple of WAY"};
    rindle::Constant minusInf{-INFINITY};
    rindle::Constant zero{0.0};
    rindle::Constant one{1.0};
};
rindle::ModuleConstants<Constants> constants;

void calcspl(rindle::Call& call)
{
    call.line(1);
    error(nargchk(6, 7, call.nargin()));
    Array x = call.input(1, "x");
    const Array& SRATE = call.input(2, "SRATE");
    const Array& WAY = call.input(3, "WAY");
    const Array& MEASDELAYMS = call.input(5, "MEASDELAYMS");
    const Array& SpeedOfSound = call.input(6, "SpeedOfSound");
    if (x.rows() == 1)
        x = x.transpose();

    call.line(2);
    const Array& zin = call.input(4, "ZERODBFSSPL");
    Array ZERODBFSSPL = reshape(zin, 1, zin.numel());
    const Array SPEAKERS = Array(static_cast<double>(x.cols())) / WAY;
    if (WAY.numel() != 1 || !(WAY.scalar() >= 1) || !isTrue(mlfIsint(&SPEAKERS)))
        error(*constants->badWay);
    const int speakers = SPEAKERS.toInt();
    const int way = WAY.toInt();
    if (ZERODBFSSPL.numel() == 1)
        ZERODBFSSPL = repmat(ZERODBFSSPL, 1.0, SPEAKERS);
    if (ZERODBFSSPL.numel() != speakers)
        error(*constants->badSize);

    call.line(3);
    const Array ATDIST = call.nargin() == 7 ? call.input(7, "ATDIST") : *constants->one;

    call.line(4);
    if (x.isEmpty() || isTrue(all(ZERODBFSSPL <= 0.0))) {
        call.output(1) = *constants->minusInf;
        call.output(2) = *constants->zero;
        return;
    }

    call.line(5);
    Array RMS = zeros(1, speakers);
    Array Dist = zeros(1, speakers);
    for (int i = 1; i <= speakers; ++i) {
        // On equal magnitudes the first sample counts.
        const Array summed = sum(x(all, span((i - 1) * way + 1, i * way)), 2);
        RMS(i) = sqrt(summed.transpose() * summed);

        call.line(6);
        Dist(i) = maxWithIndex(abs(summed)).index;
    }

    call.line(7);
    const Array ActDist = (Dist - 1.0) / SRATE * SpeedOfSound - MEASDELAYMS / 1000.0 * SpeedOfSound;

    call.line(8);
    if (isTrue(all(ActDist > 0.0)))
        call.output(1) =
            ZERODBFSSPL + 20.0 * log10(times(power(2.0, log2(ActDist) - log2(ATDIST)), RMS));
    else
        call.output(1) = *constants->minusInf;
    call.output(2) = ActDist;
}

} // namespace

RINDLE_BODY(calcspl, calcspl, &constants);
