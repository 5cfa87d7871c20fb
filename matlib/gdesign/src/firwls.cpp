// [hh, i] = firwls(A, F, N, WEIGHTS, ENG, OPT): the N-tap real FIR filter whose response best
// fits the complex target A at the frequencies F (1 = half the sample rate) in the weighted
// least-squares sense, with the energy of the taps weighted by ENG. The weights are fixed
// ("unity", "custom", "envelope") or re-computed from the previous design's error over several
// designs ("logerr", "minimax"). The normal equations are a symmetric Toeplitz system, solved
// by Levinson recursion in the Kestrin module: O(N^2) work and O(N) memory. With more taps than
// target points the target is first interpolated onto the N-point grid unless "nint" is given.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant matrixInput{"Does not support matrix inputs"};
    rindle::Constant singleN{"N should be of single length"};
    rindle::Constant unknownWeight{"Unknown weight option"};
    rindle::Constant weightLength{"Weight vector should be of the same length as input sequence"};
    rindle::Constant negativeWeight{"Weights should not be negative"};
    rindle::Constant frequencyLength{"Amplitude and Frequencies of incorrect length"};
    rindle::Constant frequencyRange{"Frequencies values should be between 0 and 1"};
    rindle::Constant nanInput{"Error in input values (NaN encountered)"};
    rindle::Constant badFilter{"Error in filter computations"};
    rindle::Constant verification{"verification test failed"};
    rindle::Constant unity{"unity"};
    rindle::Constant custom{"custom"};
    rindle::Constant logerrKind{"logerr"};
    rindle::Constant envelope{"envelope"};
    rindle::Constant minimaxKind{"minimax"};
    rindle::Constant nint{"nint"};
    rindle::Constant debug{"debug"};
    rindle::Constant cubic{"cubic"};
    rindle::Constant linear{"linear"};
    rindle::Constant one{1.0};
};
rindle::ModuleConstants<Constants> constants;

constexpr double DEFAULT_EN = 1e-6;

bool holds(const Array& text, const Array& keyword)
{
    return isTrue(mlfNGetargs(1, {}, &text, &keyword, nullptr));
}

Array asColumn(const Array& x)
{
    return reshape(x, Array(x.numel()), Array(1.0));
}

bool isSingleNumber(const Array& x)
{
    return x.isNumeric() && x.numel() == 1;
}

// F is the L-point grid k/L in grid order, L = the number of points. The uniform-grid forms
// (the 2L-point inverse FFT and the L-point freqz) put their values in grid order, so only
// an ordered grid may take them.
bool isOrderedGrid(const Array& F, int L)
{
    if (F.numel() != L || L == 0)
        return false;
    for (int k = 0; k < L; ++k)
        if (F.value(k + 1) != static_cast<double>(k) / L)
            return false;
    return true;
}

// The direct sums: Q(m+1) = sum W_i cos(w_i m), d(m+1) = Re sum W_i A_i e^(j w_i m).
void directSums(const Array& A, const Array& W, const Array& F, int N, Array& Q, Array& d)
{
    const int L = F.numel();
    std::vector<std::complex<double>> E(static_cast<std::size_t>(L), 1.0), rot, AW;
    for (int i = 1; i <= L; ++i) {
        rot.push_back(std::polar(1.0, M_PI * F.value(i)));
        AW.push_back(A.complexValue(i) * W.value(i));
    }
    Q = zeros(N, 1);
    d = zeros(N, 1);
    double* q = Q.mutableRealData();
    double* dd = d.mutableRealData();
    for (int k = 0; k < N; ++k) {
        double qs = 0, ds = 0;
        for (std::size_t i = 0; i < E.size(); ++i) {
            qs += E[i].real() * W.value(static_cast<int>(i) + 1);
            ds += (E[i] * AW[i]).real();
            E[i] *= rot[i];
        }
        q[k] = qs;
        dd[k] = ds;
    }
}

// Lags 0 .. N-1 of 2P * Re(ifft(x, 2P)), continued with period 2P beyond 2P.
Array gridSums(const Array& x, int P, int N)
{
    const Array s = 2.0 * P * real(ifft(x, Array(2.0 * P)));
    Array out = zeros(N, 1);
    double* o = out.mutableRealData();
    const double* v = s.realData();
    for (int m = 0; m < N; ++m)
        o[m] = v[m % (2 * P)];
    return out;
}

// h = compute_filter(A, WEIGHTS, F, N, M, OPT, Wenergy): one weighted least-squares design.
void compute_filter(rindle::Call& call)
{
    call.line(333);
    error(nargchk(7, 7, call.nargin()));
    const Array A = asColumn(call.input(1, "A"));
    const Array W = asColumn(call.input(2, "WEIGHTS"));
    const Array F = asColumn(call.input(3, "F"));
    const int N = call.input(4, "N").toInt();
    const int M = call.input(5, "M").toInt();
    const Array& OPT = call.input(6, "OPT");
    const double Wenergy = call.input(7, "Wenergy").scalar();

    call.line(334);
    Array Q, d;
    if (isOrderedGrid(F, N)) {
        Q = gridSums(W, N, N);
        d = gridSums(times(A, W), N, N);
    } else if (isOrderedGrid(F, M)) {
        Q = gridSums(W, M, N);
        d = gridSums(times(A, W), M, N);
    } else {
        directSums(A, W, F, N, Q, d);
    }
    Q(1) = Q(1) + Wenergy;

    call.line(335);
    if (!OPT.isEmpty() && holds(OPT, *constants->debug)) {
        Array Q2, d2;
        directSums(A, W, F, N, Q2, d2);
        Q2(1) = Q2(1) + Wenergy;
        if (isTrue(sum(abs(Q - Q2)) > 1e-7) || isTrue(sum(abs(d - d2)) > 1e-7) ||
            !isTrue(mlfStable(&Q)))
            error(*constants->verification);
    }

    call.line(336);
    const Array order(static_cast<double>(N));
    call.output(1) = mlfNKestrin(1, {}, &Q, &d, &order, nullptr);
}

// The response of h at the target points: the L-point FFT form on the ordered grid, else at
// the angular frequencies pi*F; a column either way.
Array response(const Array& h, const Array& F)
{
    const int L = F.numel();
    if (isOrderedGrid(F, L)) {
        const Array count(static_cast<double>(L));
        return asColumn(mlfNFreqz(1, nullptr, nullptr, &h, &*constants->one, &count, nullptr));
    }
    const Array w = M_PI * F;
    return asColumn(mlfNFreqz(1, nullptr, nullptr, &h, &*constants->one, &w, nullptr));
}

Array design(const Array& A, const Array& W, const Array& F, int N, int M, const Array& OPT,
             const Array& ENG)
{
    const Array n(static_cast<double>(N)), m(static_cast<double>(M));
    Array h = rindle::callLocal(rindle::LocalId::firwls_compute_filter, 1,
                                {&A, &W, &F, &n, &m, &OPT, &ENG})
                  .at(0);
    // A singular or ill-posed system gives non-finite taps from any design, the first or a
    // re-weighted one: never hand them back.
    if (!isTrue(all(isfinite(h))))
        error(*constants->badFilter);
    return h;
}

Array envelopeOf(const Array& A)
{
    return abs(mlfHilbert(&A, nullptr));
}

void firwls(rindle::Call& call)
{
    call.line(1);
    const int nargin = call.nargin();
    error(nargchk(1, 6, nargin));
    const Array& Ain = call.input(1, "A");
    int M = Ain.numel();
    if (Ain.rows() > 1 && Ain.cols() > 1)
        error(*constants->matrixInput);
    const bool columnResult = Ain.rows() > Ain.cols();
    Array A = asColumn(Ain);

    call.line(2);
    auto op = [&](int k) -> const Array& { return call.input(k + 1, "OP"); };
    const Array grid = asColumn(colon(0.0, static_cast<double>(M - 1)) / static_cast<double>(M));
    Array F = grid, Nin = Array(static_cast<double>(M)), WEIGHTS = Array(), ENG(DEFAULT_EN), OPT;
    WEIGHTS = Array(ClassId::Cell, {1, 1});
    WEIGHTS.content(1) = *constants->unity;
    const bool single = nargin >= 2 && op(1).numel() == 1;
    switch (nargin) {
    case 2:
        Nin = op(1);
        if (Nin.numel() != 1)
            error(*constants->singleN);
        break;
    case 3:
        if (single) {
            Nin = op(1);
            if (isSingleNumber(op(2)))
                ENG = op(2);
            else
                WEIGHTS = op(2);
        } else {
            F = op(1);
            Nin = op(2);
        }
        break;
    case 4:
        if (single) {
            Nin = op(1);
            WEIGHTS = op(2);
            if (op(3).isChar())
                OPT = op(3);
            else
                ENG = op(3);
        } else {
            F = op(1);
            Nin = op(2);
            if (isSingleNumber(op(3)))
                ENG = op(3);
            else
                WEIGHTS = op(3);
        }
        break;
    case 5:
        if (single) {
            Nin = op(1);
            WEIGHTS = op(2);
            ENG = op(3);
            OPT = op(4);
        } else {
            F = op(1);
            Nin = op(2);
            WEIGHTS = op(3);
            if (op(4).isChar())
                OPT = op(4);
            else
                ENG = op(4);
        }
        break;
    case 6:
        F = op(1);
        Nin = op(2);
        WEIGHTS = op(3);
        ENG = op(4);
        OPT = op(5);
        break;
    default:
        break;
    }
    F = asColumn(F);
    const int N = Nin.toInt();

    call.line(3);
    Array TYPE;
    int ITER = 1;
    double MinWeights = 0.001;
    if (WEIGHTS.isCell()) {
        TYPE = WEIGHTS.content(1);
        if (WEIGHTS.numel() >= 2)
            ITER = WEIGHTS.content(2).toInt();
        if (WEIGHTS.numel() == 3)
            MinWeights = WEIGHTS.content(3).scalar();
    } else if (WEIGHTS.isChar()) {
        TYPE = WEIGHTS;
    } else {
        TYPE = *constants->custom;
        WEIGHTS = asColumn(WEIGHTS);
    }
    const bool unitWeights = holds(TYPE, *constants->unity) || holds(TYPE, *constants->logerrKind);
    const bool envelopeWeights =
        !unitWeights &&
        (holds(TYPE, *constants->envelope) || holds(TYPE, *constants->minimaxKind));
    const bool customWeights = !unitWeights && !envelopeWeights && holds(TYPE, *constants->custom);
    const bool isLogerr = holds(TYPE, *constants->logerrKind);
    const bool isMinimax = holds(TYPE, *constants->minimaxKind);
    if (unitWeights)
        WEIGHTS = ones(Array(static_cast<double>(M)), Array(1.0));
    else if (envelopeWeights)
        WEIGHTS = envelopeOf(A);
    else if (!customWeights)
        error(*constants->unknownWeight);

    call.line(4);
    // A kind "custom" named as text or in a cell brings no weight vector: refused here even
    // when its length happens to equal M.
    if (WEIGHTS.numel() != M || !WEIGHTS.isNumeric())
        error(*constants->weightLength);
    if (isTrue(any(WEIGHTS < 0.0)))
        error(*constants->negativeWeight);
    if (F.numel() != M)
        error(*constants->frequencyLength);
    if (M > 0 && (isTrue(min(F) < 0.0) || isTrue(max(F) > 1.0)))
        error(*constants->frequencyRange);

    call.line(5);
    if ((OPT.isEmpty() || !holds(OPT, *constants->nint)) && N > M) {
        Array Fnew = asColumn(colon(0.0, static_cast<double>(N - 1)) / static_cast<double>(N));
        const Array Fmin = min(F);
        if (isTrue(Fmin > 0.0))
            Fnew = vertcat({Fmin, Fnew(Fnew > Fmin)});
        const Array magnitude = interp1(F, abs(A), Fnew, *constants->cubic);
        const Array phase = interp1(F, unwrap(angle(A)), Fnew, *constants->cubic);
        A = times(magnitude, exp(complex(zeros(size(phase)), phase)));
        const Array nans = find(isnan(A));
        if (!nans.isEmpty() && nans.value(1) > 1) {
            const Array last = A(nans.toInt() - 1);
            A(isnan(A)) = last;
        }
        if (unitWeights)
            WEIGHTS = ones(Array(static_cast<double>(Fnew.numel())), Array(1.0));
        else if (envelopeWeights)
            WEIGHTS = envelopeOf(A);
        else {
            WEIGHTS = interp1(F, WEIGHTS, Fnew, *constants->linear);
            if (isTrue(any(WEIGHTS < 0.0)))
                WEIGHTS(WEIGHTS < 0.0) = 0.0;
        }
        F = Fnew;
    }

    call.line(7);
    if (isTrue(any(isnan(A))) || isTrue(any(isnan(F))) || isTrue(any(isnan(WEIGHTS))))
        error(*constants->nanInput);

    call.line(8);
    Array h = design(A, WEIGHTS, F, N, M, OPT, ENG);

    call.line(10);
    const int points = F.numel();
    Array Wsaved, ERR = zeros(points, std::max(ITER, 1));
    if (isLogerr) {
        Wsaved = zeros(points, std::max(ITER, 1));
        Wsaved(all, 1) = WEIGHTS;
    }
    for (int k = 2; k <= ITER; ++k) {
        const Array H = response(h, F);
        if (isMinimax || isLogerr) {
            const std::vector<Array> rule =
                feval(isMinimax ? "minimax" : "logerr", 2, {A, H, WEIGHTS});
            WEIGHTS = asColumn(rule.at(0));
            ERR(all, k - 1) = asColumn(rule.at(1));
            if (!isMinimax)
                Wsaved(all, k) = WEIGHTS;
        }
        if (isTrue(any(WEIGHTS < MinWeights)))
            WEIGHTS(WEIGHTS < MinWeights) = MinWeights;
        h = design(A, WEIGHTS, F, N, M, OPT, ENG);
    }

    call.line(11);
    int i = std::max(ITER, 1);
    if (isLogerr) {
        const Array H = response(h, F);
        ERR(all, i) = power(log10(abs(A)) - log10(abs(H)), 2.0);
        const Array totals = sum(ERR, 1);
        double best = totals.value(1);
        i = 1;
        for (int k = 2; k <= totals.numel(); ++k)
            if (totals.value(k) < best) {
                best = totals.value(k);
                i = k;
            }
        if (i != std::max(ITER, 1))
            h = design(A, Wsaved(all, i), F, N, M, OPT, ENG);
    }

    call.line(12);
    call.output(1) = columnResult ? asColumn(h) : asColumn(h).transpose();
    call.output(2) = Array(static_cast<double>(i));
}

} // namespace

RINDLE_BODY(firwls, firwls, &constants);
RINDLE_LOCAL_BODY(firwls, compute_filter, compute_filter);
