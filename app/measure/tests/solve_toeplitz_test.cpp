// The fast solve and the Levinson recursion against a dense LAPACK solve of the same symmetric
// positive-definite Toeplitz systems, the fast solve of circular autocorrelations against
// Levinson, progress and cancel of both, and the systems they refuse.
#include "measure/SolveToeplitz.h"

#include <gtest/gtest.h>

#include <numrt/Numrt.h>

#include <atomic>
#include <cmath>
#include <random>
#include <vector>

namespace {

// The biased autocorrelation of a random sequence (positive definite), and a random b.
void RandomSystem(int n, unsigned seed, std::vector<double>* r, std::vector<double>* b)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    // With 2n samples the last lag, n - 1, still sums n + 1 products. For n = 2 there are four
    // samples: r[0] sums four squares and r[1] three products.
    std::vector<double> s(static_cast<std::size_t>(2 * n));
    for (double& v : s)
        v = normal(random);
    r->assign(static_cast<std::size_t>(n), 0.0);
    // The sums are not divided by their number of terms. Dividing lag k by its own count would
    // give the unbiased estimate, which can lose positive definiteness, and the tests need systems
    // that both solvers must accept.
    for (int k = 0; k < n; ++k)
        for (std::size_t i = 0; i + static_cast<std::size_t>(k) < s.size(); ++i)
            (*r)[static_cast<std::size_t>(k)] += s[i] * s[i + static_cast<std::size_t>(k)];
    b->resize(static_cast<std::size_t>(n));
    for (double& v : *b)
        v = normal(random);
}

// Writes out the whole n by n matrix and leaves the solve to mldivide, so the reference shares no
// step with the recursions under test. The cost grows with the cube of n, which keeps the sizes
// small.
std::vector<double> DenseSolve(const std::vector<double>& r, const std::vector<double>& b)
{
    const int n = static_cast<int>(r.size());
    numrt::Array T =
        numrt::zeros(numrt::Array(static_cast<double>(n)), numrt::Array(static_cast<double>(n)));
    double* t = T.mutableRealData();
    // Entry (i, j) depends on the distance from the diagonal alone, so r[|i - j|] fills both
    // triangles. The index j * n + i goes down the columns; as the matrix is symmetric, a row
    // order would give the same values.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            t[static_cast<std::size_t>(j) * n + i] = r[static_cast<std::size_t>(std::abs(i - j))];
    const numrt::Array x = numrt::mldivide(T, numrt::column(b));
    return std::vector<double>(x.realData(), x.realData() + n);
}

using Solver = bool (*)(double*, const double*, const double*, int, MathProgress*);

// SolveToeplitz also takes a period, which the circular tests below pass. A default argument is
// not part of a function's type, so this wrapper leaves the period out and gives the call the
// signature that Solver needs.
bool Fast(double* x, const double* r, const double* b, int n, MathProgress* progress)
{
    return SolveToeplitz(x, r, b, n, progress);
}

struct NamedSolver
{
    const char* name;
    Solver solve;
};
const NamedSolver kSolvers[] = {{"fast", Fast}, {"Levinson", SolveToeplitzLevinson}};

// The Euclidean norm of the difference over that of the reference. The reference must not be all
// zeros, which would divide by zero, and x must hold at least as many values as the reference.
double RelativeError(const std::vector<double>& x, const std::vector<double>& want)
{
    double error = 0, norm = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        error += std::pow(x[i] - want[i], 2);
        norm += std::pow(want[i], 2);
    }
    return std::sqrt(error / norm);
}

// Counts how often a solver asks and says yes from the question numbered cancelAt on. The count
// goes up before the comparison, so cancelAt = 1 cancels at the first question; the default of 1
// << 30 lies far beyond what these tests ask.
class Cancel final : public CMathProgressWrap
{
public:
    int IsCancelled() override { return ++asked >= cancelAt; }
    int asked = 0;
    int cancelAt = 1 << 30;
};

TEST(SolveToeplitzTest, MatchesADenseSolveOfRandomSystems)
{
    for (const NamedSolver& solver : kSolvers) {
        SCOPED_TRACE(solver.name);
        // Sizes 1 and 2 cover the start of a recursion, where there is no or just one earlier step
        // to build on.
        for (const int n : {1, 2, 50, 500}) {
            for (const unsigned seed : {1u, 2u, 3u}) {
                SCOPED_TRACE(n);
                SCOPED_TRACE(seed);
                std::vector<double> r, b;
                RandomSystem(n, seed, &r, &b);
                // The 99 stands out in the error if a solver leaves an entry unwritten.
                std::vector<double> x(static_cast<std::size_t>(n), 99.0);
                ASSERT_TRUE(solver.solve(x.data(), r.data(), b.data(), n, nullptr));
                EXPECT_LT(RelativeError(x, DenseSolve(r, b)), 1e-9);
            }
        }
    }
}

TEST(SolveToeplitzTest, ReportsProgressFromBaseToBaseAndSpan)
{
    std::vector<double> r, b;
    RandomSystem(500, 7, &r, &b);
    std::vector<double> x(500);
    // Starts below any value of the 25 to 100 range, so the final 100 must come from the solver.
    std::atomic<int> progress{-1};
    Cancel never;
    // The solver's own 0 to 100 percent is mapped onto 25 + 75 * share, as for a step that follows
    // others in a longer job; the end is therefore 100.
    MathProgress record{25, 75, &progress, &never};
    ASSERT_TRUE(SolveToeplitzLevinson(x.data(), r.data(), b.data(), 500, &record));
    EXPECT_EQ(progress.load(), 100);
    // Asked only when the progress moved by more than 2: at most 75 / 3 + 1 times.
    EXPECT_LE(never.asked, 26);
    // The lower bound catches a recursion that reports just at its start and its end.
    EXPECT_GE(never.asked, 20);
}

TEST(SolveToeplitzTest, ACancelLeavesZeros)
{
    std::vector<double> r, b;
    RandomSystem(500, 9, &r, &b);
    for (const NamedSolver& solver : kSolvers) {
        SCOPED_TRACE(solver.name);
        // Filled with ones, so the zeros checked below must have been written by the solver.
        std::vector<double> x(500, 1.0);
        std::atomic<int> progress{0};
        Cancel cancel;
        // The first question is answered with no, so the cancel arrives at the second, after the
        // solver has been told to go on once.
        cancel.cancelAt = 2;
        MathProgress record{25, 75, &progress, &cancel};
        EXPECT_FALSE(solver.solve(x.data(), r.data(), b.data(), 500, &record));
        // A count of exactly 2 also shows that the solver asks no more once it has been told to
        // stop.
        EXPECT_EQ(cancel.asked, 2);
        EXPECT_LT(progress.load(), 100);
        for (const double v : x)
            ASSERT_EQ(v, 0.0);
    }
}

TEST(SolveToeplitzTest, SystemsTheRecursionCannotSolveGiveZeros)
{
    for (const NamedSolver& solver : kSolvers) {
        SCOPED_TRACE(solver.name);
        std::vector<double> x(3, 5.0);
        // A zero on the diagonal leaves the recursion nothing to divide by at its first step.
        const double zero[] = {0.0, 1.0, 0.5}, b[] = {1.0, 2.0, 3.0};
        EXPECT_FALSE(solver.solve(x.data(), zero, b, 3, nullptr));
        EXPECT_EQ(x, (std::vector<double>{0.0, 0.0, 0.0}));
        // Singular: the prediction error reaches 0 at the second step.
        const double singular[] = {1.0, 1.0, 1.0};
        // Refilled before the call, because the refusal above left zeros that would hide a solver
        // that writes nothing.
        x.assign(3, 5.0);
        EXPECT_FALSE(solver.solve(x.data(), singular, b, 3, nullptr));
        EXPECT_EQ(x, (std::vector<double>{0.0, 0.0, 0.0}));
        // Indefinite: 1 and 2 on the diagonal and beside it.
        const double indefinite[] = {1.0, 2.0, 0.0};
        // The leading 2 by 2 block has the determinant 1 * 1 - 2 * 2 = -3, so the prediction error
        // turns negative at the second step.
        x.assign(3, 5.0);
        EXPECT_FALSE(solver.solve(x.data(), indefinite, b, 3, nullptr));
        EXPECT_EQ(x, (std::vector<double>{0.0, 0.0, 0.0}));
        // Comparisons with NaN are false, so a plain test for r[0] <= 0 would let this system
        // through. For this one and for the empty system below just the return value is checked.
        const double nan[] = {NAN, 0.0, 0.0};
        EXPECT_FALSE(solver.solve(x.data(), nan, b, 3, nullptr));
        EXPECT_FALSE(solver.solve(x.data(), zero, b, 0, nullptr));
    }
}

// The circular autocorrelation of a K-sample signal, as the measurement analysis forms it
// (r[k] = sum of s[i] s[(i + k) mod K]), and a random b of n values.
void CircularSystem(const std::vector<double>& s, int n, unsigned seed, std::vector<double>* r,
                    std::vector<double>* b)
{
    // Forms all K lags even when n is smaller, because the fast solve is given the whole period.
    // The wrapped index makes r[k] equal r[K - k]: the signal 1, 2, 3 gives 14, 11, 11.
    const std::size_t K = s.size();
    r->assign(K, 0.0);
    for (std::size_t k = 0; k < K; ++k)
        for (std::size_t i = 0; i < K; ++i)
            (*r)[k] += s[i] * s[(i + k) % K];
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    b->resize(static_cast<std::size_t>(n));
    for (double& v : *b)
        v = normal(random);
}

std::vector<double> Noise(int K, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    std::vector<double> s(static_cast<std::size_t>(K));
    for (double& v : s)
        v = normal(random);
    return s;
}

// An exponential sweep of K samples from 0.001 to half the rate, its ends faded.
std::vector<double> Sweep(int K)
{
    // The phase below has the slope 2 pi f1 exp(L i / K), so the frequency starts at f1 and would
    // reach f1 * 500 = 0.5 at i = K; L is the logarithm of that ratio of 500.
    const double f1 = 0.001, L = std::log(0.5 / f1);
    std::vector<double> s(static_cast<std::size_t>(K));
    for (int i = 0; i < K; ++i) {
        // The fade is 0 at either end, 0.5 at 20 samples from it and 1 from 40 samples on.
        const double fade = std::min(1.0, std::min(i, K - 1 - i) / 40.0);
        s[static_cast<std::size_t>(i)] =
            fade * std::sin(2 * 3.141592653589793 * f1 * K / L * (std::exp(L * i / K) - 1));
    }
    return s;
}

TEST(SolveToeplitzTest, SolvesLeadingBlocksOfACircularAutocorrelationAsLevinsonDoes)
{
    struct Case
    {
        const char* name;
        std::vector<double> signal;
        int n;
    };
    // With n equal to the period the matrix is a full circulant; with a smaller n it is the
    // leading block of one, which is no longer circulant. Both kinds are covered for both signals,
    // and one period is odd.
    const Case cases[] = {
        {"noise, the whole period", Noise(1024, 1), 1024},
        {"noise, most of it", Noise(1024, 2), 700},
        {"noise, a third", Noise(1536, 3), 512},
        {"noise, an odd period", Noise(1001, 4), 600},
        {"sweep, the whole period", Sweep(2048), 2048},
        {"sweep, most of it", Sweep(2048), 1500},
        {"sweep, a quarter", Sweep(2048), 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> r, b;
        CircularSystem(c.signal, c.n, 11, &r, &b);
        std::vector<double> want(static_cast<std::size_t>(c.n)), x(want.size(), 99.0);
        // Levinson gets no period and treats the first n lags as a plain Toeplitz system, so it
        // serves as the reference here.
        ASSERT_TRUE(SolveToeplitzLevinson(want.data(), r.data(), b.data(), c.n, nullptr));
        std::atomic<int> progress{-1};
        Cancel never;
        MathProgress record{25, 75, &progress, &never};
        ASSERT_TRUE(
            SolveToeplitz(x.data(), r.data(), b.data(), c.n, &record, static_cast<int>(r.size())));
        EXPECT_LT(RelativeError(x, want), 1e-9);
        EXPECT_EQ(progress.load(), 100);
        EXPECT_GE(never.asked, 1);
        EXPECT_LE(never.asked, 26);
    }
}

TEST(SolveToeplitzTest, ACircularSystemWithoutEnergyInABandIsRefused)
{
    // A constant has energy in bin 0 only.
    struct Case
    {
        const char* name;
        std::vector<double> signal;
        int n;
    };
    // The autocorrelation is 512 * 0.25 * 0.25 = 32 at every lag, so the matrix has rank one and
    // neither the whole period nor a part of it can be solved.
    std::vector<double> constant(512, 0.25);
    const Case cases[] = {
        {"constant, the whole period", constant, 512},
        {"constant, a part", constant, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> r, b;
        CircularSystem(c.signal, c.n, 5, &r, &b);
        std::vector<double> x(static_cast<std::size_t>(c.n), 7.0);
        EXPECT_FALSE(
            SolveToeplitz(x.data(), r.data(), b.data(), c.n, nullptr, static_cast<int>(r.size())));
        for (const double v : x)
            ASSERT_EQ(v, 0.0);
    }
}

TEST(SolveToeplitzTest, ACancelOfACircularSolveLeavesZeros)
{
    // The two sizes take the whole period and a part of it.
    for (const int n : {1024, 800}) {
        SCOPED_TRACE(n);
        std::vector<double> r, b;
        CircularSystem(Sweep(1024), n, 3, &r, &b);
        std::vector<double> x(static_cast<std::size_t>(n), 1.0);
        std::atomic<int> progress{0};
        Cancel cancel;
        // Cancels at the first question, since the test of the circular solves above counts on no
        // more than one.
        cancel.cancelAt = 1;
        MathProgress record{25, 75, &progress, &cancel};
        EXPECT_FALSE(SolveToeplitz(x.data(), r.data(), b.data(), n, &record, 1024));
        EXPECT_EQ(cancel.asked, 1);
        for (const double v : x)
            ASSERT_EQ(v, 0.0);
    }
}

} // namespace
