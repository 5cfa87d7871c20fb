// [y, zs] = clean(x, N, LEVEL, ARES, OPTIONS): impulse responses cut to N samples from where
// their cumulative level passes LEVEL(1) (and, with two thresholds, to where their tail falls
// under LEVEL(2)), optionally brought to a common peak position first: by the largest sample
// ("align"), by cross-correlation with column 1 on an ARES/2 times finer grid ("xalign") or by
// the phase at half the sample rate ("alignpi"). A cell array of matrices is cut and shifted as
// one block on the window of its first matrix.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace numrt;

// Cuts impulse responses to N rows by a threshold on their running level and can line them up on a
// common peak row. A plain matrix is first wrapped as a one-entry cell, so the later steps loop
// over a cell in both cases. Start and end rows come from the first matrix and are then applied to
// each entry. One of two branches fills y: a single window shared by all columns, or a window per
// column placed around its peak. The mindel step shifts that finished y, and orientation and
// wrapping are undone last.
struct Constants
{
    rindle::Constant defaultLevel{Array(0.01)};
    rindle::Constant noOptions{Array("")};
    rindle::Constant align{"align"};
    rindle::Constant rel{"rel"};
    rindle::Constant power{"power"};
    rindle::Constant mindel{"mindel"};
    rindle::Constant alignpi{"alignpi"};
    rindle::Constant xalign{"xalign"};
    rindle::Constant badN{"N should be a single number"};
    rindle::Constant badAres{"ARES should be an even number"};
    rindle::Constant badLevel2{"LEVEL(2) must be >= 0 and < LEVEL(1)"};
    rindle::Constant badLevel1{"LEVEL(1) must be >= 0 and < 1"};
    rindle::Constant exclusive{"ALIGN and ALIGNPI options are mutually exclusive"};
    rindle::Constant cellLevel{"code will not work for this option. TODO: fix"};
    rindle::Constant empty{"Input matrix is empty"};
    rindle::Constant cellSize{"Each row of the cell 'x' should be the same size as x{1}"};
    rindle::Constant cellEnd{
        "This code needs to be updated/checked, 'cause EndIndx ain't what it used to be"};
    rindle::Constant belowStart{"vector %d has all values below LEVEL(1) %1.2e"};
    rindle::Constant belowEnd{"vector %d has all values below LEVEL(2) %1.5f"};
    rindle::Constant keepFirst{"Keep first %d samples > N(%d)\n"};
    rindle::Constant pastT60{"removed delay exceeds T60 point - check results"};
};
rindle::ModuleConstants<Constants> constants;

// The call is dispatched to findpeakindxBody below and returns a 1-based row for each column.
Array findpeakindx(const Array& x)
{
    return rindle::callLocal(rindle::LocalId::clean_findpeakindx, 1, {&x}).at(0);
}

// The first row of column k of v at or above threshold, 0 when none is.
int firstRowAtLeast(const Array& v, int k, double threshold)
{
    const int rows = v.rows();
    // k is 1-based and columns lie one after another in memory. The cast comes before the product,
    // so the offset is not computed in int.
    const double* column = v.realData() + static_cast<long>(k - 1) * rows;
    for (int r = 0; r < rows; ++r)
        if (column[r] >= threshold)
            return r + 1;
    return 0;
}

// Squared magnitudes are summed down each column, so the result never falls and its last row is
// the column's total. A column 3, 4 gives 9, 25 as energy and 3, 5 as level. The same LEVEL
// therefore cuts at a different row once the energy flag is set.
Array cumulativeLevel(const Array& x, bool energy)
{
    Array v = real(cumsum(real(times(x, conj(x))), 1));
    return energy ? v : sqrt(v);
}

void clean(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 5, call.nargin()));
    Array x = call.input(1, "x");
    const Array& N = call.input(2, "N");
    Array LEVEL = *constants->defaultLevel, ARES(2.0), OPTIONS = *constants->noOptions;
    // A string in the last given place is taken as OPTIONS, so LEVEL or ARES can be left out and
    // keep their defaults. With five arguments the places are fixed.
    if (call.nargin() == 3) {
        const Array& third = call.input(3, "LEVEL");
        (ischar(third) ? OPTIONS : LEVEL) = third;
    } else if (call.nargin() == 4) {
        LEVEL = call.input(3, "LEVEL");
        const Array& fourth = call.input(4, "ARES");
        (ischar(fourth) ? OPTIONS : ARES) = fourth;
    } else if (call.nargin() == 5) {
        LEVEL = call.input(3, "LEVEL");
        ARES = call.input(4, "ARES");
        OPTIONS = call.input(5, "OPTIONS");
    }

    call.line(2);
    if (!isnumeric(N) || N.rows() != 1 || N.cols() != 1)
        error(*constants->badN);
    // Half of ARES becomes the upsampling factor and has to be whole: 8 gives 4, while 3 gives 1.5
    // and is refused. The default of 2 gives 1, which means no resampling.
    const double half = ARES.scalar() / 2;
    if (std::ceil(half) != std::floor(half))
        error(*constants->badAres);
    // The tail threshold has to lie strictly below the start threshold; equal values are refused.
    if (LEVEL.numel() == 2 && (LEVEL.value(2) >= LEVEL.value(1) || LEVEL.value(2) < 0))
        error(*constants->badLevel2);
    if (LEVEL.value(1) >= 1 || LEVEL.value(1) < 0)
        error(*constants->badLevel1);
    const int n = N.toInt();
    const int up = static_cast<int>(half);

    call.line(3);
    Array ALIGN, REL, POWER, MINDEL, ALIGNPI, XALIGN;
    mlfGetargs({&ALIGN, &REL, &POWER, &MINDEL, &ALIGNPI, &XALIGN}, &OPTIONS, &*constants->align,
               &*constants->rel, &*constants->power, &*constants->mindel, &*constants->alignpi,
               &*constants->xalign, nullptr);
    const bool align = isTrue(ALIGN), rel = isTrue(REL), energy = isTrue(POWER);
    const bool mindel = isTrue(MINDEL), alignpi = isTrue(ALIGNPI), xalign = isTrue(XALIGN);
    // xalign is not part of this check. It is tested first further down, so it takes precedence
    // when combined with either of the two.
    if (align && alignpi)
        error(*constants->exclusive);

    call.line(4);
    // Remembered so that the output can be unwrapped again at the end.
    const bool wasCell = x.isCell();
    if (!wasCell) {
        Array wrapped = cell(1, 1);
        wrapped.content(1) = x;
        // A cell passes with LEVEL 0 but not with the default 0.01, so a caller with a cell has to
        // give LEVEL explicitly. A threshold of 0 is met by row 1, which leaves the front uncut.
        x = wrapped;
    } else if (isTrue(LEVEL != 0.0)) {
        error(*constants->cellLevel);
    }
    const int C = x.numel();

    call.line(5);
    // The first entry decides the orientation for the whole cell, and the same flag turns the
    // results back at the end.
    const bool transposed = x.content(1).rows() == 1;
    if (transposed)
        for (int c = 1; c <= C; ++c)
            x.content(c) = x.content(c).transpose();

    call.line(6);
    if (x.content(1).isEmpty())
        error(*constants->empty);
    // nx becomes the largest row count of all entries. Column counts must agree because one set of
    // start and end rows, kept per column, serves each entry.
    int nx = x.content(1).rows();
    const int mx = x.content(1).cols();
    for (int c = 2; c <= C; ++c) {
        if (x.content(c).cols() != mx)
            error(*constants->cellSize);
        nx = std::max(nx, x.content(c).rows());
    }

    call.line(7);
    const Array x1 = x.content(1);
    const Array vrms = cumulativeLevel(x1, energy);

    call.line(8);
    const double level1 = LEVEL.value(1);
    // Without "rel" all columns share one threshold, taken from the largest total; with it each
    // column is measured against its own. For totals 10 and 2 and LEVEL 0.1 the thresholds are 1
    // and 1, or 1 and 0.2 with "rel".
    double reference = 0;
    if (!rel)
        reference = max(vrms(nx, all)).scalar();
    // The vectors are indexed from 0 but hold 1-based rows. EndIndx starts at nx, so a single
    // threshold leaves the tail uncut.
    std::vector<int> StartIndx(mx), EndIndx(mx, nx);
    for (int k = 1; k <= mx; ++k) {
        const double threshold = level1 * (rel ? vrms.value(vrms.rows(), k) : reference);
        StartIndx[k - 1] = firstRowAtLeast(vrms, k, threshold);
        // A column much quieter than the loudest may never reach the shared threshold. Its start
        // is then set to the last row, and the run goes on with a warning.
        if (StartIndx[k - 1] == 0) {
            warning(sprintf(*constants->belowStart, k, level1).toString());
            StartIndx[k - 1] = nx;
        }
    }
    if (LEVEL.numel() == 2) {
        const double level2 = LEVEL.value(2);
        // Summing the flipped matrix gives the level counted from the end, so the same forward
        // search finds where the tail becomes loud enough.
        const Array vrev = cumulativeLevel(flipud(x1), energy);
        if (C != 1)
            error(*constants->cellEnd);
        for (int k = 1; k <= mx; ++k) {
            const double threshold = level2 * (rel ? vrev.value(nx, k) : reference);
            const int z = firstRowAtLeast(vrev, k, threshold);
            if (z == 0) {
                warning(sprintf(*constants->belowEnd, k, level2).toString());
                EndIndx[k - 1] = nx;
            } else {
                // Turns a row of the flipped matrix back into a row of the original: with nx =
                // 100, z = 1 is row 100 and z = 21 is row 80.
                EndIndx[k - 1] = nx - z + 1;
            }
        }
    }

    call.line(9);
    Array y = cell(size(x, 1), size(x, 2));
    Array zs(0.0);

    if (!xalign && !align && !alignpi) {
        call.line(10);
        // The earliest start and latest end over all columns form one window, so delays between
        // the columns are kept.
        const int is = *std::min_element(StartIndx.begin(), StartIndx.end());
        // The window is capped at n rows and padded with zeros if shorter. With is = 11 and n =
        // 100, an end at 60 keeps 50 rows and adds 50 zeros, while an end at 500 is cut to 110
        // with no padding.
        const int ie = std::min(*std::max_element(EndIndx.begin(), EndIndx.end()), is + n - 1);
        for (int c = 1; c <= C; ++c) {
            const Array& m = x.content(c);
            y.content(c) =
                vertcat(m(span(is, ie), all), zeros(std::max(n - (ie - is + 1), 0), m.cols()));
        }
    } else {
        call.line(11);
        Array xr = x;
        Array PkIndx;
        if (xalign) {
            if (up != 1)
                for (int c = 1; c <= C; ++c) {
                    const Array p(static_cast<double>(up)), q(1.0);
                    xr.content(c) = mlfResample(nullptr, &x.content(c), &p, &q, nullptr, nullptr);
                }
            const Array xr1 = xr.content(1);
            PkIndx = findpeakindx(xr1);
            // Zero lag of the correlation sits at index L, the column length on the fine grid. If
            // column k comes 3 samples later than column 1, the peak is found at L - 3 and its
            // position becomes that of column 1 plus 3.
            const int L = nx * up;
            const Array first = xr1(all, 1);
            for (int k = 2; k <= mx; ++k) {
                const Array other = xr1(all, k);
                const Array r = mlfXcorr(nullptr, &first, &other, nullptr, nullptr);
                PkIndx(k) = PkIndx.value(1) + (L - findpeakindx(r).scalar());
            }
            // The cut rows were found at the input rate and must move to the finer grid before
            // they are compared with PkIndx.
            for (int k = 0; k < mx; ++k) {
                StartIndx[k] *= up;
                EndIndx[k] *= up;
            }
        } else if (align) {
            PkIndx = findpeakindx(x1);
        } else {
            // A delay of d samples turns the phase at half the sample rate by -pi * d, so -phase /
            // pi reads as a delay: -12 pi gives 12. The phase has to be unwrapped along the bins
            // first, or whole turns would be lost.
            const double Nfft = std::pow(2.0, nextpow2(Array(static_cast<double>(nx))).scalar());
            const Array phase = unwrap(angle(fft(x1, Array(Nfft))));
            PkIndx = round(-phase(static_cast<int>(Nfft / 2) + 1, all) / pi);
            // Raises all positions by one common amount until none lies before its column's start.
            // Position 12 with start 15 gives lowest = -3, so 3 is added to each; if none lies
            // before its start, lowest stays 0.
            double lowest = 0;
            for (int k = 1; k <= mx; ++k)
                lowest = std::min(lowest, PkIndx.value(k) - StartIndx[k - 1]);
            PkIndx = PkIndx - lowest;
        }

        call.line(12);
        std::vector<int> Pk(mx);
        int oneg = 0, reach = 0;
        for (int k = 0; k < mx; ++k) {
            Pk[k] = static_cast<int>(PkIndx.value(k + 1));
            // The first column sets both values instead of a zero start, because the distances can
            // be negative, for example when a quiet column's start was set to the last row.
            oneg = k == 0 ? Pk[k] - StartIndx[k] : std::max(oneg, Pk[k] - StartIndx[k]);
            reach = k == 0 ? EndIndx[k] - Pk[k] : std::max(reach, EndIndx[k] - Pk[k]);
        }
        // oneg rows before the peak, the peak itself and opos rows after it may not exceed n: with
        // oneg = 10 and n = 100, opos is at most 89.
        const int opos = std::min(reach, n - oneg - 1);
        // Here the rows before the peak alone would fill the output and leave no room for the
        // peak.
        if (oneg >= n)
            error(constants->keepFirst->toString().c_str(), oneg, n);
        std::vector<int> is(mx), ie(mx);
        zs = zeros(1, mx);
        for (int k = 0; k < mx; ++k) {
            ie[k] = std::min(Pk[k] + opos, EndIndx[k]);
            is[k] = std::max(Pk[k] - oneg, 1);
            // Counts the zeros needed in front so that each peak lands on row oneg + 1. With oneg
            // = 10, a peak at 30 starts at row 20 with no zeros and lands on 11; a peak at 4
            // starts at row 1 with 7 zeros and also lands on 11.
            zs(k + 1) = oneg - Pk[k] + is[k];
        }

        call.line(13);
        // Each column: zs zeros, the kept part, zeros to N * ARES / 2 samples.
        for (int c = 1; c <= C; ++c) {
            const Array& m = xr.content(c);
            Array out = zeros(n * up, mx);
            for (int k = 1; k <= mx; ++k) {
                const int last = std::min(ie[k - 1], length(m));
                const int first = is[k - 1];
                // Nothing of this column falls in its window, so it stays all zeros.
                if (last < first)
                    continue;
                const int at = zs.value(k);
                out(span(at + 1, at + last - first + 1), k) = m(span(first, last), k);
            }
            y.content(c) = out;
        }

        call.line(14);
        // Returns from the fine grid to the input rate, so the n * up rows become n again.
        if (xalign && up != 1)
            for (int c = 1; c <= C; ++c) {
                const Array p(1.0), q(static_cast<double>(up));
                y.content(c) = mlfResample(nullptr, &y.content(c), &p, &q, nullptr, nullptr);
            }
    }

    if (mindel) {
        call.line(15);
        const Array y1 = y.content(1);
        const double fftsize = std::pow(2.0, nextpow2(N).scalar());
        const Array j = findpeakindx(y1);
        const Array phi = unwrap(angle(fft(y1, Array(fftsize))));
        // Takes the phase delay in samples less the peak row, the largest over the columns,
        // rounded down. One value for all columns keeps them aligned with each other.
        const int delay = static_cast<int>(
            floor(max(-phi(static_cast<int>(fftsize / 2), all) / pi - j)).scalar());
        const Array normed = mlfPnorm(nullptr, &y1, nullptr, nullptr);
        const Array T60 = find(power(normed, 2.0) > 0.001, 1);
        if (delay > min(j).scalar())
            for (int c = 1; c <= C; ++c) {
                const Array m = y.content(c);
                // Limiting the shift to n keeps the row count at n: the zeros added on top replace
                // as many rows dropped at the end. A delay of n or more leaves only zeros.
                const int moved = std::min(delay, n);
                y.content(c) = vertcat(zeros(moved, m.cols()), m(span(1, n - moved), all));
            }
        // The emptiness test has to come first, since T60 holds no value when no row passes the
        // limit. The result is still returned after the warning.
        if (!T60.isEmpty() && T60.scalar() + delay >= n)
            warning(constants->pastT60->toString());
    }

    call.line(16);
    if (transposed)
        for (int c = 1; c <= C; ++c)
            y.content(c) = y.content(c).transpose();
    call.output(1) = wasCell ? y : y.content(1);
    call.output(2) = zs;
}

void findpeakindxBody(rindle::Call& call)
{
    call.line(283);
    // The magnitude is searched, so a negative peak counts like a positive one.
    call.output(1) = maxWithIndex(abs(call.input(1, "x"))).index;
}

} // namespace

RINDLE_BODY(clean, clean, &constants);
RINDLE_LOCAL_BODY(clean, findpeakindx, findpeakindxBody);
