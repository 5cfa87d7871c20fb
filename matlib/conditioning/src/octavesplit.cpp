// [y, filterbag] = octavesplit(x, lp, M): one response split into M bands, each lower band
// low-passed by lp and decimated by two once more than the band above (bands 1 and 2 at the
// full rate, delayed by dlp - 1 samples). lp is the prototype low-pass or the filter cell of an
// earlier split, {lp, hp, lp2, hp2, dlp, dlp2}, which octaveform uses to re-form the bands.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant notVector{"Function only works on a single vector"};
    rindle::Constant notSingle{"Number of bands should be a single number"};
};
rindle::ModuleConstants<Constants> constants;

// A unit impulse at sample at of a column of n samples.
Array unitAt(int n, int at)
{
    Array u = zeros(n, 1);
    u(at) = 1.0;
    return u;
}

Array upfirdn(const Array& s, const Array& h, double p, double q)
{
    const Array P(p), Q(q);
    return mlfNUpfirdn(1, {}, &s, &h, &P, &Q, nullptr);
}

void octavesplit(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 3, call.nargin()));
    Array x = call.input(1, "x");
    const Array& lpIn = call.input(2, "lp");
    const Array& M = call.input(3, "M");
    if (x.rows() == 1)
        x = x.transpose();
    if (x.cols() > 1)
        error(*constants->notVector);
    if (M.numel() != 1)
        error(*constants->notSingle);

    call.line(2);
    Array lp, hp, lp2, hp2, dlp, dlp2;
    if (lpIn.isCell()) {
        lp = lpIn.content(1);
        hp = lpIn.content(2);
        lp2 = lpIn.content(3);
        hp2 = lpIn.content(4);
        dlp = lpIn.content(5);
        dlp2 = lpIn.content(6);
    } else {
        lp = reshape(lpIn, lpIn.numel(), 1);
        const int llp = lp.numel();
        dlp = Array(std::ceil(llp / 2.0));
        hp = unitAt(llp, dlp.toInt()) - lp;
        lp2 = upfirdn(lp, lp, 2, 1);
        lp2 = Array(lp2(span(dlp.toInt() + 1, lp2.numel() - dlp.toInt())));
        dlp2 = Array(std::ceil(lp2.numel() / 2.0));
        hp2 = unitAt(lp2.numel(), dlp2.toInt()) - lp2;
    }

    call.line(3);
    const int bands = M.toInt();
    Array y = cell(1, std::max(bands, 1));
    y.content(1) = vertcat(zeros(dlp - 1.0, 1.0), x);
    if (bands > 1)
        y.content(2) = y.content(1);
    for (int k = 3; k <= bands; ++k)
        y.content(k) = 2.0 * upfirdn(y.content(k - 1), lp, 1, 2);

    call.line(4);
    call.output(1) = y;
    if (call.nargout() > 1) {
        Array filterbag = cell(1, 6);
        filterbag.content(1) = lp;
        filterbag.content(2) = hp;
        filterbag.content(3) = lp2;
        filterbag.content(4) = hp2;
        filterbag.content(5) = dlp;
        filterbag.content(6) = dlp2;
        call.output(2) = filterbag;
    }
}

} // namespace

RINDLE_BODY(octavesplit, octavesplit, &constants);
