/*
 * Turns a set of speaker filters into the pieces a packer writes: one matrix of columns, a slot
 * mapping, bank gains, trimmed segments and their entry table. The wrappers zeronoise and
 * optimisescale marshal arguments through callLocal, and the matching Body functions read them by
 * position, so both sides must keep the same argument order. Trimmed carries the cut segments with
 * their offsets and lengths on to the stacking and entry steps. mapDuplicates and optimisescale
 * change the caller's x in place.
 */
#include "PackingSteps.h"

#include <numrt/Feval.h>
#include <numrt/Ops.h>
#include <numrt/Strings.h>

#include <cmath>

namespace rindle::packing {

using namespace numrt;

namespace {

bool hasNaN(const Array& v) { return !v.isEmpty() && isTrue(any(isnan(v(all)))); }

void refuseNaN(const Array& v)
{
    if (hasNaN(v))
        error("Input data is invalid");
}

} // namespace

Array gatherFilters(const Array& x, bool firstPageOnly, int& banks, int& filters)
{
    // For a matrix, banks and filters are left untouched, so the caller must have set them
    // beforehand.
    if (!iscell(x)) {
        refuseNaN(x);
        return x;
    }
    banks = x.rows();
    filters = x.cols();
    const int pages = firstPageOnly ? std::min(x.pages(), 1) : x.pages();
    std::vector<Array> columns;
    for (int r = 1; r <= pages; ++r)
        for (int i = 1; i <= banks; ++i)
            for (int j = 1; j <= filters; ++j) {
                const Array c = x(i, j, r);
                const Array& filter = c.content(1);
                refuseNaN(filter);
                columns.push_back(filter);
            }
    if (columns.empty())
        return Array();
    return feval("addz", 1, columns).front();
}

Array bankGains(const Array& x, int banks, int filters)
{
    Array nclipscale = zeros(1, banks);
    for (int b = 1; b <= banks; ++b) {
        // With 5 columns and 4 filters per bank, bank 2 covers column 5 alone; a bank with no
        // columns keeps gain 0.
        const int first = (b - 1) * filters + 1, last = std::min(b * filters, x.cols());
        if (first > last)
            continue;
        nclipscale(b) = max(sum(abs(x(all, span(first, last))), 1));
    }
    return nclipscale;
}

Array mapDuplicates(Array& x, int slots)
{
    Array SMapping = colon(1, 1, slots).transpose();
    const int M = x.cols();
    for (int k = 1; k <= M; ++k) {
        const Array filter = x(all, k);
        // An all-zero filter keeps its own slot; otherwise it would match an earlier column that
        // was zeroed as a duplicate.
        if (!isTrue(any(filter)))
            continue;
        for (int f = 1; f < k; ++f) {
            // The search runs from filter 1 upwards, so for columns A, B, A slot 3 maps to 1.
            if (sum(abs(x(all, f) - filter)).scalar() < 1e-8) {
                SMapping(k) = Array(static_cast<double>(f));
                x(all, k) = zeros(x.rows(), 1);
                break;
            }
        }
    }
    return SMapping;
}

void printMapping(const Array& SMapping, int MaxFilters, int MaxBanks)
{
    fprintf("Speaker filter mappings:\n");
    fprintf("\nans =\n\n");
    disp(reshape(SMapping(span(1, MaxFilters * MaxBanks)), MaxFilters, MaxBanks));
}

Array bySlot(const Array& svscale, const Array& SMapping, int slots)
{
    // With mapping [1 2 1 4] the scales come out as s1, s2, s1, s4, followed by the zeros; svscale
    // needs an entry for every index in the mapping.
    return vertcat(svscale(SMapping), zeros(slots, 1));
}

Trimmed zeronoise(LocalId id, const Array& x, int SLEN, double MAXSNR, int MAXSIZE)
{
    const Array slen(static_cast<double>(SLEN)), snr(MAXSNR), size(static_cast<double>(MAXSIZE));
    std::vector<Array> out = callLocal(id, 2, {&x, &slen, &snr, &size});
    return {out[0], out[1].content(1), out[1].content(2)};
}

Array optimisescale(LocalId id, Array& x, int sizevscale)
{
    const Array size(static_cast<double>(sizevscale));
    std::vector<Array> out = callLocal(id, 2, {&x, &size});
    x = out[0];
    return out[1];
}

double totalLength(const Trimmed& trimmed)
{
    return trimmed.lengths.isEmpty() ? 0.0 : sum(trimmed.lengths).scalar();
}

Array stackSegments(const Trimmed& trimmed, int M)
{
    Array y = zeros(0, 1);
    for (int k = 1; k <= M; ++k)
        y = vertcat(y, trimmed.segments.content(k));
    return y;
}

Array filterEntries(const Trimmed& trimmed, int M, int entries)
{
    // Lengths 32 and 40 with offsets 5 and 0 and 6 entries give 32, 5, 40, 0, 0, 0.
    Array NNS = zeros(entries, 1);
    for (int k = 1; k <= M; ++k) {
        NNS(2 * k - 1) = trimmed.lengths(k);
        NNS(2 * k) = trimmed.offsets(k);
    }
    return NNS;
}

// [xc, N] = zeronoise(x, SLEN, MAXSNR, MAXSIZE): each filter cut to the stretch above the noise
// floor of MAXSNR dB, lengths 0 or at least 32 and a multiple of 8.
void zeronoiseBody(Call& call)
{
    call.line(1);
    const int MAXSIZE = call.input(4, "MAXSIZE").toInt();
    Array offsets = zeros(MAXSIZE, 1), lengths = zeros(MAXSIZE, 1);
    call.line(2);
    const Array& xIn = call.input(1, "x");
    // The 32 extra samples leave room to stretch a short segment near the end of a filter to the
    // minimum length.
    const Array padded(static_cast<double>(std::max(xIn.rows(), xIn.cols()) + 32));
    const Array x = mlfZpad(&xIn, &padded);
    call.line(3);
    const Array one(1.0);
    // The threshold is the noise floor as a linear ratio: 60 dB gives 0.001.
    const Array thr(std::pow(10.0, -call.input(3, "MAXSNR").scalar() / 20));
    Array L;
    const Array D = mlfCalcdelay(&L, &x, &one, &thr);
    Array xc = cell(Array(1.0), Array(static_cast<double>(x.cols())));
    for (int k = 1; k <= x.cols(); ++k) {
        call.line(4);
        int d = static_cast<int>(D.value(k)), l = static_cast<int>(L.value(k));
        if (l != 0) {
            if (l < 32) {
                l = 32;
            } else {
                // Rounding up takes the missing samples from before the segment: l = 45 with d =
                // 10 becomes l = 48 with d = 7. When d is too small for that, the tail is cut
                // instead, so 45 becomes 40; since l is at least 32 here, it can't fall below 32.
                const int nz = (l + 7) / 8 * 8 - l;
                if (nz <= d) {
                    d -= nz;
                    l += nz;
                } else {
                    l = l / 8 * 8;
                }
            }
        }
        call.line(5);
        xc.content(1, k) = l ? Array(x(span(d + 1, d + l), k)) : zeros(0, 1);
        offsets(k) = Array(static_cast<double>(d));
        lengths(k) = Array(static_cast<double>(l));
    }
    Array N = cell(Array(1.0), Array(2.0));
    N.content(1) = offsets;
    N.content(2) = lengths;
    call.output(1) = xc;
    call.output(2) = N;
}

// [x, vscale] = optimisescale(x, sizevscale): each column divided by its own flash scale.
void optimisescaleBody(Call& call)
{
    call.line(1);
    Array x = call.input(1, "xc");
    Array vscale = ones(call.input(2, "sizevscale").toInt(), 1);
    for (int k = 1; k <= x.cols(); ++k) {
        call.line(2);
        if (x.rows() == 0) {
            vscale(k) = Array(1.0);
        } else {
            const Array column = x(all, k);
            vscale(k) = mlfOptscale(&column, nullptr);
        }
        call.line(3);
        x(all, k) = rdivide(x(all, k), vscale(k));
        call.line(4);
        // Checked after the division because flash16 conversion would silently saturate a larger
        // coefficient instead of failing.
        if (x.rows() > 0 && max(abs(x(all, k))).scalar() > kMaxFlashCoefficient)
            error("Problem in scaling routine");
    }
    call.output(1) = x;
    call.output(2) = vscale;
}

} // namespace rindle::packing
