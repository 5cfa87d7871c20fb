// [Xov, p] = lowxover(Xf, O, N, type, Q): Linkwitz-Riley, linear-phase Linkwitz-Riley and
// Butterworth crossovers as FIR responses of N samples, combined into one filter per driver,
// with the polarity of each crossover point.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant oSize{"O should be of the same vector size as Xf"};
    rindle::Constant nSingle{"N should be a single number"};
    rindle::Constant invalidXf{"Invalid xover frequency"};
    rindle::Constant unknown{"Unknown filter"};
    rindle::Constant multiple{"Order must be a multiple of "};
    rindle::Constant lriley{"lriley"};
    rindle::Constant llriley{"llriley"};
    rindle::Constant butter{"butter"};
    rindle::Constant sumlin{"sumlin"};
    rindle::Constant dontfixpolarity{"dontfixpolarity"};
    rindle::Constant dontfixSuffix{";dontfixpolarity"};
    rindle::Constant high{"high"};
};
rindle::ModuleConstants<Constants> constants;

bool has(const Array& type, const Array& keyword)
{
    return isTrue(feval1("getargs", type, keyword));
}

// Section k of the Butterworth low-pass (or high-pass) of order O at Xf with Q.
void section(int k, const Array& O, const Array& Xf, const Array& Q, bool highPass, Array& B,
             Array& A)
{
    const Array nret{double(k)};
    if (highPass)
        B = mlfButterQ(&A, nullptr, nullptr, &nret, &O, &Xf, &Q, &*constants->high, nullptr);
    else
        B = mlfButterQ(&A, nullptr, nullptr, &nret, &O, &Xf, &Q, nullptr);
}

// The response filtered by its own first half, time-reversed: linear phase with the magnitude
// of the sections applied twice, centred on sample N/2.
Array linearPhase(const Array& x, int N)
{
    const int half = N / 2;
    const Array b = flipud(x(span(1, half + 1)));
    const Array y = conv(b, x);
    return y(span(1, N));
}

void lowxover(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 5, call.nargin()));
    const Array& Xf = call.input(1, "Xf");
    const Array& Oin = call.input(2, "O");
    const Array& N = call.input(3, "N");
    const Array type = call.nargin() < 4 ? *constants->lriley : call.input(4, "type");
    Array Q = call.nargin() < 5 ? Array(std::sqrt(2.0) / 2) : call.input(5, "Q");

    call.line(2);
    const int L = numel(Xf);
    if (length(Oin) != L)
        error(*constants->oSize);
    call.line(3);
    if (numel(N) != 1 || !isnumeric(N))
        error(*constants->nSingle);
    call.line(4);
    if (isTrue(any(Xf(all) < 0.0)) || isTrue(any(Xf(all) > 1.0)))
        error(*constants->invalidXf);

    call.line(5);
    const bool isLriley = has(type, *constants->lriley);
    const bool isLLriley = has(type, *constants->llriley);
    const bool isButter = has(type, *constants->butter);
    double O_STEP = 0;
    if (isLriley || isLLriley)
        O_STEP = 12;
    else if (isButter)
        O_STEP = 6;
    else
        error(*constants->unknown);

    call.line(6);
    if (isTrue(any(rem(Oin(all) / Array(O_STEP), Array(1.0)) != 0.0)))
        error(horzcat(*constants->multiple, num2str(Array(O_STEP))));
    const Array O = Oin / Array(O_STEP);

    Array x = cell(1, L);
    Array p;
    const int n = N.toInt();
    if (L == 1) {
        call.line(7);
        const int order = O.toInt();
        Array xl = mlfImpulse(&N, nullptr).transpose();
        Array xh = xl;
        if (isLriley || isLLriley) {
            Q = Array(0.5 * std::sqrt(2.0));
            for (int k = 1; k <= (order + 1) / 2; ++k) {
                Array B, A, Bh, Ah;
                section(k, O, Xf, Q, false, B, A);
                section(k, O, Xf, Q, true, Bh, Ah);
                xl = filter(B, A, xl);
                xh = filter(Bh, Ah, xh);
                if (!isLLriley) {
                    xl = filter(B, A, xl);
                    xh = filter(Bh, Ah, xh);
                }
            }
            call.line(8);
            if (isLLriley) {
                xl = linearPhase(xl, n);
                xh = linearPhase(xh, n);
            }
            p = Array(order % 2 == 1 && isLriley ? -1.0 : 1.0);
        } else {
            call.line(9);
            for (int k = 1; k <= (order + 1) / 2; ++k) {
                Array B, A, Bh, Ah;
                section(k, O, Xf, Q, false, B, A);
                section(k, O, Xf, Q, true, Bh, Ah);
                xl = filter(B, A, xl);
                xh = filter(Bh, Ah, xh);
            }
            p = Array((order - 2) % 4 == 0 ? -1.0 : 1.0);
        }
        call.line(10);
        if (has(type, *constants->sumlin)) {
            // group delay of xl at zero frequency
            const Array k = colon(0.0, double(xl.numel() - 1)).transpose();
            const Array Gd = sum(times(k, xl)) / sum(xl);
            const int d = static_cast<int>(std::lround(Gd.scalar()));
            // A delay beyond the response lengthens both columns, so the pair still sums to it.
            const int len = std::max(xl.numel(), d + 1);
            const Array dimp{double(len)}, dd{double(d)};
            xl = vertcat(xl, zeros(len - xl.numel(), 1));
            xh = mlfImpulse(&dimp, &dd).transpose() - xl;
        }
        x.content(1) = horzcat(xl, xh);
    } else {
        call.line(11);
        p = zeros(1, L);
        const Array perPoint = horzcat(type, *constants->dontfixSuffix);
        for (int i = 1; i <= L; ++i) {
            const std::vector<Array> r =
                feval("lowxover", 2, {Xf(i), O(i) * Array(O_STEP), N, perPoint});
            x.content(i) = r[0];
            p(i) = r[1];
        }
    }

    call.line(12);
    // Two entries per crossover point, for its low-pass and its high-pass section, and one
    // length per driver.
    Array alltypes = cell(1, 2 * L);
    for (int k = 1; k <= 2 * L; ++k)
        alltypes.content(k) = type;
    const Array delays = ones(1, 2 * L);
    const Array lengths = repmat(N, Array(1.0), Array(double(L + 1)));

    call.line(13);
    const Array pol = has(type, *constants->dontfixpolarity) ? ones(1, L) : p;
    call.output(1) = mlfMultixover(&x, &Xf, &alltypes, &delays, &lengths, &pol);
    call.output(2) = p;
}

} // namespace

RINDLE_BODY(lowxover, lowxover, &constants);
