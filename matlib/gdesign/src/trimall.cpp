// [y, Delay, mErrOK, GDErrOK] = trimall(b, N, Mvar, Gvar, Frange, DRange, alpha, debug): the
// all-passes b (numerator b(:,j), denominator b(:,j) reversed) cut to the FIR lengths N. The
// latest window start within DRange samples before the earliest peak at which every cut (and
// tapered) response stays within Mvar dB and Gvar samples of the full all-pass over its
// frequency range Frange(:,k) is found by bisection; the cancel flag is polled after every
// segment. The errors returned are always those of the responses returned: when no start is
// accepted (or the peak is too early to search) they are measured at start 0, never reported
// as 0.

#include "ShareOut.h"

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant alphaRange{"Alpha should be between 0 and 1"};
    rindle::Constant alphaCount{"alpha should be a single number, or a pair"};
    rindle::Constant tooShort{"nb. GRPDELAY function sux"};
    rindle::Constant delayCount{"Delay range should be a 2 unit vector"};
    rindle::Constant debugFlag{"debug should be a boolean"};
    rindle::Constant delayBounds{"Delay range is out of bounds"};
    rindle::Constant frangeBounds{"Frange is out of bounds"};
    rindle::Constant badMvar{"Invalid Mvar parameter"};
    rindle::Constant badGvar{"Invalid Gvar parameter"};
    rindle::Constant frangeColumns{"Frange should have as many columns as the Length vector"};
    rindle::Constant cancelled{"Cancelled"};
    rindle::Constant cancelKey{1.0};
    rindle::Constant one{1.0};
};
rindle::ModuleConstants<Constants> constants;

bool validLimit(const Array& v)
{
    return v.isNumeric() && v.numel() == 1 && !isTrue(v < 0.0);
}

// [M, G] = MnGDerr(input, N, FrangeIndex, REF_M, REF_GD): the largest magnitude error (dB) and
// the largest group-delay error about its mean (samples) of the columns of input over the bins
// FrangeIndex(1) .. FrangeIndex(2) of a 2N-point grid.
void MnGDerr(rindle::Call& call)
{
    call.line(204);
    error(nargchk(5, 5, call.nargin()));
    const Array& input = call.input(1, "input");
    const Array& N = call.input(2, "N");
    const Array& FrangeIndex = call.input(3, "FrangeIndex");
    const Array& REF_M = call.input(4, "REF_M");
    const Array& REF_GD = call.input(5, "REF_GD");

    call.line(205);
    const Span range = span(FrangeIndex.value(1), FrangeIndex.value(2));
    const Array twoN = 2.0 * N;

    call.line(206);
    const Array X = fft(input, twoN);

    call.line(207);
    // The group delay as the ratio of the transforms of n x(n) and x(n): one pair of FFTs.
    const Array padded = mlfZpad(&input, &N);
    const Array n = repmat(colon(0.0, N.scalar() - 1.0).transpose(), 1, padded.cols());
    const Array Xn = fft(times(padded, n), twoN);
    Array gd;
    {
        WarningsOff quiet;
        gd = real(rdivide(Xn(range, all), X(range, all)));
    }

    call.line(208);
    Array ratio;
    {
        WarningsOff quiet;
        ratio = rdivide(REF_M(range, all), abs(X(range, all)));
    }
    call.output(1) = 20.0 * max(max(abs(log10(ratio))));

    call.line(209);
    const Array d = REF_GD(range, all) - gd;
    call.output(2) = max(max(abs(detrend(d, Array("constant")))));
}

Array errorsAt(const Array& segment, const Array& NREF, const Array& FrangeIndx, const Array& REF_M,
               const Array& REF_GD, Array& G)
{
    const std::vector<Array> r = rindle::callLocal(rindle::LocalId::trimall_MnGDerr, 2,
                                                   {&segment, &NREF, &FrangeIndx, &REF_M, &REF_GD});
    G = r.at(1);
    return r.at(0);
}

void trimall(rindle::Call& call)
{
    call.line(1);
    error(nargchk(7, 8, call.nargin()));
    const Array& b = call.input(1, "b");
    const Array& N = call.input(2, "N");
    const Array& Mvar = call.input(3, "Mvar");
    const Array& Gvar = call.input(4, "Gvar");
    const Array& Frange = call.input(5, "Frange");
    Array DRange = call.input(6, "DRange");
    Array alpha = call.input(7, "alpha");
    const Array debug = call.nargin() >= 8 ? call.input(8, "debug") : Array(0.0);

    call.line(2);
    DRange = sort(DRange);
    const int WAY = N.numel();

    call.line(3);
    if (isTrue(all((alpha > 1.0) | (alpha < 0.0))))
        error(*constants->alphaRange);
    call.line(4);
    if (alpha.numel() == 1)
        alpha = row({alpha.scalar(), alpha.scalar()});
    else if (alpha.numel() != 2)
        error(*constants->alphaCount);
    call.line(5);
    const double maxN = max(N).scalar();
    const int lengthB = std::max(b.rows(), b.cols());
    if (lengthB < maxN)
        error(*constants->tooShort);
    call.line(6);
    if (DRange.numel() != 2)
        error(*constants->delayCount);
    call.line(7);
    if (debug.numel() != 1)
        error(*constants->debugFlag);
    call.line(8);
    if (DRange.value(2) > maxN / 2 || DRange.value(1) < 0)
        error(*constants->delayBounds);
    call.line(9);
    if (Frange.rows() != 2 || isTrue(all(any((Frange < 0.0) | (Frange > 1.0), 1))))
        error(*constants->frangeBounds);
    call.line(10);
    if (!validLimit(Mvar))
        error(*constants->badMvar);
    if (!validLimit(Gvar))
        error(*constants->badGvar);
    call.line(11);
    const int M = b.cols();
    if (Frange.cols() != WAY)
        error(*constants->frangeColumns);

    call.line(12);
    const double NREFv = 2.0 * std::pow(2.0, nextpow2(Array(maxN)).scalar());
    const Array N_REF(NREFv);

    call.line(13);
    Array FrangeIndx = zeros(2, WAY);
    for (int k = 1; k <= WAY; ++k) {
        const Array edges = round(sort(Frange(all, k)) * NREFv);
        for (int e = 1; e <= 2; ++e)
            FrangeIndx(e, k) = std::clamp(edges.value(e), 1.0, NREFv);
    }

    call.line(14);
    std::vector<Array> windows;
    for (int k = 1; k <= WAY; ++k) {
        const Array half(N.value(k) / 2.0), a1(alpha.value(1)), a2(alpha.value(2));
        const Array h1 = mlfHalftukey(&half, &a1), h2 = mlfHalftukey(&half, &a2);
        windows.push_back(repmat(vertcat({h1(span(h1.numel(), -1, 1)), h2}), 1, M));
    }

    call.line(15);
    const Array REF_M = ones(N_REF, Array(static_cast<double>(M)));

    call.line(16);
    Array hap = zeros(2 * lengthB, M), REF_GD = zeros(static_cast<int>(NREFv), M);
    Array unit = zeros(2 * lengthB, 1);
    unit(1) = 1.0;
    // The all-passes are independent: their responses are worked out side by side.
    std::vector<Array> responses(static_cast<std::size_t>(M)), delays(responses.size());
    std::vector<numrt::Outcome> outcomes;
    numrt::shareOut(M, numrt::usableProcessors(), outcomes, [&](int k) {
        const Array bj = b(all, k + 1);
        const Array hj = filter(bj, bj(span(bj.numel(), -1, 1)), unit);
        delays[static_cast<std::size_t>(k)] =
            mlfGrpdelay(nullptr, &hj, &*constants->one, &N_REF, nullptr, nullptr);
        responses[static_cast<std::size_t>(k)] = hj;
    });
    for (int j = 1; j <= M; ++j) {
        gdesign::settle(call, outcomes[static_cast<std::size_t>(j - 1)], 16);
        hap(all, j) = responses[static_cast<std::size_t>(j - 1)];
        REF_GD(all, j) = delays[static_cast<std::size_t>(j - 1)];
    }

    call.line(17);
    int indx = 0;
    {
        const Array peaks = maxWithIndex(abs(hap), 1).index;
        indx = static_cast<int>(min(peaks).scalar()) - 1;
    }

    call.line(18);
    double lD = indx - DRange.value(2), hD = indx - DRange.value(1);

    call.line(19);
    double midD_OK = 0, mErrOK = 0, GDErrOK = 0;
    bool accepted = false;

    call.line(20);
    auto segmentAt = [&](double start, int k) {
        return times(hap(span(start + 1, start + N.value(k)), all), windows[k - 1]);
    };
    if (lD > 0 && hD > 0) {
        while (hD - lD > 2) {
            const double midD = std::round(lD + (hD - lD) / 2);
            double mErr = -INFINITY, GDErr = -INFINITY;
            for (int k = 1; k <= WAY; ++k) {
                Array G;
                const Array Mk =
                    errorsAt(segmentAt(midD, k), N_REF, FrangeIndx(all, k), REF_M, REF_GD, G);
                mErr = std::max(mErr, Mk.scalar());
                GDErr = std::max(GDErr, G.scalar());
                if (isTrue(mlfMatlibIsCancelled(&*constants->cancelKey)))
                    error(*constants->cancelled);
            }
            if (mErr < Mvar.scalar() && GDErr < Gvar.scalar()) {
                midD_OK = midD;
                mErrOK = mErr;
                GDErrOK = GDErr;
                lD = midD;
                accepted = true;
            } else {
                hD = midD;
            }
        }
    }
    if (!accepted) {
        // Nothing met the limits, or the peak came too early to search: what goes back is the
        // cut from start 0, and so are the errors reported.
        mErrOK = -INFINITY;
        GDErrOK = -INFINITY;
        for (int k = 1; k <= WAY; ++k) {
            Array G;
            const Array Mk = errorsAt(segmentAt(0, k), N_REF, FrangeIndx(all, k), REF_M, REF_GD, G);
            mErrOK = std::max(mErrOK, Mk.scalar());
            GDErrOK = std::max(GDErrOK, G.scalar());
        }
    }

    call.line(21);
    const double Delay = lengthB - midD_OK;

    call.line(22);
    Array y(ClassId::Cell, {1, WAY});
    for (int k = 1; k <= WAY; ++k)
        y.content(k) = times(hap(span(midD_OK + 1, midD_OK + N.value(k)), all),
                             repmat(windows[k - 1](all, 1), 1, M));
    call.output(1) = y;
    call.output(2) = Array(Delay);
    call.output(3) = Array(mErrOK);
    call.output(4) = Array(GDErrOK);
}

} // namespace

RINDLE_BODY(trimall, trimall, &constants);
RINDLE_LOCAL_BODY(trimall, MnGDerr, MnGDerr);
