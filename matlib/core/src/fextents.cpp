// y = fextents(x, SRATE, EMIN, RANGE, OPTIONS): for each column the band [low; high] that holds
// all but a small fraction of its spectral energy inside the search band RANGE, judged on a
// logarithmic ("log", the default) or linear ("lin") frequency grid. Without EMIN the fraction
// cut off at each end comes from the spectrum's own floor.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>


namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant defaultSrate{2.0};
    rindle::Constant defaultEmin{Array()};
    rindle::Constant defaultRange{row({0.0, 1.0})};
    rindle::Constant defaultOptions{"log"};
    rindle::Constant gridKeywords{"log;lin"};
    rindle::Constant logKeyword{"log"};
    rindle::Constant badSrate{"SRATE contraint must be a scalar > 0"};
    rindle::Constant badEmin{"Energy contraint must be a scalar 0 < E < 1 "};
    rindle::Constant badOptions{"Options must be a string LOG or LIN"};
    rindle::Constant badRange{"Incorrect range parameter"};
};
rindle::ModuleConstants<Constants> constants;

// Goes through callLocal to isscalarBody below, so a complex value fails the test as well as an
// array of several elements.
bool isscalar(const Array& S)
{
    return isTrue(rindle::callLocal(rindle::LocalId::fextents_isscalar, 1, {&S}).at(0));
}

void fextents(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 4, call.nargin()));
    Array x = call.input(1, "x");
    Array SRATE = *constants->defaultSrate, EMIN = *constants->defaultEmin;
    Array RANGE = *constants->defaultRange, OPTIONS = *constants->defaultOptions;
    const int nargin = call.nargin();
    bool rangeFromSrate = false;
    if (nargin == 2 && call.input(2, "SRATE").isChar()) {
        OPTIONS = call.input(2, "SRATE");
    } else if (nargin >= 2) {
        SRATE = call.input(2, "SRATE");
        // The default RANGE of [0 1] fits only the default rate of 2, so a given SRATE has the
        // band rebuilt as 0 to SRATE / 2 unless the caller also gives RANGE.
        rangeFromSrate = true;
    }
    if (nargin == 3 && call.input(3, "EMIN").isChar())
        OPTIONS = call.input(3, "EMIN");
    else if (nargin >= 3)
        EMIN = call.input(3, "EMIN");
    if (nargin == 4 && call.input(4, "RANGE").isChar()) {
        OPTIONS = call.input(4, "RANGE");
    } else if (nargin == 4) {
        RANGE = call.input(4, "RANGE");
        rangeFromSrate = false;
    }

    call.line(2);
    if (!isscalar(SRATE) || isTrue(SRATE <= 0.0))
        error(*constants->badSrate);
    if (!EMIN.isEmpty() && (!isscalar(EMIN) || isTrue(EMIN <= 0.0) || isTrue(EMIN >= 1.0)))
        error(*constants->badEmin);
    if (!OPTIONS.isChar() ||
        !isTrue(mlfNGetargs(1, {}, &OPTIONS, &*constants->gridKeywords, nullptr)))
        error(*constants->badOptions);
    if (rangeFromSrate)
        RANGE = horzcat(Array(0.0), SRATE / 2.0);

    call.line(3);
    if (x.rows() == 1)
        x = x.transpose();
    const bool wasRow = call.input(1, "x").rows() == 1;
    const int n = x.rows(), c = x.cols();

    call.line(4);
    // Sorting lets the caller give the two edges in either order. The count is tested first,
    // because the later tests index both elements.
    RANGE = sort(RANGE);
    if (numel(RANGE) != 2 || isTrue(RANGE(1) == RANGE(2)) || isTrue(RANGE(1) < 0.0) ||
        isTrue(RANGE(2) > SRATE / 2.0))
        error(*constants->badRange);

    call.line(5);
    // The transform has twice NFFT points, so rows 1 to nfft + 1 run from 0 to SRATE / 2. With n =
    // 1000, NFFT is 1024 and 1025 rows are kept, SRATE / 2048 apart.
    const Array NFFT = power(2.0, nextpow2(Array(n)));
    const int nfft = NFFT.toInt();
    Array P = power(abs(fft(x, 2.0 * NFFT)), 2.0);
    P = P(span(1, nfft + 1), all);

    call.line(6);
    // Row k holds bin k - 1, so clearing rows 1 to klo removes the bins strictly below RANGE(1); a
    // lower edge of 0 clears nothing.
    const int klo = ceil(RANGE(1) * NFFT / SRATE * 2.0).toInt();
    P(span(1, klo), all) = 0.0;
    // Row khi is the last bin strictly below RANGE(2), so a bin exactly on the upper edge is
    // cleared too. With NFFT = 1024, SRATE = 2 and an upper edge of 1, khi is 1024 and row 1025
    // goes.
    const int khi = ceil(RANGE(2) * NFFT / SRATE * 2.0).toInt();
    P(span(khi + 1, end), all) = 0.0;

    call.line(7);
    const Array positions = colon(0.0, NFFT).transpose();
    Array s = positions;
    if (isTrue(mlfNGetargs(1, {}, &OPTIONS, &*constants->logKeyword, nullptr))) {
        // Position 0 has no logarithm and is put in front by hand. The grid keeps nfft + 1 rows,
        // so the row arithmetic below holds for both grids.
        s = vertcat(Array(0.0), logspace(0.0, log10(NFFT), NFFT).transpose());
        // 10^log10(NFFT) can round past NFFT, where the interpolation would give NaN.
        s(nfft + 1) = NFFT;
        P = interp1(positions, P, s);
    }

    call.line(8);
    // F adds up energy from the low end and B from the high end; the last row of F is the column's
    // total.
    const Array F = cumsum(P, 1);
    const Array B = cumsum(flipud(P), 1);
    const Array T = F(nfft + 1, all);

    call.line(9);
    Array e(0.0);
    if (!EMIN.isEmpty()) {
        // P holds squared magnitudes, so EMIN is squared to match: 0.1 cuts 0.01 of the energy at
        // each end.
        e = power(EMIN, 2.0);
    } else {
        double total = 0.0;
        int carrying = 0;
        for (int i = 1; i <= c; ++i) {
            const Array column = P(all, i);
            const Array floorRows = column(column < mean(column));
            // Mean times count is the sum of the rows below the column's mean. Powers 1, 1 and 10
            // have mean 4, so the floor is 2 of 12 and the column adds 1/6.
            const double nfloor = floorRows.isEmpty() ? 0.0 : mean(floorRows).scalar();
            const double wfloor = floorRows.numel();
            // A column without energy would divide by zero, so it is left out of both the sum and
            // the count; if no column carries energy, e stays 0.
            if (T.value(i) != 0.0) {
                total += nfloor * wfloor / T.value(i);
                ++carrying;
            }
        }
        if (carrying > 0)
            e = Array(total / carrying);
    }

    call.line(10);
    // These starting values span the whole grid and remain for a column with no energy in the
    // band.
    Array w0 = ones(1.0, c), w1 = NFFT + ones(1.0, c);
    for (int i = 1; i <= c; ++i) {
        if (!isTrue(any(F(all, i))))
            continue;
        const Array level = e * T(i);
        w0(i) = find(F(all, i) >= level, 1);
        // B runs over the flipped rows, so position p there is row NFFT + 2 - p: with NFFT = 4,
        // position 1 is row 5.
        w1(i) = NFFT + 2.0 - find(B(all, i) >= level, 1);
    }

    call.line(11);
    // Grid positions 0 to NFFT scale to 0 to SRATE / 2: position 512 of 1024 at a rate of 8000 is
    // 2000.
    Array y = vertcat(reshape(s(w0), 1.0, c), reshape(s(w1), 1.0, c)) / NFFT * SRATE / 2.0;
    if (wasRow)
        y = y.transpose();
    call.output(1) = y;
}

void isscalarBody(rindle::Call& call)
{
    call.line(151);
    const Array& S = call.input(1, "S");
    call.output(1) = Array(isreal(S) && numel(S) == 1);
}

} // namespace

RINDLE_BODY(fextents, fextents, &constants);
RINDLE_LOCAL_BODY(fextents, isscalar, isscalarBody);
