// y = octaveform(x, filterbag, N): N samples of the response re-formed from the band pyramid x
// of octavesplit, from the lowest band up: each band interpolated to the rate of the band above
// and added to that band's upper part, then the top band's high-pass part added to the rest.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant badFilters{"Inappropriate group of filters"};
    rindle::Constant notSingle{"Filter length should be a single number"};
    rindle::Constant badBands{"Bands do not fit the group of filters"};
};
rindle::ModuleConstants<Constants> constants;

bool isColumnOfLength(const Array& a, int n)
{
    return a.isNumeric() && !a.isComplex() && a.cols() == 1 && a.rows() == n;
}

bool isPositiveWhole(const Array& a)
{
    return a.isNumeric() && a.numel() == 1 && a.scalar() >= 1 &&
           a.scalar() == std::floor(a.scalar());
}

// The six items of the split's cell in their places and sizes: anything else would index past
// the bands below.
bool wellFormed(const Array& bag)
{
    if (!bag.isCell() || bag.numel() != 6)
        return false;
    const Array &lp = bag.content(1), &lp2 = bag.content(3), &dlp = bag.content(5),
                &dlp2 = bag.content(6);
    if (!isPositiveWhole(dlp) || !isPositiveWhole(dlp2) || lp.numel() < 1 || lp2.numel() < 1)
        return false;
    const int llp = lp.numel(), llp2 = lp2.numel();
    return isColumnOfLength(lp, llp) && isColumnOfLength(bag.content(2), llp) &&
           isColumnOfLength(lp2, llp2) && isColumnOfLength(bag.content(4), llp2) &&
           dlp.toInt() == (llp + 1) / 2 && dlp2.toInt() == (llp2 + 1) / 2;
}

Array upfirdn(const Array& s, const Array& h, double p, double q)
{
    const Array P(p), Q(q);
    return mlfNUpfirdn(1, {}, &s, &h, &P, &Q, nullptr);
}

Array asColumn(const Array& a)
{
    return reshape(a, a.numel(), 1);
}

void octaveform(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 3, call.nargin()));
    Array x = call.input(1, "x");
    const Array& filterbag = call.input(2, "filterbag");
    const Array& Nin = call.input(3, "N");
    if (!wellFormed(filterbag))
        error(*constants->badFilters);
    if (Nin.numel() != 1)
        error(*constants->notSingle);

    call.line(2);
    const Array &lp = filterbag.content(1), &hp = filterbag.content(2), &lp2 = filterbag.content(3),
                &hp2 = filterbag.content(4);
    const int dlp = filterbag.content(5).toInt(), dlp2 = filterbag.content(6).toInt();
    const int N = Nin.toInt();
    if (!x.isCell() || x.numel() < 1 || N < 0)
        error(*constants->badBands);
    const int M = x.numel();
    for (int m = 1; m <= M; ++m)
        x.content(m) = asColumn(x.content(m));
    int Delay = 2 * (dlp - 1);

    call.line(3);
    for (int m = M; m >= 3; --m) {
        const Array t1 = upfirdn(x.content(m), lp2, 2, 1);
        Array t2 = vertcat(zeros(Delay - (dlp - 1), 1), conv(hp2, x.content(m - 1)));
        // Bands of the split's lengths keep t2 within t1; anything longer does not fit.
        if (t2.numel() > t1.numel())
            error(*constants->badBands);
        t2 = vertcat(t2, zeros(t1.numel() - t2.numel(), 1));
        x.content(m - 1) = t1 + t2;
        Delay = 2 * (Delay + dlp2 - 1);
    }

    call.line(4);
    Array y;
    if (M > 1) {
        const Array& x1 = x.content(1);
        const Array& x2 = x.content(2);
        const int Z = N - x1.numel() - hp.numel() + dlp2 + 1;
        const Array t1 = conv(hp, Z > 0 ? vertcat(x1, zeros(Z, 1)) : x1);
        const int a = Delay / 2 - (dlp - 1) + 1;
        const int b = x2.numel() + std::min(N - Delay / 2, 0);
        if (a < 1 || b > x2.numel())
            error(*constants->badBands);
        Array t2 = conv(lp, Array(x2(span(a, b))));
        // The top band's part is at least N + dlp2 long; the lower part may end early.
        if (t2.numel() < dlp2 + N)
            t2 = vertcat(asColumn(t2), zeros(dlp2 + N - t2.numel(), 1));
        y = Array(t1(span(dlp2 + 1, dlp2 + N))) + Array(t2(span(dlp2 + 1, dlp2 + N)));
    } else {
        const Array& x1 = x.content(1);
        if (x1.numel() < dlp - 1 + N)
            error(*constants->badBands);
        y = Array(x1(span(dlp, dlp - 1 + N)));
    }

    call.line(5);
    call.output(1) = y;
}

} // namespace

RINDLE_BODY(octaveform, octaveform, &constants);
