// [xs, RealScale, ScaleRange, err] = sscale2(x, SRATE, MaxODelay, Xov, NRANGE): every speaker's
// drivers divided by the speaker's level: the RMS spectral magnitude of its crossover-filtered
// sum (with crossovers) or the mean of its drivers' levels (without), over its band NRANGE
// (Hz) or, by default, the band its drivers' frequency extents span below 10 kHz.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

// Scales a set of driver responses so that each speaker is divided by one level of its own. The
// body settles the number of drivers per speaker, brings the columns into speaker blocks, fixes a
// band per speaker and measures levels in that band. A single column is left to mlfPnorm;
// otherwise the measured levels divide the blocks in a loop. Constants holds the values and
// messages the body reads, and RINDLE_BODY registers it with them.
struct Constants
{
    rindle::Constant msPerSecond{Array(1000.0)};
    rindle::Constant searchTop{Array(20000.0)};
    rindle::Constant searchBottom{Array(0.0)};
    rindle::Constant logfreq{"logfreq"};
    rindle::Constant invalidArguments{"Invalid arguments"};
    rindle::Constant invalid{"Input data is invalid"};
    rindle::Constant bandColumns{"NRANGE must have same number of columns as number of speaker"};
};
rindle::ModuleConstants<Constants> constants;

void sscale2(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 5, call.nargin()));
    // Three inputs would bring a MaxODelay without the Xov it applies to, so only 2, 4 or 5 pass.
    if (call.nargin() == 3)
        error(*constants->invalidArguments);
    Array x = call.input(1, "x");
    const Array& SRATE = call.input(2, "SRATE");
    Array AUTORANGE(0.0);

    call.line(2);
    Array WAY, SPEAKERS, MaxODelay, Xov;
    if (call.nargin() == 2) {
        WAY = Array(static_cast<double>(x.cols()));
        SPEAKERS = Array(1.0);
    } else {
        Xov = call.input(4, "Xov");
        WAY = Array(static_cast<double>(Xov.cols()));
        SPEAKERS = Array(static_cast<double>(x.cols())) / WAY;
        // Milliseconds become whole samples: 0.21 at an SRATE of 48000 gives 10.08, rounded to 10.
        MaxODelay = round(call.input(3, "MaxODelay") * SRATE / *constants->msPerSecond);
    }

    call.line(3);
    if (isTrue(any(isnan(reshape(x, Array(x.numel()), Array(1.0))))))
        error(*constants->invalid);

    call.line(4);
    x = mlfArrangesorder(&x, &SPEAKERS, &WAY);
    const int way = WAY.toInt(), speakers = SPEAKERS.toInt();

    call.line(5);
    Array NRANGE = call.nargin() == 5 ? call.input(5, "NRANGE") : Array();
    Array nr;
    if (NRANGE.isEmpty()) {
        const Array two(2.0), none;
        // The band is in fractions of half of SRATE, so 20000 / SRATE stands for 10 kHz: at 48000
        // it is 0.4167, and 0.4167 * 24000 = 10000.
        const Array band = horzcat(*constants->searchBottom, *constants->searchTop / SRATE);
        nr = mlfFextents(&x, &two, &none, &band, nullptr);
        const Array nr1 = reshape(nr(1, all), WAY, SPEAKERS);
        const Array nr2 = reshape(nr(2, all), WAY, SPEAKERS);
        // The lowest lower edge and the highest upper edge among a speaker's drivers make its
        // band, one column per speaker.
        NRANGE = vertcat(minWithIndex(nr1, 1).value, maxWithIndex(nr2, 1).value);
        AUTORANGE = Array(1.0);
        NRANGE = NRANGE * SRATE / 2.0;
    } else if (NRANGE.rows() == 1 || NRANGE.cols() == 1) {
        NRANGE = repmat(reshape(NRANGE, Array(NRANGE.numel()), Array(1.0)), 1, SPEAKERS);
    }

    call.line(6);
    // Both routes arrive here in Hz. From here on, and in the third output, NRANGE is a fraction
    // of half of SRATE.
    NRANGE = 2.0 * NRANGE / SRATE;
    if (NRANGE.cols() != speakers)
        error(*constants->bandColumns);

    Array xs, RealScale;
    if (x.cols() == 1) {
        call.line(7);
        xs = mlfPnorm(&RealScale, &x, &NRANGE, &*constants->logfreq);
    } else {
        if (call.nargin() == 2) {
            call.line(8);
            Array rrs;
            // With two inputs NRANGE is empty, so nr has been filled above with one band per
            // driver.
            mlfPnorm(&rrs, &x, &nr, nullptr);
            const Array rs = reshape(rrs, WAY, SPEAKERS);
            RealScale = mean(rs, 1);
        } else {
            call.line(9);
            const Array xf = mlfMakefull_int(nullptr, &x, &Xov, &MaxODelay, &SRATE);
            RealScale = zeros(1, speakers);
            for (int i = 1; i <= speakers; ++i) {
                const Array speaker = xf(all, i), band = NRANGE(all, i);
                Array level;
                mlfPnorm(&level, &speaker, &band, nullptr);
                RealScale(i) = level;
            }
        }

        call.line(10);
        xs = x;
        for (int i = 1; i <= speakers; ++i) {
            // Speaker i owns way neighbouring columns: with way = 2, speaker 2 takes columns 3 and
            // 4. One divisor for the block keeps the balance between its drivers.
            const Array c = colon((i - 1) * way + 1, i * way);
            xs(all, c) = x(all, c) / RealScale.value(i);
        }
    }

    call.line(11);
    xs = mlfArrangesorder(&xs, &SPEAKERS, &WAY);
    call.output(1) = xs;
    call.output(2) = RealScale;
    call.output(3) = NRANGE;
    call.output(4) = Array(0.0);
}

} // namespace

RINDLE_BODY(sscale2, sscale2, &constants);
