// The faster paths give the values of the plain ones: blocked convolution sums, and results
// written over temporaries that nobody else holds.

#include "TestSupport.h"

#include <cmath>

namespace {

using namespace numrt;
using numrt::test::sameArray;

Array ramp(int n, double f)
{
    Array x = zeros(n, 1);
    double* p = x.mutableRealData();
    for (int k = 0; k < n; ++k)
        p[k] = std::sin(f * (k + 1)) + 0.01 * k;
    return x;
}

// y[k] = sum of s[j] * l[k - j] over the taps in order, one output at a time.
Array directConv(const Array& a, const Array& b)
{
    const Array& s = a.numel() > b.numel() ? b : a;
    const Array& l = a.numel() > b.numel() ? a : b;
    const int ns = s.numel(), nl = l.numel(), n = ns + nl - 1;
    Array y = zeros(n, 1);
    double* out = y.mutableRealData();
    for (int k = 0; k < n; ++k) {
        double acc = 0.0;
        for (int j = std::max(0, k - nl + 1); j <= std::min(ns - 1, k); ++j)
            acc += s.realData()[j] * l.realData()[k - j];
        out[k] = acc;
    }
    return y;
}

TEST(ReusePaths, BlockedConvolutionIsBitIdenticalToOneSumPerOutput)
{
    // lengths around the block of outputs summed together, either input the longer
    for (const auto& [nx, nh] : {std::pair{1, 1},
                                 {16, 1},
                                 {17, 2},
                                 {40, 8},
                                 {100, 16},
                                 {100, 17},
                                 {257, 31},
                                 {1000, 64},
                                 {33, 50}}) {
        SCOPED_TRACE(testing::Message() << nx << " x " << nh);
        const Array x = ramp(nx, 0.37), h = ramp(nh, 1.3);
        EXPECT_TRUE(sameArray(conv(x, h), directConv(x, h)));
        EXPECT_TRUE(sameArray(conv(h, x), directConv(x, h)));
    }
}

TEST(ReusePaths, TemporariesTakeResultsWithTheSameValues)
{
    const Array a = ramp(1000, 0.1), b = ramp(1000, 0.2), c = ramp(1000, 0.3);
    const Array product = times(a, b);
    const Array expected = product + c;
    EXPECT_TRUE(sameArray(times(a, b) + c, expected));
    EXPECT_TRUE(sameArray(c + times(a, b), c + product));
    EXPECT_TRUE(sameArray(times(a, b) - c, product - c));
    EXPECT_TRUE(sameArray(c - times(a, b), c - product));
    EXPECT_TRUE(sameArray(times(times(a, b), c), times(product, c)));
    EXPECT_TRUE(sameArray(times(a, b) + times(a, b), product + product));
    // scalar expansion on either side, and a complex result (no real temporary takes it)
    EXPECT_TRUE(sameArray(times(a, b) + 2.0, product + Array(2.0)));
    EXPECT_TRUE(sameArray(Array(2.0) - times(a, b), Array(2.0) - product));
    const Array z = a + std::complex<double>(0, 1);
    EXPECT_TRUE(sameArray(times(a, b) + z, product + z));
}

// times(a, b) + c is summed in one pass: the values of the two passes, into an operand only
// when nobody else holds it, and times's errors where the product is made.
TEST(ReusePaths, ProductAndSumInOnePass)
{
    const Array a = ramp(5000, 0.1), b = ramp(5000, 0.2), c = ramp(5000, 0.3);
    const Array expected = Array(times(a, b)) + c;
    Array lent = ramp(5000, 0.1);
    const double* storage = lent.realData();
    const Array intoOperand = times(std::move(lent), b) + c;
    EXPECT_TRUE(sameArray(intoOperand, expected));
    EXPECT_EQ(intoOperand.realData(), storage);
    Array held = ramp(5000, 0.1);
    const Array holder = held;
    EXPECT_TRUE(sameArray(times(std::move(held), b) + c, expected));
    EXPECT_TRUE(sameArray(holder, ramp(5000, 0.1)));
    EXPECT_TRUE(sameArray(a, ramp(5000, 0.1)));
    EXPECT_TRUE(sameArray(c + times(a, b), expected));
    EXPECT_TRUE(sameArray(times(a, b) + sin(c), Array(times(a, b)) + sin(c)));
    EXPECT_TRUE(sameArray(times(a, b) + (c > 0.5), Array(times(a, b)) + (c > 0.5)));
    EXPECT_TRUE(sameArray(times(a, 3.0) + c, Array(times(a, 3.0)) + c));

    EXPECT_EQ(test::messageOf([&] { times(a, ramp(3, 0.1)); }),
              test::messageOf([&] { a + ramp(3, 0.1); }));
    EXPECT_NE(test::messageOf([&] { times(a, ramp(3, 0.1)); }), "<no error>");
}

TEST(ReusePaths, StorageSharedWithACopyIsNeverWrittenOver)
{
    const Array a = ramp(64, 0.1), b = ramp(64, 0.2);
    Array kept = times(a, b);
    const Array before = kept + 0.0;
    Array shared = kept; // the copy shares kept's storage
    const Array sum = std::move(shared) + b;
    EXPECT_TRUE(sameArray(kept, before));
    EXPECT_TRUE(sameArray(sum, before + b));

    Array x = ramp(64, 0.4);
    const Array copy = x;
    x += b;
    x -= a;
    EXPECT_TRUE(sameArray(copy, ramp(64, 0.4)));
    EXPECT_TRUE(sameArray(x, (ramp(64, 0.4) + b) - a));
    x += x;
    EXPECT_TRUE(sameArray(x, ((ramp(64, 0.4) + b) - a) + ((ramp(64, 0.4) + b) - a)));
}

} // namespace
