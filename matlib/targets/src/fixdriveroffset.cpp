// [ho, d, Polarity] = fixdriveroffset(x, h, S, N, opt): the polarity of every driver and the
// offset (up to N samples) between adjacent drivers of each of S speakers that make their
// filtered responses add up with the most energy, applied to the filters h. Polarities are
// taken relative to speaker 1, the second drivers' polarity by a majority of the speakers.
// More than two drivers are aligned pair by pair, drivers 1-2 first.

#include "ShareOut.h"

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant noOptions{Array("")};
    rindle::Constant verbose{"verbose"};
    rindle::Constant badN{"Invalid N parameter"};
    rindle::Constant ownFilter{"Each driver should have its own filter"};
    rindle::Constant noCrossovers{"No crossovers found"};
    rindle::Constant badSpeakers{"Invalid number of speakers"};
};
rindle::ModuleConstants<Constants> constants;

// The column delayed by k samples: k zeros in at the top, as many dropped at the end.
Array delayed(const Array& column, int k)
{
    const int n = column.rows();
    Array out = zeros(n, 1);
    if (k < n)
        out(span(k + 1, n)) = column(span(1, n - k));
    return out;
}

// The four energies (sums of squares, in row order) of one shift k of the equal-length columns
// p and q: [p; k zeros] +- [k zeros; q] and [q; k zeros] +- [k zeros; p]. Their four sums are
// independent, so one sweep keeps four adds in flight where one sum a sweep waits on each.
struct ShiftEnergies
{
    double pq, qp, pqInverted, qpInverted;
};

ShiftEnergies shiftedEnergies(const double* p, const double* q, int n, int k)
{
    double e1 = 0, e2 = 0, e3 = 0, e4 = 0;
    for (int r = 0; r < n + k; ++r) {
        const double pr = r < n ? p[r] : 0.0, qr = r < n ? q[r] : 0.0;
        const double pk = r >= k ? p[r - k] : 0.0, qk = r >= k ? q[r - k] : 0.0;
        const double v1 = pr + qk, v2 = qr + pk;
        const double v3 = pr - qk, v4 = qr - pk;
        e1 += v1 * v1;
        e2 += v2 * v2;
        e3 += v3 * v3;
        e4 += v4 * v4;
    }
    return {e1, e2, e3, e4};
}

void fixdriveroffset(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 5, call.nargin()));
    Array x = call.input(1, "x");
    Array h = call.input(2, "h");
    const Array& S = call.input(3, "S");
    const Array opt = call.given(5) ? call.input(5, "opt") : *constants->noOptions;

    call.line(2);
    if (x.rows() == 1)
        x = x.transpose();
    const int rx = x.rows(), cx = x.cols();
    const double WAY = cx / S.scalar();
    if (h.rows() == 1)
        h = h.transpose();
    const int ch = h.cols();
    const Array N = call.given(4) ? call.input(4, "N") : Array(static_cast<double>(rx));

    call.line(3);
    if (isTrue(N > static_cast<double>(rx)) || isTrue(N < 0.0))
        error(*constants->badN);
    const int n = N.toInt(), speakers = S.toInt();
    // Whole speakers of at least one driver each, or the columns cannot be grouped.
    if (!(WAY >= 1) || WAY != std::floor(WAY) || std::isinf(WAY))
        error(*constants->badSpeakers);

    call.line(4);
    if (cx != ch)
        error(*constants->ownFilter);

    if (WAY == 1) {
        call.line(5);
        Array isVerbose;
        mlfGetargs({&isVerbose}, &opt, &*constants->verbose, nullptr);
        if (isTrue(isVerbose))
            disp(*constants->noCrossovers);
        call.output(1) = h;
        call.output(2) = Array(0.0);
        call.output(3) = ones(speakers, 1);
        return;
    }

    if (WAY != 2) {
        call.line(6);
        const int way = static_cast<int>(WAY);
        Array Pol = zeros(2 * speakers, way - 1), del = zeros(speakers, way - 1);
        for (int w = 1; w <= way - 1; ++w) {
            const Array indx = sort(horzcat(colon(w, way, cx), colon(w + 1, way, cx)));
            const std::vector<Array> pair =
                feval("fixdriveroffset", 3, {x(all, indx), h(all, indx), S, N, opt});
            h(all, indx) = pair.at(0);
            del(all, w) = pair.at(1);
            Pol(all, w) = pair.at(2);
            // A delayed lower driver takes the drivers aligned before it along.
            for (int i = 1; i <= speakers; ++i) {
                const int k = static_cast<int>(del.value(i, w));
                if (k <= 0)
                    continue;
                for (int ww = 1; ww <= w - 1; ++ww) {
                    del(i, ww) = del.value(i, ww) + k;
                    const int c = ww + (i - 1) * way;
                    h(all, c) = delayed(h(all, c), k);
                }
            }
        }
        call.output(1) = h;
        call.output(2) = del;
        call.output(3) = Pol;
        return;
    }

    call.line(7);
    Array xx = length(h) > length(x) ? mlfMconv(&h, &x) : mlfFftfilt(&h, &x, nullptr);

    call.line(8);
    Array Polarity = ones(2 * speakers, 1);
    for (int i = 2; i <= speakers; ++i)
        for (int w = 1; w <= 2; ++w) {
            const Array first = xx(all, w), other = xx(all, (i - 1) * 2 + w);
            Polarity((i - 1) * 2 + w) = mlfInphase(nullptr, &first, &other, nullptr, nullptr);
        }
    Polarity(Polarity == 0.0) = -1.0;
    xx = times(xx, repmat(Polarity.transpose(), xx.rows(), 1));

    call.line(9);
    std::vector<double> a(speakers), an(speakers);
    std::vector<std::vector<double>> b(speakers), c(speakers), bn(speakers), cn(speakers);
    std::vector<double> mds(speakers), mdsn(speakers);
    // The speakers' sums are independent and plain arithmetic: side by side on helper threads,
    // each reading its speaker's two columns, next to each other in xx.
    const int rows = xx.rows();
    const double* columns = std::as_const(xx).realData();
    const std::function<void(int)> energies = [&](int i) {
        const double* p = columns + 2 * static_cast<std::ptrdiff_t>(i) * rows;
        const double* q = p + rows;
        const ShiftEnergies level = shiftedEnergies(p, q, rows, 0);
        a[i] = level.pq;
        an[i] = level.pqInverted;
        mds[i] = a[i];
        mdsn[i] = an[i];
        for (int k = 1; k <= n; ++k) {
            const ShiftEnergies e = shiftedEnergies(p, q, rows, k);
            b[i].push_back(e.pq);
            c[i].push_back(e.qp);
            bn[i].push_back(e.pqInverted);
            cn[i].push_back(e.qpInverted);
            mds[i] = std::max({mds[i], b[i].back(), c[i].back()});
            mdsn[i] = std::max({mdsn[i], bn[i].back(), cn[i].back()});
        }
    };
    std::vector<Outcome> outcomes;
    shareOut(speakers, usableProcessors(), outcomes, energies);
    for (const Outcome& o : outcomes)
        gdesign::settle(call, o, 9);

    call.line(10);
    Array Polarity2 = ones(2 * speakers, 1);
    int preferInverted = 0;
    for (int i = 0; i < speakers; ++i)
        preferInverted += mdsn[i] > mds[i] ? 1 : 0;
    if (preferInverted > speakers / 2.0) {
        Polarity2(colon(2, 2, 2 * speakers)) = -1.0;
        a = an;
        b = bn;
        c = cn;
    }

    call.line(11);
    Polarity = times(Polarity, Polarity2);
    h = times(h, repmat(Polarity.transpose(), h.rows(), 1));
    Array ho = h;

    call.line(12);
    Array d = zeros(speakers, 1);
    if (n != 0)
        for (int i = 1; i <= speakers; ++i) {
            const double ma = a[i - 1];
            const auto& bi = b[i - 1];
            const auto& ci = c[i - 1];
            const auto ib = std::max_element(bi.begin(), bi.end()) - bi.begin() + 1;
            const auto ic = std::max_element(ci.begin(), ci.end()) - ci.begin() + 1;
            const double mb = bi[ib - 1], mc = ci[ic - 1];
            const double best = std::max({ma, mb, mc});
            if (best == ma)
                continue;
            if (best == mb) {
                d(i) = -static_cast<double>(ib);
                ho(all, 2 * i) = delayed(h(all, 2 * i), static_cast<int>(ib));
            } else {
                d(i) = static_cast<double>(ic);
                ho(all, 2 * i - 1) = delayed(h(all, 2 * i - 1), static_cast<int>(ic));
            }
        }

    call.output(1) = ho;
    call.output(2) = d;
    call.output(3) = Polarity;
}

} // namespace

RINDLE_BODY(fixdriveroffset, fixdriveroffset, &constants);
