// firwls and its weight rules logerr and minimax: against a dense least-squares solution, the
// three ways of forming the normal equations, the calling forms, the weight kinds and every
// error text.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <numrt/Linalg.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

using namespace numrt;

Array text(const char* s)
{
    return Array(s);
}

// Builds a 1-by-n cell, the form in which firwls takes a weight kind together with its settings,
// such as {"logerr", 4}. The contents count from 1, hence the shift from the vector's index.
Array cellOf(const std::vector<Array>& items)
{
    Array c(ClassId::Cell, {1, static_cast<int>(items.size())});
    for (std::size_t k = 0; k < items.size(); ++k)
        c.content(static_cast<int>(k) + 1) = items[k];
    return c;
}

// A smooth complex target at the frequencies F: a resonance-like magnitude and a delay.
Array target(const Array& F, double delay)
{
    Array A = zeros(F.numel(), 1);
    for (int i = 1; i <= F.numel(); ++i) {
        const double f = F.value(i);
        // For f in [0, 1] this stays above 0.5, so the target is nowhere zero and its logarithm
        // and phase are defined at every point.
        const double mag = 1.0 + 0.5 * std::cos(3.0 * M_PI * f) + 0.3 * f;
        // Frequency 1 is pi radians per sample, so the delay is in samples: a delay of 20 turns
        // the phase by -20 pi over the whole range.
        A(i) = Array(std::polar(mag, -M_PI * f * delay));
    }
    return A;
}

// The points are (k + offset) / L for k = 0 .. L-1, so with an offset below 1 the grid never
// reaches 1.0. L = 4 gives 0, 0.25, 0.5, 0.75. A zero offset is the default grid of firwls;
// another offset gives frequencies that differ from it.
Array uniformGrid(int L, double offset = 0.0)
{
    Array F = zeros(L, 1);
    for (int k = 0; k < L; ++k)
        F(k + 1) = (k + offset) / L;
    return F;
}

// The dense weighted, regularised least-squares solution: the stacked real system
// [sqrt(W) Re E; sqrt(W) Im E; sqrt(eng) I] h = [sqrt(W) Re A; sqrt(W) Im A; 0] by QR.
Array denseSolution(const Array& A, const Array& F, const Array& W, int N, double eng)
{
    const int L = F.numel();
    // Two real rows per frequency, because the taps are real while the target is complex, and N
    // more rows for the regularisation. The right side of those last N rows stays zero, which
    // pulls the taps towards zero.
    Array S = zeros(2 * L + N, N), rhs = zeros(2 * L + N, 1);
    for (int i = 1; i <= L; ++i) {
        // The solver minimises squared residuals, so a weight enters as its square root; W must
        // not be negative here.
        const double s = std::sqrt(W.value(i));
        for (int n = 0; n < N; ++n) {
            const std::complex<double> e = std::polar(1.0, -M_PI * F.value(i) * n);
            S(i, n + 1) = s * e.real();
            S(L + i, n + 1) = s * e.imag();
        }
        rhs(i) = s * A.complexValue(i).real();
        rhs(L + i) = s * A.complexValue(i).imag();
    }
    // These rows add eng times the squared taps to the error and keep the columns independent for
    // any eng above 0. One point at frequency 0 with target 2, weight 1 and one tap gives h = 2 /
    // (1 + eng).
    for (int n = 1; n <= N; ++n)
        S(2 * L + n, n) = std::sqrt(eng);
    return mldivide(S, rhs);
}

// The Euclidean norm of the difference over that of the expected values. All-zero expected values
// give 0/0, a NaN, which fails a less-than check instead of passing it.
double relativeError(const Array& actual, const Array& expected)
{
    double num = 0, den = 0;
    for (int k = 1; k <= expected.numel(); ++k) {
        num += std::pow(actual.value(k) - expected.value(k), 2);
        den += std::pow(expected.value(k), 2);
    }
    return std::sqrt(num / den);
}

// Calls mlfFirwls with one to six inputs; those left out go in as null pointers, which is how the
// short calling forms are reached. The vector is held by value, so the pointers into it stay valid
// until the call returns. The optional i receives the second result.
Array firwls(std::vector<Array> inputs, Array* i = nullptr)
{
    std::vector<const Array*> p(6, nullptr);
    for (std::size_t k = 1; k < inputs.size(); ++k)
        p[k - 1] = &inputs[k];
    return mlfFirwls(i, &inputs[0], p[0], p[1], p[2], p[3], p[4]);
}

Array column(const Array& x)
{
    return reshape(x, Array(x.numel()), Array(1.0));
}

using Firwls = StartedLibrary;

TEST_F(Firwls, EqualsDenseLeastSquaresOnAndOffTheGrid)
{
    for (const int N : {8, 63, 256}) {
        for (const bool onGrid : {true, false}) {
            SCOPED_TRACE(testing::Message() << "N " << N << (onGrid ? " grid" : " off grid"));
            // On the grid there are as many points as taps. Off it there are 37 more, shifted by
            // 0.37 of a step, so that the frequencies are not multiples of 1/L.
            const int L = onGrid ? N : N + 37;
            const Array F = onGrid ? uniformGrid(L) : uniformGrid(L, 0.37);
            const Array A = target(F, N / 3.0);
            Array W = zeros(L, 1);
            // Between 0.2 and 1.2: uneven enough to shape the solution, and positive so that the
            // dense system can take the square root.
            for (int k = 1; k <= L; ++k)
                W(k) = 0.2 + std::pow(std::sin(0.05 * k), 2);
            const Array n(static_cast<double>(N)), eng(1e-3);
            const Array h = firwls({A, F, n, W, eng});
            EXPECT_LT(relativeError(h, denseSolution(A, F, W, N, 1e-3)), 1e-9);
            // Without the fifth input the design must equal the dense solution at 1e-6, which pins
            // the default regularisation.
            const Array hDefault = firwls({A, F, n, W});
            EXPECT_LT(relativeError(hDefault, denseSolution(A, F, W, N, 1e-6)), 1e-9);
        }
    }
}

TEST_F(Firwls, DesignedResponseApproachesTheTarget)
{
    const Array F = uniformGrid(128);
    const Array A = target(F, 20.0);
    // The same frequencies in radians per sample, so that H and A can be compared point by point.
    const Array w = M_PI * F;
    const Array one(1.0);
    // Starts far above any real error so that the first design passes; after that each longer
    // filter must have a smaller worst error than the one before. The target is delayed by 20
    // samples, which 16 taps cannot reach.
    double previous = 1e9;
    for (const double taps : {16.0, 48.0, 128.0}) {
        const Array h = firwls({A, Array(taps)});
        const Array H = column(mlfNFreqz(1, nullptr, nullptr, &h, &one, &w, nullptr));
        const double err = max(abs(H - A)).scalar();
        EXPECT_LT(err, previous);
        previous = err;
    }
    EXPECT_LT(previous, 2e-3);
}

// Permuting the points leaves the problem the same but forces the direct sums; the grid forms
// (2N and 2M points, the latter continued periodically for N > M) must give the same taps.
TEST_F(Firwls, TheThreeWaysOfFormingTheSystemAgree)
{
    // The third case has more taps than points. Such a target is otherwise interpolated onto a
    // finer grid first, so "nint" goes with it to keep both calls on the 48 given points.
    const struct
    {
        int M, N;
        const char* opt;
    } cases[] = {{64, 64, ""}, {64, 40, ""}, {48, 60, "nint"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "M " << c.M << " N " << c.N);
        const Array F = uniformGrid(c.M);
        const Array A = target(F, 10.0);
        Array W = zeros(c.M, 1);
        for (int k = 1; k <= c.M; ++k)
            W(k) = 1.0 + 0.5 * std::cos(0.3 * k);
        Array order = zeros(c.M, 1);
        // A permutation of 1 .. M, since 7 has no common factor with 64 or 48: for M = 64, k = 1,
        // 2, 9, 10 give 8, 15, 64, 7. An M divisible by 7 would repeat some points and drop
        // others.
        for (int k = 1; k <= c.M; ++k)
            order(k) = (k * 7) % c.M + 1;
        // Target, frequencies and weights must move together, or the permuted call would pose
        // another problem.
        const Array Fp = F(order), Ap = A(order), Wp = W(order);
        const Array n(static_cast<double>(c.N)), eng(1e-6), opt(c.opt);
        const Array grid = firwls({A, F, n, W, eng, opt});
        const Array direct = firwls({Ap, Fp, n, Wp, eng, opt});
        EXPECT_TRUE(sameArray(grid, direct, 1e-10));
        // The debug cross-test of the fast forms against the direct sums passes.
        const Array debugOpt(std::string(c.opt) + ";debug");
        // Compared with zero tolerance: the debug option may check the result but must not change
        // a single tap.
        EXPECT_TRUE(sameArray(firwls({A, F, n, W, eng, debugOpt}), grid, 0.0));
    }
}

TEST_F(Firwls, ComputeFilterLocalMatchesTheDesign)
{
    const Array F = uniformGrid(32), A = target(F, 5.0), W = ones(Array(32.0), Array(1.0));
    const Array n(16.0), m(32.0), opt, eng(1e-6);
    // The local function takes the weights before the frequencies, and the number of points after
    // the number of taps. Nothing is defaulted at this level, so unit weights and 1e-6 are given
    // in full to match the four-input call.
    const Array h = rindle::callLocal(rindle::LocalId::firwls_compute_filter, 1,
                                      {&A, &W, &F, &n, &m, &opt, &eng})
                        .at(0);
    EXPECT_TRUE(sameArray(h, firwls({A, F, n, W}), 1e-13));
}

// Each short form against the full six-input call it stands for.
struct FormCase
{
    std::string name;
    std::vector<Array> shortForm;
    std::vector<Array> fullForm;
};

// The parameter is an index into formCases() and not the case itself, so the arrays are built
// inside the running test and not while the tests are being registered.
class FirwlsForms : public StartedLibrary, public testing::WithParamInterface<int>
{
};

std::vector<FormCase> formCases()
{
    // The short forms with F use the grid shifted by a quarter step. Were F ignored or mistaken
    // for another input, the design would fall back on the default grid and differ from the full
    // form.
    const Array F = uniformGrid(24), A = target(F, 4.0), Fx = uniformGrid(24, 0.25);
    // Weights from 1/24 to 1, as many as the target has points, whereas N and ENG are single
    // numbers. The forms sharing a count of inputs, such as A,N,ENG and A,N,W and A,F,N, differ in
    // these sizes.
    const Array W = column(colon(1.0, 24.0)) / 24.0;
    const Array unity = cellOf({text("unity")}), n(12.0), eng(1e-2), none, en0(1e-6);
    const Array opt = text("nint");
    return {
        {"A", {A}, {A, F, Array(24.0), unity, en0, none}},
        {"A,N", {A, n}, {A, F, n, unity, en0, none}},
        {"A,N,ENG", {A, n, eng}, {A, F, n, unity, eng, none}},
        {"A,N,W", {A, n, W}, {A, F, n, W, en0, none}},
        {"A,F,N", {A, Fx, n}, {A, Fx, n, unity, en0, none}},
        {"A,N,W,OPT", {A, n, W, opt}, {A, F, n, W, en0, opt}},
        {"A,N,W,ENG", {A, n, W, eng}, {A, F, n, W, eng, none}},
        {"A,F,N,ENG", {A, Fx, n, eng}, {A, Fx, n, unity, eng, none}},
        {"A,F,N,W", {A, Fx, n, W}, {A, Fx, n, W, en0, none}},
        {"A,N,W,ENG,OPT", {A, n, W, eng, opt}, {A, F, n, W, eng, opt}},
        {"A,F,N,W,OPT", {A, Fx, n, W, opt}, {A, Fx, n, W, en0, opt}},
        {"A,F,N,W,ENG", {A, Fx, n, W, eng}, {A, Fx, n, W, eng, none}},
    };
}

TEST_P(FirwlsForms, ShortFormEqualsFullForm)
{
    const FormCase c = formCases()[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(c.name);
    Array i1, i2;
    // Exact equality, since both calls should arrive at the same inputs before anything is
    // computed. None of the forms asks for repeated designs, so the count that comes back is 1.
    EXPECT_TRUE(sameArray(firwls(c.shortForm, &i1), firwls(c.fullForm, &i2), 0.0));
    EXPECT_EQ(i1.scalar(), 1.0);
}

// The range gives 0 to 11 and must match the number of rows in formCases(): a row added without
// raising it is not run, and a row removed without lowering it is read past the end.
INSTANTIATE_TEST_SUITE_P(Table, FirwlsForms, testing::Range(0, 12));

TEST_F(Firwls, ResultShapeFollowsTheTarget)
{
    const Array A = target(uniformGrid(10), 2.0);
    EXPECT_EQ(firwls({A}).cols(), 1);
    EXPECT_EQ(firwls({A.transpose()}).rows(), 1);
    const Array h = firwls({Array(2.0)});
    EXPECT_EQ(h.rows(), 1);
    // One point at frequency 0 with unit weight and one tap: h (1 + 1e-6) = 2, so the default
    // regularisation shows in the result as about 1.999998.
    EXPECT_NEAR(h.scalar(), 2.0 / (1.0 + 1e-6), 1e-15);
}

TEST_F(Firwls, WeightKinds)
{
    const Array F = uniformGrid(40), A = target(F, 6.0), n(20.0);
    Array i;
    // Unity named in capitals, and three designs with the same weights.
    const Array h1 = firwls({A, n}, &i);
    EXPECT_TRUE(sameArray(firwls({A, n, cellOf({text("UNITY")})}), h1, 0.0));
    // The number in the cell is how many designs to run. With constant weights the third design
    // equals the first, so i is what shows that the passes took place.
    EXPECT_TRUE(sameArray(firwls({A, n, cellOf({text("unity"), Array(3.0)})}, &i), h1, 0.0));
    EXPECT_EQ(i.scalar(), 3.0);
    EXPECT_TRUE(sameArray(firwls({A, n, text("unity")}), h1, 0.0));
    // {"logerr"} alone: one design with unit weights.
    EXPECT_TRUE(sameArray(firwls({A, n, cellOf({text("logerr")})}, &i), h1, 0.0));
    EXPECT_EQ(i.scalar(), 1.0);
    // The envelope: the magnitude of the analytic signal of the target.
    const Array env = abs(mlfHilbert(&A, nullptr));
    EXPECT_TRUE(sameArray(firwls({A, n, text("envelope")}), firwls({A, n, env}), 0.0));
    // {"envelope", 2}: the second design with the envelope floored at 0.001.
    Array envFloored = env;
    envFloored(env < 0.001) = 0.001;
    // The first of the two designs takes the envelope as it is and the floor comes in before the
    // second, so the result must equal a single design from the floored envelope.
    EXPECT_TRUE(sameArray(firwls({A, n, cellOf({text("envelope"), Array(2.0)})}, &i),
                          firwls({A, n, envFloored}), 0.0));
    EXPECT_EQ(i.scalar(), 2.0);
}

// The passes written out with the public functions: designs from custom weights, responses by
// freqz, the rule's weights floored before the next design.
TEST_F(Firwls, ReweightingPassesAndTheRedesignFromSavedWeights)
{
    // A deep shelf at the top: the log-error passes overshoot, and the second design wins.
    const Array F = uniformGrid(20), n(8.0), one(1.0);
    Array A = target(F, 0.0);
    // Points 14 to 20 drop by 40 dB. With no delay and 8 taps the filter cannot follow such a step
    // closely, which keeps the log error large there.
    A(span(14, 20)) = times(A(span(14, 20)), Array(0.01));
    const Array L(20.0);
    for (const char* kind : {"logerr", "minimax"}) {
        SCOPED_TRACE(kind);
        const bool isLog = std::string(kind) == "logerr";
        // The floor that each kind works with: for logerr it is left to the default, for minimax
        // it is passed as the third element of the cell below.
        const double floor = isLog ? 0.001 : 0.01;
        Array W = isLog ? ones(L, one) : abs(mlfHilbert(&A, nullptr));
        // Entry k of saved holds the weights of design k + 1 before flooring, and errors[k] the
        // error of that same design, so one index serves both when the best is looked up.
        std::vector<Array> saved{W}, designs;
        std::vector<double> errors;
        Array h = firwls({A, n, W});
        designs.push_back(h);
        for (int k = 2; k <= 4; ++k) {
            // Taken at 20 points from 0 up to 19/20, the frequencies of F, so H lines up with A
            // for the weight rule.
            const Array H = column(mlfNFreqz(1, nullptr, nullptr, &h, &one, &L, nullptr));
            Array err;
            W = isLog ? mlfLogerr(&err, &A, &H, &W) : mlfMinimax(&err, &A, &H, &W);
            errors.push_back(sum(err).scalar());
            // Saved before the floor is applied, because the redesign of an earlier winner uses
            // the weights as the rule gave them. The next design and the next call of the rule see
            // the floored ones.
            saved.push_back(W);
            W(W < floor) = floor;
            h = firwls({A, n, W});
            designs.push_back(h);
        }
        const Array spec = isLog ? cellOf({text(kind), Array(4.0)})
                                 : cellOf({text(kind), Array(4.0), Array(0.01)});
        Array i;
        const Array got = firwls({A, n, spec}, &i);
        // For minimax the last design is the one handed back; choosing the best of the passes
        // applies to logerr.
        if (!isLog) {
            EXPECT_TRUE(sameArray(got, designs.back(), 1e-12));
            EXPECT_EQ(i.scalar(), 4.0);
            continue;
        }
        // The loop measures a design only when it prepares the next, so after it the fourth has no
        // error yet. It is computed here in the same measure, the summed squared difference of the
        // log10 magnitudes.
        const Array H = column(mlfNFreqz(1, nullptr, nullptr, &h, &one, &L, nullptr));
        errors.push_back(sum(power(log10(abs(A)) - log10(abs(H)), 2.0)).scalar());
        std::size_t best = 0;
        // The strict comparison keeps the earliest design on a tie.
        for (std::size_t k = 1; k < errors.size(); ++k)
            if (errors[k] < errors[best])
                best = k;
        EXPECT_EQ(i.scalar(), static_cast<double>(best + 1));
        // Guards the test itself: if the last design won, no redesign from saved weights would
        // take place and the comparison below would miss that path.
        EXPECT_NE(best + 1, 4u) << "the target must make an earlier design win";
        const Array expected = best + 1 == 4 ? designs.back() : firwls({A, n, saved[best]});
        EXPECT_TRUE(sameArray(got, expected, 1e-12));
    }
}

TEST_F(Firwls, InterpolatesOntoTheFinerGrid)
{
    const Array F = uniformGrid(16), A = target(F, 3.0), n(32.0);
    // On the 32-point grid the design fits the cubic-interpolated target.
    const Array F32 = uniformGrid(32);
    // Magnitude and phase are interpolated apart and then joined. The phase is unwrapped first,
    // since a jump of 2 pi between neighbours would otherwise be filled with false values in
    // between.
    const Array mag = interp1(F, abs(A), F32, Array("cubic"));
    const Array ph = interp1(F, unwrap(angle(A)), F32, Array("cubic"));
    Array A32 = times(mag, exp(complex(zeros(size(ph)), ph)));
    // Beyond the last given frequency the target keeps its last valid value.
    const Array nanRows = find(isnan(A32));
    ASSERT_FALSE(nanRows.isEmpty());
    // The 16 points end at 15/16 = 30/32 and the finer grid at 31/32, so row 32 alone is NaN and
    // takes the value of row 31.
    A32(isnan(A32)) = A32(nanRows.toInt() - 1);
    EXPECT_TRUE(sameArray(firwls({A, n}), firwls({A32, n}), 1e-12));
    // Custom weights are NaN above the last given frequency: refused.
    EXPECT_EQ(messageOf([&] {
                  firwls({A, n, ones(Array(16.0), Array(1.0))});
              }),
              "Error in input values (NaN encountered)");
    // A first frequency above 0 starts the new grid.
    const Array Fs = uniformGrid(16, 0.5);
    // Here the given points run from 0.5/16 to 15.5/16. The check is that the design completes
    // with the 32 taps asked for.
    EXPECT_EQ(firwls({target(Fs, 3.0), Fs, n}).numel(), 32);
}

TEST_F(Firwls, EnvelopeWeightsAreTheEnvelopeOfTheTargetOnTheFinerGrid)
{
    // A target whose envelope is not flat, on 16 points, designed with 32 taps.
    const Array F = uniformGrid(16), n(32.0);
    Array A = target(F, 3.0);
    // The factor lies between 0.2 and 1.8, so the magnitude varies strongly without reaching zero
    // or changing sign.
    for (int i = 1; i <= 16; ++i)
        A(i) = times(A(i), Array(1.0 + 0.8 * std::cos(0.7 * i)));
    const Array F32 = uniformGrid(32);
    const Array mag = interp1(F, abs(A), F32, Array("cubic"));
    const Array ph = interp1(F, unwrap(angle(A)), F32, Array("cubic"));
    Array A32 = times(mag, exp(complex(zeros(size(ph)), ph)));
    const Array nanRows = find(isnan(A32));
    ASSERT_FALSE(nanRows.isEmpty());
    A32(isnan(A32)) = A32(nanRows.toInt() - 1);
    // The envelope is taken after the interpolation and after the last row is filled. An envelope
    // of the 16 points interpolated afterwards would be a different set of weights.
    const Array env32 = abs(mlfHilbert(&A32, nullptr));
    const Array got = firwls({A, n, text("envelope")});
    EXPECT_TRUE(sameArray(got, firwls({A32, n, text("envelope")}), 1e-12));
    EXPECT_TRUE(sameArray(got, firwls({A32, n, env32}), 1e-12));
    // The weights matter: unit weights give another design.
    EXPECT_FALSE(sameArray(got, firwls({A32, n}), 1e-6));
}

TEST_F(Firwls, WeightRules)
{
    // logerr: LOGERR per point, weights LOGERR/LINERR scaled to 1, a zero counted as eps.
    const Array DES = column(row({1.0, 10.0, 0.0}));
    const Array REF = column(row({2.0, 10.0, 1.0}));
    Array LOGERR;
    const Array rowShape = ones(Array(1.0), Array(3.0));
    const Array Wl = mlfLogerr(&LOGERR, &DES, &REF, &rowShape);
    const double l1 = std::pow(std::log10(2.0), 2),
                 l3 = std::pow(std::log10(2.220446049250313e-16), 2);
    EXPECT_TRUE(sameArray(LOGERR, column(row({l1, 0.0, l3})), 1e-14));
    // The shape of the weights follows the third input, a row here and a column in the call
    // further down, while LOGERR stays a column in step with the target.
    EXPECT_EQ(Wl.rows(), 1);
    // At the exact match both errors are 0 and the ratio is 0/0. The NaN must not spoil the
    // scaling: the largest of the other ratios, at point 3, still becomes 1.
    EXPECT_TRUE(std::isnan(Wl.value(2)));
    EXPECT_NEAR(Wl.value(3), 1.0, 1e-15);
    EXPECT_NEAR(Wl.value(1), (l1 / 1.0) / (l3 / std::pow(1.0 - 2.220446049250313e-16, 2)), 1e-12);
    const Array Wc = mlfLogerr(nullptr, &DES, &REF, &DES);
    EXPECT_EQ(Wc.cols(), 1);

    // minimax: the envelope through the peaks, over its harmonic mean, to the power 1.5.
    const Array ones5 = ones(Array(5.0), Array(1.0));
    const Array zero5 = zeros(5, 1);
    const struct
    {
        const char* name;
        std::vector<double> e, envelope;
    } cases[] = {
        {"monotone", {1, 2, 4, 5, 9}, {1, 3, 5, 7, 9}},
        {"one peak", {1, 0.5, 5, 2, 3}, {1, 3, 5, 4, 3}},
        {"flat top", {1, 4, 4, 2, 3}, {1, 1.5, 2, 2.5, 3}},
        {"constant", {2, 2, 2, 2, 2}, {2, 2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Array e = zeros(5, 1);
        for (int k = 1; k <= 5; ++k)
            e(k) = c.e[static_cast<std::size_t>(k - 1)];
        Array ERR;
        const Array W = mlfMinimax(&ERR, &e, &zero5, &ones5);
        double m = 0;
        // The mean of the reciprocals, so multiplying by m divides by the harmonic mean.
        for (double v : c.envelope)
            m += 1.0 / v / 5.0;
        std::vector<double> beta;
        double top = 0;
        for (double v : c.envelope) {
            beta.push_back(std::pow(m * v, 1.5));
            top = std::max(top, beta.back());
        }
        for (int k = 1; k <= 5; ++k) {
            // Dividing by the largest value cancels m, which leaves (v / largest v) to the power
            // 1.5. For "monotone" the first weight is (1/9)^1.5 = 1/27.
            EXPECT_NEAR(W.value(k), beta[static_cast<std::size_t>(k - 1)] / top, 1e-14);
            // The reference is zero, so the error reported at a point is the square of its own
            // value, not of the envelope.
            EXPECT_EQ(ERR.value(k),
                      c.e[static_cast<std::size_t>(k - 1)] * c.e[static_cast<std::size_t>(k - 1)]);
        }
        EXPECT_EQ(max(W).scalar(), 1.0);
    }
}

TEST_F(Firwls, ErrorTexts)
{
    const Array F = uniformGrid(8), A = target(F, 1.0), n(8.0);
    const Array matrix = ones(Array(3.0), Array(3.0));
    const Array neg = column(row({1, 1, 1, -0.001, 1, 1, 1, 1}));
    const Array zeroW = column(row({1, 1, 1, 0, 1, 1, 1, 1}));
    // The last value lies just past the limit, while Fone ends exactly on it and must be accepted.
    const Array Fbad = column(row({0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1.0001}));
    const Array Fone = column(row({0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1.0}));
    Array Anan = A;
    Anan(3) = std::nan("");
    const struct
    {
        const char* name;
        std::vector<Array> inputs;
        std::string message;
    } cases[] = {
        {"matrix", {matrix}, "Does not support matrix inputs"},
        {"N length", {A, column(row({1, 2}))}, "N should be of single length"},
        {"kind", {A, n, text("flat")}, "Unknown weight option"},
        {"weights",
         {A, n, ones(Array(5.0), Array(1.0))},
         "Weight vector should be of the same length as input sequence"},
        {"custom by name",
         {A, n, text("custom")},
         "Weight vector should be of the same length as input sequence"},
        {"custom cell",
         {A, n, cellOf({text("custom"), Array(1.0)})},
         "Weight vector should be of the same length as input sequence"},
        {"negative weight", {A, n, neg}, "Weights should not be negative"},
        {"F length", {A, uniformGrid(7), n}, "Amplitude and Frequencies of incorrect length"},
        {"F range", {A, Fbad, n}, "Frequencies values should be between 0 and 1"},
        {"NaN target", {Anan, n}, "Error in input values (NaN encountered)"},
        {"singular", {A, n, zeros(8, 1), Array(0.0)}, "Error in filter computations"},
        {"kind not text", {A, n, cellOf({Array(1.0)})}, "ARGUMENTS and TESTARG must be strings"},
        {"zero weight", {A, n, zeroW}, ""},
        {"F with 1.0", {A, Fone, n}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf([&] { firwls(c.inputs); }), c.message);
    }
    EXPECT_EQ(messageOf([] {
                  mlfFirwls(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
              }).empty(),
              false);
    // Each row asks for one result or one input more than the function declares, with the declared
    // number in the expected text.
    checkCounts({
        {"firwls", mlxFirwls, 3, 1, countMessage("firwls", "outputs", 2)},
        {"firwls", mlxFirwls, 1, 7, countMessage("firwls", "inputs", 6)},
        {"logerr", mlxLogerr, 3, 3, countMessage("logerr", "outputs", 2)},
        {"logerr", mlxLogerr, 1, 4, countMessage("logerr", "inputs", 3)},
        {"minimax", mlxMinimax, 3, 3, countMessage("minimax", "outputs", 2)},
        {"minimax", mlxMinimax, 1, 4, countMessage("minimax", "inputs", 3)},
    });
    EXPECT_FALSE(messageOf([] { callMlx(mlxLogerr, 1, {Array(1.0), Array(1.0)}); }).empty());
    EXPECT_FALSE(messageOf([] { callMlx(mlxMinimax, 1, {Array(1.0), Array(1.0)}); }).empty());
    // The local function's own count messages.
    const std::string local = "Run-time Error: File: firwls/compute_filter Line: 333 Column: 1 "
                              "The function \"firwls/compute_filter\" was called with more than "
                              "the declared number of ";
    // One more than the seven inputs the local function declares. The pointers taken below refer
    // to these elements, so the vector must not be resized afterwards.
    std::vector<Array> eight(8, Array(1.0));
    std::vector<const Array*> prhs;
    for (const Array& a : eight)
        prhs.push_back(&a);
    Results out(2);
    EXPECT_EQ(messageOf([&] {
                  rindle::detail::callLocalMlx(rindle::LocalId::firwls_compute_filter, 1,
                                               out.data(), 8, prhs.data());
              }),
              local + "inputs (7).");
    // Now seven inputs, which is allowed, and two results, so that the complaint can come from the
    // result count alone.
    EXPECT_EQ(messageOf([&] {
                  rindle::detail::callLocalMlx(rindle::LocalId::firwls_compute_filter, 2,
                                               out.data(), 7, prhs.data());
              }),
              local + "outputs (1).");
}

} // namespace
