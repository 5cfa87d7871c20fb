// The Levinson solve against a dense LAPACK solve of the same symmetric positive-definite
// Toeplitz systems, its progress and cancel, and the systems it refuses.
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
    std::vector<double> s(static_cast<std::size_t>(2 * n));
    for (double& v : s)
        v = normal(random);
    r->assign(static_cast<std::size_t>(n), 0.0);
    for (int k = 0; k < n; ++k)
        for (std::size_t i = 0; i + static_cast<std::size_t>(k) < s.size(); ++i)
            (*r)[static_cast<std::size_t>(k)] += s[i] * s[i + static_cast<std::size_t>(k)];
    b->resize(static_cast<std::size_t>(n));
    for (double& v : *b)
        v = normal(random);
}

std::vector<double> DenseSolve(const std::vector<double>& r, const std::vector<double>& b)
{
    const int n = static_cast<int>(r.size());
    numrt::Array T = numrt::zeros(numrt::Array(static_cast<double>(n)), numrt::Array(static_cast<double>(n)));
    double* t = T.mutableRealData();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            t[static_cast<std::size_t>(j) * n + i] = r[static_cast<std::size_t>(std::abs(i - j))];
    const numrt::Array x = numrt::mldivide(T, numrt::column(b));
    return std::vector<double>(x.realData(), x.realData() + n);
}

class Cancel final : public CMathProgressWrap
{
public:
    int IsCancelled() override { return ++asked >= cancelAt; }
    int asked = 0;
    int cancelAt = 1 << 30;
};

TEST(SolveToeplitzTest, MatchesADenseSolveOfRandomSystems)
{
    for (const int n : {1, 2, 50, 500}) {
        for (const unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(n);
            SCOPED_TRACE(seed);
            std::vector<double> r, b;
            RandomSystem(n, seed, &r, &b);
            std::vector<double> x(static_cast<std::size_t>(n), 99.0);
            ASSERT_TRUE(SolveToeplitz(x.data(), r.data(), b.data(), n, nullptr));
            const std::vector<double> want = DenseSolve(r, b);
            double error = 0, norm = 0;
            for (int i = 0; i < n; ++i) {
                error += std::pow(x[static_cast<std::size_t>(i)] - want[static_cast<std::size_t>(i)], 2);
                norm += std::pow(want[static_cast<std::size_t>(i)], 2);
            }
            EXPECT_LT(std::sqrt(error / norm), 1e-9);
        }
    }
}

TEST(SolveToeplitzTest, ReportsProgressFromBaseToBaseAndSpan)
{
    std::vector<double> r, b;
    RandomSystem(500, 7, &r, &b);
    std::vector<double> x(500);
    std::atomic<int> progress{-1};
    Cancel never;
    MathProgress record{25, 75, &progress, &never};
    ASSERT_TRUE(SolveToeplitz(x.data(), r.data(), b.data(), 500, &record));
    EXPECT_EQ(progress.load(), 100);
    // Asked only when the progress moved by more than 2: at most 75 / 3 + 1 times.
    EXPECT_LE(never.asked, 26);
    EXPECT_GE(never.asked, 20);
}

TEST(SolveToeplitzTest, ACancelLeavesZeros)
{
    std::vector<double> r, b;
    RandomSystem(500, 9, &r, &b);
    std::vector<double> x(500, 1.0);
    std::atomic<int> progress{0};
    Cancel cancel;
    cancel.cancelAt = 5;
    MathProgress record{25, 75, &progress, &cancel};
    EXPECT_FALSE(SolveToeplitz(x.data(), r.data(), b.data(), 500, &record));
    EXPECT_EQ(cancel.asked, 5);
    EXPECT_LT(progress.load(), 100);
    for (const double v : x)
        ASSERT_EQ(v, 0.0);
}

TEST(SolveToeplitzTest, SystemsTheRecursionCannotSolveGiveZeros)
{
    std::vector<double> x(3, 5.0);
    const double zero[] = {0.0, 1.0, 0.5}, b[] = {1.0, 2.0, 3.0};
    EXPECT_FALSE(SolveToeplitz(x.data(), zero, b, 3, nullptr));
    EXPECT_EQ(x, (std::vector<double>{0.0, 0.0, 0.0}));
    // Singular: the prediction error reaches 0 at the second step.
    const double singular[] = {1.0, 1.0, 1.0};
    x.assign(3, 5.0);
    EXPECT_FALSE(SolveToeplitz(x.data(), singular, b, 3, nullptr));
    EXPECT_EQ(x, (std::vector<double>{0.0, 0.0, 0.0}));
    const double nan[] = {NAN, 0.0, 0.0};
    EXPECT_FALSE(SolveToeplitz(x.data(), nan, b, 3, nullptr));
    EXPECT_FALSE(SolveToeplitz(x.data(), zero, b, 0, nullptr));
}

} // namespace
