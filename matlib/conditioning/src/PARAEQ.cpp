// [bb, aa] = PARAEQ(Fc, Q, G, N, options): parametric-equaliser bands (centre Fc, 1 = half the
// sample rate; quality Q; gain G in dB) as peaking sections, or first-order low ("lpf") or high
// ("hpf") shelves, designed from a 0 dB reference through the bilinear transform. With N = 0
// the cascade's polynomials [bb, aa]; otherwise bb is its windowed impulse response of N
// samples and aa is 32 when an unstable section had to be left out (else 0).

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant hpf{"hpf"};
    rindle::Constant lpf{"lpf"};
    rindle::Constant badCentre{"Centre frequency is invalid"};
    rindle::Constant badQ{"Q's should be positive"};
    rindle::Constant badLengths{"All vectors should be of the same length"};
    rindle::Constant unstable{"Designed filter is unstable"};
};
rindle::ModuleConstants<Constants> constants;

constexpr double unstableSection = 32.0; // 0x20
constexpr double tol = 0.0001;

bool hasKeyword(const Array& options, const Array& keyword)
{
    return isTrue(mlfNGetargs(1, {}, &options, &keyword, nullptr));
}

Array asColumn(const Array& x)
{
    return reshape(x, Array(numel(x)), Array(1.0));
}

void PARAEQ(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 5, call.nargin()));

    call.line(2);
    double err = 0.0;
    Array N(0.0), options("");
    if (call.nargin() == 5) {
        N = call.input(4, "opt1");
        options = call.input(5, "opt2");
    } else if (call.nargin() == 4) {
        const Array& opt1 = call.input(4, "opt1");
        if (isnumeric(opt1))
            N = opt1;
        else
            options = opt1;
    }

    call.line(3);
    const Array Fc = asColumn(call.input(1, "Fc"));
    const Array Q = asColumn(call.input(2, "Q"));
    const Array G = power(10.0, asColumn(call.input(3, "G")) / 20.0);

    call.line(4);
    if (isTrue(any(Fc < 0.0)) || isTrue(any(Fc > 1.0)))
        error(*constants->badCentre);

    call.line(6);
    const bool lpf = hasKeyword(options, *constants->lpf);
    const bool hpf = !lpf && hasKeyword(options, *constants->hpf);
    const bool peaking = !lpf && !hpf;
    if (peaking && isTrue(any(Q < 0.0)))
        error(*constants->badQ);

    call.line(7);
    const int M = length(Fc);
    if (length(Q) != M || length(G) != M)
        error(*constants->badLengths);

    call.line(8);
    const Array G0 = ones(M, 1.0);
    const Array Wc = M_PI * Fc;

    call.line(9);
    Array Alpha, FU0;
    if (peaking) {
        // A zero Q would make the band's edges infinite and its section undefined.
        if (isTrue(any((Q == 0.0) & (G != G0))))
            error(*constants->badQ);
        Alpha = rdivide(1.0 + sqrt(1.0 + 4.0 * power(Q, 2.0)), 2.0 * Q);
        FU0 = times(times(Fc, Alpha), Alpha);
    }

    call.line(10);
    const Array Gb = sqrt(times(G0, G));
    Array a = zeros(3.0, M), b = zeros(3.0, M);
    Array BETA = zeros(1.0, M);
    const Array SQRTG =
        sqrt(rdivide(power(Gb, 2.0) - power(G0, 2.0), power(G, 2.0) - power(Gb, 2.0)));

    // The first-order shelf of one band: low shelf with sign -1, high shelf with +1.
    const auto shelf = [&](int i, double sign) {
        const Array beta = BETA(i), g0 = G0(i), g = G(i);
        b(all, i) = vertcat(rdivide(g0 + times(g, beta), 1.0 + beta),
                            sign * rdivide(g0 - times(g, beta), 1.0 + beta), Array(0.0));
        a(all, i) = vertcat(Array(1.0), sign * rdivide(1.0 - beta, 1.0 + beta), Array(0.0));
    };

    call.line(11);
    for (int i = 1; i <= M; ++i) {
        if (isTrue(G(i) == G0(i))) {
            b(all, i) = vertcat(G0(i), Array(0.0), Array(0.0));
            a(all, i) = column({1.0, 0.0, 0.0});
        } else if (lpf) {
            BETA(i) = times(SQRTG(i), tan(Wc(i) / 2.0));
            shelf(i, -1.0);
        } else if (hpf) {
            BETA(i) = rdivide(SQRTG(i), tan(Wc(i) / 2.0));
            shelf(i, 1.0);
        } else if (isTrue(1.0 - Fc(i) < tol)) {
            // A band at half the sample rate: a high shelf whose corner is the band's lower edge.
            BETA(i) = rdivide(SQRTG(i), tan(rdivide(Array(M_PI), 2.0 * Alpha(i))));
            shelf(i, 1.0);
        } else {
            if (isTrue(FU0(i) > 1.0)) {
                // The upper edge would pass half the sample rate: place it symmetrically to the
                // lower edge around the centre on the pre-warped axis.
                const Array SL = tan(rdivide(Wc(i), 2.0 * Alpha(i)));
                const Array Sn = tan(Wc(i) / 2.0);
                const Array SU = rdivide(power(Sn, 2.0), SL);
                BETA(i) = times(SQRTG(i), rdivide(SU - SL, 1.0 + times(SU, SL)));
            } else {
                BETA(i) = times(SQRTG(i), tan(rdivide(Wc(i), 2.0 * Q(i))));
            }
            const Array beta = BETA(i), g0 = G0(i), g = G(i), c = cos(Wc(i));
            b(all, i) = vertcat(rdivide(g0 + times(g, beta), 1.0 + beta),
                                rdivide(-2.0 * times(g0, c), 1.0 + beta),
                                rdivide(g0 - times(g, beta), 1.0 + beta));
            a(all, i) =
                vertcat(Array(1.0), rdivide(-2.0 * c, 1.0 + beta), rdivide(1.0 - beta, 1.0 + beta));
        }
    }

    if (isTrue(N == 0.0)) {
        call.line(12);
        const Array sos = horzcat(b.transpose(), a.transpose());
        Array aa;
        Array bb = mlfSos2tf(&aa, &sos, nullptr);
        bb = asColumn(bb);
        aa = asColumn(aa);
        if (!isTrue(mlfStable(&aa)))
            error(*constants->unstable);
        call.output(1) = bb;
        call.output(2) = aa;
        return;
    }

    call.line(13);
    Array h = mlfImpulse(&N, nullptr).transpose();
    for (int i = 1; i <= M; ++i) {
        const Array ai = a(all, i);
        if (isTrue(mlfStable(&ai)))
            h = filter(b(all, i), ai, h);
        else
            err = unstableSection;
    }
    const Array windowLength(2.0 * length(h));
    const Array w = mlfHanning(&windowLength, nullptr);
    h = times(h, w(span(length(w) / 2 + 1, end)));
    call.output(1) = h;
    call.output(2) = Array(err);
}

} // namespace

RINDLE_BODY(PARAEQ, PARAEQ, &constants);
