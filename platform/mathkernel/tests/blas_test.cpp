/*
 * Checks the copy, dot, update, scale and extreme-value routines against small worked results. The
 * common subject is the increment rule, which decides where element i of a vector lies; it is run
 * through real, integer and complex copies and through dot products. Inputs are whole numbers or
 * simple binary fractions, so results can be compared for exact equality.
 */
#include "mathkernel/Blas.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mathkernel;

namespace {

struct CopyCase
{
    int incx;
    int incy;
    std::vector<double> expected; // y after copying n = 3 elements of x = {1, 2, 3, 4, 5, 6}
};

} // namespace

TEST(Blas, CopyFollowsTheReferenceIncrementRules)
{
    const std::vector<CopyCase> cases = {
        {1, 1, {1, 2, 3, 0, 0, 0}},  {2, 1, {1, 3, 5, 0, 0, 0}},   {1, 2, {1, 0, 2, 0, 3, 0}},
        {0, 1, {1, 1, 1, 0, 0, 0}},  // increment 0 broadcasts one element
        {-1, 1, {3, 2, 1, 0, 0, 0}}, // negative: element 0 is the highest address
        {1, -2, {3, 0, 2, 0, 1, 0}}, {-2, -1, {1, 3, 5, 0, 0, 0}}, // both negative: same order as
                                                                   // both positive
    };
    const std::vector<double> x = {1, 2, 3, 4, 5, 6};
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "incx " << c.incx << " incy " << c.incy);
        // The zeros show which places a copy must leave alone, such as the gaps between elements
        // at incy 2.
        std::vector<double> y(6, 0.0);
        dcopy(3, x.data(), c.incx, y.data(), c.incy);
        EXPECT_EQ(y, c.expected);

        // The integer copy must place the same values, so one expected list serves both.
        std::vector<int> xi(x.begin(), x.end()), yi(6, 0);
        icopy(3, xi.data(), c.incx, yi.data(), c.incy);
        EXPECT_EQ(std::vector<double>(yi.begin(), yi.end()), c.expected);
    }
}

TEST(Blas, ComplexCopyMovesPairs)
{
    const std::vector<double> x = {1, -1, 2, -2, 3, -3};
    std::vector<double> y(6, 0.0);
    // The increment counts pairs: -1 reverses the order of the numbers but keeps each real part
    // ahead of its imaginary part.
    zcopy(3, x.data(), -1, y.data(), 1);
    EXPECT_EQ(y, (std::vector<double>{3, -3, 2, -2, 1, -1}));
    zcopy(3, x.data(), 0, y.data(), 1);
    EXPECT_EQ(y, (std::vector<double>{1, -1, 1, -1, 1, -1}));
}

// Whole-number values keep every order of summation exact, so any misplaced or skipped element
// shows; every length from 0 to 13 crosses the blocks of four and their tails.
TEST(Blas, DotOfEveryLengthAndIncrement)
{
    // The longest walk is 13 elements at increment 3, whose last index is 12 * 3 = 36.
    std::vector<double> x(40), y(40);
    for (std::size_t k = 0; k < x.size(); ++k) {
        x[k] = static_cast<double>(k % 7) - 3.0;
        y[k] = static_cast<double>((5 * k) % 11) - 5.0;
    }
    const int increments[][2] = {{1, 1}, {1, -1}, {-1, 1}, {2, 3}, {-2, 1}, {1, 0}, {0, -3}};
    for (const auto& inc : increments) {
        for (int n = 0; n <= 13; ++n) {
            SCOPED_TRACE(testing::Message()
                         << "n " << n << " incx " << inc[0] << " incy " << inc[1]);
            // Reference lookup by plain indexing: with n = 3 and increment -2, elements 0, 1 and 2
            // sit at indices 4, 2 and 0.
            const auto element = [n](const std::vector<double>& v, int incv, int i) {
                return incv >= 0 ? v[static_cast<std::size_t>(i * incv)]
                                 : v[static_cast<std::size_t>((n - 1 - i) * -incv)];
            };
            double expected = 0.0;
            for (int i = 0; i < n; ++i)
                expected += element(x, inc[0], i) * element(y, inc[1], i);
            EXPECT_EQ(ddot(n, x.data(), inc[0], y.data(), inc[1]), expected);
        }
    }
}

TEST(Blas, AxpyScalDotAndExtremes)
{
    std::vector<double> y = {1, 1, 1};
    const double two = 2.0;
    // Increment 0 reads the single value each time: 1 + 0.5 * 2 = 2.
    daxpy(3, 0.5, &two, 0, y.data(), 1);
    EXPECT_EQ(y, (std::vector<double>{2, 2, 2}));
    const std::vector<double> x = {1, 2, 3};
    // x is read as 3, 2, 1 and added to 2, 2, 2.
    daxpy(3, 1.0, x.data(), -1, y.data(), 1);
    EXPECT_EQ(y, (std::vector<double>{5, 4, 3}));

    dscal(3, -1.0, y.data(), 1);
    EXPECT_EQ(y, (std::vector<double>{-5, -4, -3}));

    std::vector<double> z = {1, 2, 3, 4}; // (1+2i), (3+4i)
    zscal(2, 0.0, 1.0, z.data(), 1);      // times i
    EXPECT_EQ(z, (std::vector<double>{-2, 1, -4, 3}));
    std::vector<double> w = {0, 0, 0, 0};
    zaxpy(2, 1.0, 1.0, z.data(), 1, w.data(), 1); // (1+i)(-2+i) = -3-i, (1+i)(-4+3i) = -7-i
    EXPECT_EQ(w, (std::vector<double>{-3, -1, -7, -1}));

    const double one = 1.0;
    EXPECT_EQ(ddot(3, x.data(), 1, &one, 0), 6.0);
    EXPECT_EQ(ddot(3, x.data(), 1, x.data(), -1), 1 * 3 + 2 * 2 + 3 * 1);
    EXPECT_EQ(ddot(0, x.data(), 1, x.data(), 1), 0.0);

    const std::vector<double> m = {1, -4, 4, 0.5, -0.5};
    // Positions count from 1, which leaves 0 free as the answer for an empty vector.
    EXPECT_EQ(idamax(5, m.data(), 1), 2); // first of equal magnitudes
    EXPECT_EQ(idamin(5, m.data(), 1), 4);
    EXPECT_EQ(idamax(0, m.data(), 1), 0);
}
