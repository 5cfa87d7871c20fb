// [h, SCALE] = pnorm(h, O1, O2): the level of each column of h, its peak spectral magnitude
// ("peak") or its RMS spectral magnitude ("power"), over the whole spectrum or a band of
// normalised frequencies, optionally on a logarithmic grid ("logfreq"), optionally one common
// level ("avg", "min", "max"); h divided by its levels unless "nonorm".

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>


namespace {

using namespace numrt;

// Measures a level for each column of h and, unless told otherwise, divides the column by it. The
// optional inputs are first sorted into an option string and a band; a numeric band leads to a
// padded FFT read between two bins per column, while the default text in RANGE leads to the
// whole-spectrum branch. Both branches fill the row level, which may then be collapsed to one
// common value before the scaling, so the order of these steps matters.
struct Constants
{
    rindle::Constant POWER{"POWER"};
    rindle::Constant PEAK{"PEAK"};
    rindle::Constant power{";power"};
    rindle::Constant appendPower{";POWER"};
    rindle::Constant FULL{"FULL"};
    rindle::Constant wholeBand{column({0.0, 1.0})};
    rindle::Constant eps{2.220446049250313e-16};
    rindle::Constant noOptions{""};
    rindle::Constant avg{"avg"};
    rindle::Constant min{"min"};
    rindle::Constant max{"max"};
    rindle::Constant logfreq{"logfreq"};
    rindle::Constant nonorm{"nonorm"};
    rindle::Constant exclusive{"AVG, MIN and MAX are mutually exclusive"};
    rindle::Constant invalid{"Invalid input"};
    rindle::Constant outOfRange{"RANGE should be between [0,1]"};
    rindle::Constant badShape{"RANGE should be 2x1 or 2xN matrix"};
};
rindle::ModuleConstants<Constants> constants;

// Asks for a single output with a single keyword, so the answer is one flag for that keyword.
bool present(const Array& options, const Array& keyword)
{
    return isTrue(mlfNGetargs(1, {}, &options, &keyword, nullptr));
}

// The run time's sort of a band; the text that stands for the whole spectrum is left alone.
Array sorted(const Array& band)
{
    return band.isNumeric() ? sort(band) : band;
}

void pnorm(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 3, call.nargin()));
    Array h = call.input(1, "h");
    Array options = *constants->POWER, RANGE = *constants->FULL;
    if (call.nargin() == 2) {
        const Array& O1 = call.input(2, "O1");
        if (O1.isChar()) {
            options = O1;
        } else {
            options = *constants->noOptions;
            RANGE = sorted(O1);
        }
    } else if (call.nargin() == 3) {
        const Array& O1 = call.input(2, "O1");
        const Array& O2 = call.input(3, "O2");
        options = O1.isChar() ? O1 : O2;
        RANGE = sorted(O1.isChar() ? O2 : O1);
    }
    const bool numericBand = RANGE.isNumeric();

    call.line(2);
    if (numericBand && RANGE.rows() == 1)
        RANGE = RANGE.transpose();

    call.line(3);
    const bool logfreq = present(options, *constants->logfreq);
    if (logfreq && numericBand && !RANGE.isEmpty()) {
        const Array lower = RANGE(1, all);
        RANGE(1, find(lower == 0.0)) = *constants->eps;
    }

    call.line(4);
    // Power is the default measure, also when only a band or other options were given. If both
    // words are present, peak wins, because it alone is tested from here on.
    if (!present(options, *constants->PEAK) && !present(options, *constants->POWER))
        options = horzcat(options, *constants->appendPower);
    const bool peak = present(options, *constants->PEAK);

    call.line(5);
    const bool avg = present(options, *constants->avg);
    const bool useMin = present(options, *constants->min);
    const bool useMax = present(options, *constants->max);
    if (int(avg) + int(useMin) + int(useMax) > 1)
        error(*constants->exclusive);

    call.line(6);
    const int r = h.rows(), c = h.cols();
    // A row is treated as one signal in a column; r keeps the original row count so that the
    // result can be turned back at the end.
    if (r == 1) {
        h = h.transpose();
        if (c == 1)
            error(*constants->invalid);
    }
    const int M = h.rows(), N = h.cols();

    Array level = zeros(1.0, N);
    if (numericBand) {
        call.line(7);
        if (RANGE.isEmpty())
            RANGE = repmat(*constants->wholeBand, 1.0, N);
        if (RANGE.cols() == 1)
            RANGE = repmat(RANGE, 1.0, N);
        // A band given as one number arrives here as a single row and becomes both edges; the bin
        // loop below then widens it to two bins.
        if (RANGE.rows() == 1)
            RANGE = vertcat(RANGE, RANGE);
        if (isTrue(any(any((RANGE < 0.0) | (RANGE > 1.0)))))
            error(*constants->outOfRange);
        if (RANGE.rows() != 2 || RANGE.cols() != N)
            error(*constants->badShape);

        call.line(8);
        // MM is half the transform length, so the band 0 to 1 covers bins 1 to MM. For M = 100, MM
        // is 64, the transform has 128 points, and the edge 0.25 falls on bin round(15.75) + 1 =
        // 17.
        const Array MM = power(2.0, nextpow2(Array(M)) - 1.0);
        Array H = fft(h, 2.0 * MM);
        Array bins = round(RANGE * (MM - 1.0)) + 1.0;
        // Keeps at least two bins in each band, which the interpolation below needs. An upper edge
        // at or below the lower one moves to the bin after it.
        for (int i = 1; i <= N; ++i)
            if (bins.value(1, i) >= bins.value(2, i))
                bins(2, i) = bins.value(1, i) + 1.0;
        if (logfreq) {
            for (int i = 1; i <= N; ++i) {
                const Array low = bins(1, i), high = bins(2, i);
                const Array inBand = colon(low, high).transpose();
                // The positions are clamped because rounding in log10 and logspace could put an
                // end point just outside the band, where interp1 has no data.
                const Array w = min(max(logspace(log10(low), log10(high), 2.0 * MM), low), high);
                Array resampled = interp1(inBand, H(inBand, i), w.transpose());
                resampled(!isfinite(resampled)) = 0.0;
                // The resampled points replace this column of H, so its bins must be reset to 1 to
                // 2 * MM as well; otherwise the level loop would read only part of the logarithmic
                // grid.
                H(span(1, end), i) = resampled;
                bins(all, i) = vertcat(Array(1.0), 2.0 * MM);
            }
        }
        for (int i = 1; i <= N; ++i) {
            const Array magnitudes = abs(H(colon(bins(1, i), bins(2, i)), i));
            level(i) = peak ? max(magnitudes)
                            : sqrt(sum(power(magnitudes, 2.0)) / (bins(2, i) - bins(1, i) + 1.0));
        }
    } else {
        call.line(9);
        for (int i = 1; i <= N; ++i) {
            const Array hi = h(all, i);
            // By Parseval's relation the RMS of the full spectrum equals the root of the signal's
            // energy, so power needs no transform. For [3; 4] the spectrum is 7 and -1, and
            // sqrt((49 + 1) / 2) = 5 = sqrt(9 + 16).
            level(i) = peak ? max(abs(fft(hi, power(2.0, nextpow2(Array(M))))))
                            : sqrt(real(hi.ctranspose() * hi));
        }
    }

    call.line(10);
    if (avg)
        level = mean(level) * ones(1.0, N);
    else if (useMin)
        level = min(level) * ones(1.0, N);
    else if (useMax)
        level = max(level) * ones(1.0, N);

    call.line(11);
    // Applies only when every level is zero: dividing by one leaves the all-zero signal as it is
    // instead of producing NaN, and SCALE then reports ones.
    if (isTrue(all(level == 0.0)))
        level = ones(1.0, N);

    call.line(12);
    if (!present(options, *constants->nonorm))
        for (int i = 1; i <= N; ++i)
            h(all, i) = h(all, i) / level(i);

    call.line(13);
    // A common level is the same in every column, so it is returned as one number. SCALE is set
    // even with "nonorm", which only skips the division.
    call.output(2) = (avg || useMin || useMax) ? level(1) : level;

    call.line(14);
    call.output(1) = r == 1 ? h.transpose() : h;
}

} // namespace

RINDLE_BODY(pnorm, pnorm, &constants);
