/*
 * Checks a Toeplitz solver that takes the first column r of a symmetric matrix and a right-hand
 * side y. Small systems are compared with values worked by hand, random positive definite ones
 * with a LAPACK solve of the full matrix, and others with a plain form of the recursion whose
 * rounding must match exactly. A last case feeds a zero leading coefficient and expects a return
 * with a non-finite value.
 */
#include "LevinsonSolve.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<double> solve(const std::vector<double>& r, const std::vector<double>& y)
{
    std::vector<double> x(r.size());
    kestrin::levinsonSolve(r.data(), y.data(), r.size(), x.data());
    return x;
}

// The general solver on the full matrix, as the reference.
std::vector<double> solveWithLapack(const std::vector<double>& r, const std::vector<double>& y)
{
    const int n = static_cast<int>(r.size());
    std::vector<double> T(static_cast<std::size_t>(n) * n);
    // Element (j, k) is r[|j - k|], so r = {2, 1} becomes the rows 2 1 and 1 2.
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
            T[static_cast<std::size_t>(k) * n + j] = r[static_cast<std::size_t>(std::abs(j - k))];
    // LAPACKE_dgesv overwrites the right-hand side with the solution and T with its factors, so x
    // starts as a copy of y.
    std::vector<double> x = y;
    std::vector<lapack_int> pivots(static_cast<std::size_t>(n));
    const lapack_int info =
        LAPACKE_dgesv(LAPACK_COL_MAJOR, n, 1, T.data(), n, pivots.data(), x.data(), n);
    EXPECT_EQ(info, 0);
    return x;
}

TEST(LevinsonSolve, WorkedExamples)
{
    EXPECT_EQ(solve({2, 1}, {3, 3}), (std::vector<double>{1, 1}));
    EXPECT_EQ(solve({2}, {3}), (std::vector<double>{1.5}));
    EXPECT_EQ(solve({1, 0, 0}, {4, -2, 7}), (std::vector<double>{4, -2, 7}));
}

// Autocorrelations of random sequences (plus a small ridge) are symmetric positive definite.
TEST(LevinsonSolve, MatchesGeneralSolveOnRandomPositiveDefiniteSystems)
{
    std::mt19937 generator(20261216);
    std::normal_distribution<double> normal;
    for (std::size_t n : {1u, 2u, 3u, 7u, 16u, 100u, 255u, 512u}) {
        SCOPED_TRACE(n);
        // With 2n samples even the largest lag, n - 1, still sums n + 1 products.
        std::vector<double> s(2 * n);
        for (auto& v : s)
            v = normal(generator);
        std::vector<double> r(n), y(n);
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t m = 0; m + k < s.size(); ++m)
                r[k] += s[m] * s[m + k];
            y[k] = normal(generator);
        }
        r[0] += 0.1 * r[0];

        const std::vector<double> x = solve(r, y);
        const std::vector<double> reference = solveWithLapack(r, y);
        double worst = 0.0, scale = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            worst = std::max(worst, std::abs(x[k] - reference[k]));
            scale = std::max(scale, std::abs(reference[k]));
        }
        // The bound is relative to the largest reference element, so elements near zero are not
        // held to their own size.
        EXPECT_LE(worst, 1e-10 * scale);
    }
}

// The recursion as three sweeps a step, each dot product in four partial sums: the solver's
// one sweep a step must give these values bit for bit.
std::vector<double> solveInThreeSweeps(const std::vector<double>& r, const std::vector<double>& y)
{
    const std::size_t n = r.size();
    // Sums u[k] * r[m - k] for k below m, so r[0] is not used. The grouping fixes the rounding:
    // for m = 5 the leftover product joins s[0], giving u[0]r[5] + u[4]r[1].
    const auto dot = [&](const std::vector<double>& u, std::size_t m) {
        double s[4] = {};
        std::size_t k = 0;
        for (; k + 4 <= m; k += 4)
            for (std::size_t p = 0; p < 4; ++p)
                s[p] += u[k + p] * r[m - k - p];
        for (; k < m; ++k)
            s[0] += u[k] * r[m - k];
        return (s[0] + s[1]) + (s[2] + s[3]);
    };
    std::vector<double> a(n), b(n), x(n);
    double alpha = r[0];
    x[0] = y[0] / r[0];
    b[0] = 1.0 / r[0];
    a[0] = 1.0;
    // After step i, b is the first column of the inverse of the leading i by i matrix. For r = {2,
    // 1}, y = {3, 3}: beta 1, alpha 1.5, b = {2/3, -1/3}, d = -1.5, and x goes from {1.5, 0} to
    // {1, 1}.
    for (std::size_t i = 2; i <= n; ++i) {
        const double beta = dot(a, i - 1);
        const double c = beta * b[0];
        alpha -= beta * c;
        for (std::size_t k = 0; k < i; ++k)
            a[k] -= beta * b[i - 1 - k];
        const double g = c / alpha;
        for (std::size_t k = 0; k < i; ++k)
            b[k] -= g * a[i - 1 - k];
        const double d = dot(x, i - 1) - y[i - 1];
        for (std::size_t k = 0; k < i; ++k)
            x[k] -= d * b[i - 1 - k];
    }
    return x;
}

TEST(LevinsonSolve, GivesTheThreeSweepValuesBitForBit)
{
    std::mt19937 generator(20261218);
    std::normal_distribution<double> normal;
    // The longest dot product has n - 1 terms, so 4, 5, 8 and 9 fall on either side of one and two
    // full blocks of four.
    for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 100u, 257u}) {
        SCOPED_TRACE(n);
        std::vector<double> r(n), y(n);
        for (std::size_t k = 0; k < n; ++k) {
            r[k] = normal(generator) / static_cast<double>(k + 1);
            y[k] = normal(generator);
        }
        r[0] = 4.0;
        const std::vector<double> x = solve(r, y), expected = solveInThreeSweeps(r, y);
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_EQ(x[k], expected[k]) << "element " << k;
    }
}

TEST(LevinsonSolve, ZeroLeadingCoefficientGivesNonFiniteValuesWithoutFailing)
{
    // The matrix 0 1 / 1 0 is invertible, but a recursion that starts from y[0] / r[0] cannot
    // begin on it.
    const std::vector<double> x = solve({0, 1}, {1, 1});
    EXPECT_FALSE(std::isfinite(x[0]));
}

} // namespace
