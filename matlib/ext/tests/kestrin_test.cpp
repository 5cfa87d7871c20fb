/*
 * Runs the Toeplitz solver through its loaded module and compares solutions and error texts. The
 * fixture loads the module for each test, and solve() turns its single output into a plain vector.
 * Small systems are compared exactly, larger random ones with LAPACK's general solver within a
 * relative bound.
 */
#include "ModuleLoader.h"

#include <lapacke.h>

#include <cmath>
#include <random>

namespace {

class Kestrin : public testing::Test
{
protected:
    Module module{"Kestrin"};

    std::vector<double> solve(const std::vector<numrt::Array>& inputs) const
    {
        const numrt::Array x = module.call(1, inputs)[0];
        std::vector<double> v;
        EXPECT_EQ(x.cols(), 1);
        for (int k = 1; k <= x.numel(); ++k)
            v.push_back(x.value(k));
        return v;
    }
};

TEST_F(Kestrin, WorkedExampleAndIdentity)
{
    // A module that did not load ends the test here, before its entry point is called.
    ASSERT_TRUE(module.loaded());
    // The matrix is [2 1; 1 2], so x = (1, 1). Order 1 leaves 2x = 3, and 1.9 is cut to the same
    // order. The first column (1, 0, 0) is the identity, which returns the right-hand side.
    EXPECT_EQ(solve({column({2, 1}), column({3, 3})}), (std::vector<double>{1, 1}));
    EXPECT_EQ(solve({column({2, 1}), column({3, 3}), 1.0}), (std::vector<double>{1.5}));
    EXPECT_EQ(solve({column({2, 1}), column({3, 3}), 1.9}), (std::vector<double>{1.5}));
    EXPECT_EQ(solve({column({1, 0, 0}), column({5, -1, 2})}), (std::vector<double>{5, -1, 2}));
}

TEST_F(Kestrin, ArgumentChecksInTheirOrder)
{
    numrt::Array twoColumns(numrt::ClassId::Double, {2, 2});
    // The order of the checks shows in the inputs: twoColumns also has two rows, so it passes the
    // row check and fails on columns. NaN passes the upper limit, as its comparison is false, and
    // is stopped by the lower one.
    const struct
    {
        int nlhs;
        std::vector<numrt::Array> inputs;
        std::string message;
    } cases[] = {
        {2, {column({2, 1}), column({3, 3})}, "incorrect input/output arguments"},
        {0, {column({2, 1}), column({3, 3})}, "incorrect input/output arguments"},
        {1, {column({2, 1})}, "incorrect input/output arguments"},
        {1, {column({2, 1}), column({3, 3}), 1.0, 1.0}, "incorrect input/output arguments"},
        {1, {column({2, 1}), column({3, 3, 3})}, "Rxx and Rxy should have the same number of rows"},
        {1, {twoColumns, column({3, 3})}, "Rxx and Rxy should have the same number of columns"},
        {1, {twoColumns, twoColumns}, "Currently only works for a single column"},
        {1, {column({2, 1}), column({3, 3}), 3.0}, "Size is too large"},
        {1, {column({2, 1}), column({3, 3}), 0.0}, "Size must be at least 1"},
        {1, {column({2, 1}), column({3, 3}), std::nan("")}, "Size must be at least 1"},
        {1, {numrt::Array(), numrt::Array()}, "Size must be at least 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(module.errorOf(c.nlhs, c.inputs), c.message);
    }
}

TEST_F(Kestrin, AgreesWithAGeneralSolveOnRandomPositiveDefiniteSystems)
{
    std::mt19937 generator(5102);
    std::normal_distribution<double> normal;
    for (int n : {4, 64, 512}) {
        SCOPED_TRACE(n);
        // r becomes the autocorrelation of 3n random samples, which makes its Toeplitz matrix
        // positive definite, so the recursion meets no singular leading minor.
        std::vector<double> s(static_cast<std::size_t>(3 * n));
        for (auto& v : s)
            v = normal(generator);
        numrt::Array r(numrt::ClassId::Double, {n, 1}), y(numrt::ClassId::Double, {n, 1});
        double* rp = r.mutableRealData();
        double* yp = y.mutableRealData();
        for (int k = 0; k < n; ++k) {
            rp[k] = 0;
            for (std::size_t m = 0; m + static_cast<std::size_t>(k) < s.size(); ++m)
                rp[k] += s[m] * s[m + static_cast<std::size_t>(k)];
            yp[k] = normal(generator);
        }
        rp[0] *= 1.1; // a ridge keeps the system well conditioned
        const std::vector<double> x = solve({r, y});

        // The general solver overwrites its right-hand side with the solution, so reference starts
        // as a copy of y. T is symmetric, so row or column order makes no difference.
        std::vector<double> T(static_cast<std::size_t>(n) * n), reference(yp, yp + n);
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                T[static_cast<std::size_t>(k) * n + j] = rp[std::abs(j - k)];
        std::vector<lapack_int> pivots(static_cast<std::size_t>(n));
        ASSERT_EQ(
            LAPACKE_dgesv(LAPACK_COL_MAJOR, n, 1, T.data(), n, pivots.data(), reference.data(), n),
            0);
        // The largest error is measured against the largest component of the solution, so
        // components near zero do not tighten the bound.
        double worst = 0, scale = 0;
        for (int k = 0; k < n; ++k) {
            worst = std::max(worst, std::abs(x[static_cast<std::size_t>(k)] - reference[k]));
            scale = std::max(scale, std::abs(reference[k]));
        }
        EXPECT_LE(worst, 1e-10 * scale);
    }
}

} // namespace
