// resample: the era's filter and alignment against tests/oracle/upfirdn_resample.m, and
// its defining properties: the output length, unit DC gain, a band-limited tone carried to the
// new rate, the reduction of p/q, and the hold of N = 0.

#include "LibraryFixture.h"

#include "../../../platform/numrt/tests/OracleData.h"
#include "../../../platform/numrt/tests/TestSupport.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

using numrt::Array;
using numrt::test::closeArray;
using numrt::test::OracleData;
using numrt::test::wave;

using Resample = StartedLibrary;

// Leaves the filter output, N and beta null, so the tests using it run with the default filter.
// The factors need named arrays because the function takes pointers.
Array resample(const Array& x, double p, double q)
{
    const Array P(p), Q(q);
    return mlfResample(nullptr, &x, &P, &Q, nullptr, nullptr);
}

TEST_F(Resample, MatchesTheEraFilterAndAlignment)
{
    const OracleData data("upfirdn_resample.txt");
    struct Case
    {
        double p, q, n, beta;
    };
    // The first four rows carry the default N = 10 and beta = 5, the last one a filter of its own.
    const Case cases[] = {
        {3, 2, 10, 5}, {2, 3, 10, 5}, {147, 160, 10, 5}, {1, 2, 10, 5}, {2, 1, 4, 8}};
    const Array x = wave(200);
    for (const Case& c : cases) {
        // Builds keys such as resample_3_2_10_5. The casts to int matter, because std::to_string
        // of a double would add decimals.
        const std::string name = "resample_" + std::to_string(int(c.p)) + "_" +
                                 std::to_string(int(c.q)) + "_" + std::to_string(int(c.n)) + "_" +
                                 std::to_string(int(c.beta));
        SCOPED_TRACE(name);
        const Array P(c.p), Q(c.q), N(c.n), beta(c.beta);
        // Rows with the default values pass null instead, so the stored data also pins what the
        // defaults are.
        const Array y = c.n == 10 && c.beta == 5
                            ? mlfResample(nullptr, &x, &P, &Q, nullptr, nullptr)
                            : mlfResample(nullptr, &x, &P, &Q, &N, &beta);
        EXPECT_TRUE(closeArray(y, data[name], 1e-12));
    }
}

TEST_F(Resample, LengthIsCeilOfLengthTimesPOverQ)
{
    struct Case
    {
        int rows, cols;
        double p, q;
    };
    const Case cases[] = {{100, 1, 3, 2},         {101, 1, 2, 3}, {1000, 2, 44100, 48000},
                          {999, 3, 48000, 44100}, {10, 1, 1, 7},  {1, 1, 5, 1},
                          {7, 2, 160, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols) + " by " +
                     std::to_string(c.p) + "/" + std::to_string(c.q));
        const Array x = numrt::ones(Array(c.rows), Array(c.cols));
        const Array y = resample(x, c.p, c.q);
        // Subtracting 1e-9 keeps rounding noise from lifting a whole quotient to the next integer.
        // 100 * 3 / 2 stays 150, while 101 * 2 / 3 = 67.33 still becomes 68 and 1000 * 44100 /
        // 48000 = 918.75 becomes 919.
        const double expected = std::ceil(c.rows * c.p / c.q - 1e-9);
        EXPECT_EQ(y.rows(), expected);
        EXPECT_EQ(y.cols(), c.cols);
    }
    // a row stays a row
    const Array y = resample(numrt::ones(Array(1), Array(50)), 3, 2);
    EXPECT_EQ(y.dims(), (numrt::Dims{1, 75}));
}

TEST_F(Resample, HasUnitGainAtDcAndCarriesATone)
{
    // Away from the ends (where the filter meets the zeros outside x), a constant stays 1 and
    // a tone well inside the pass band is the same tone at the new rate. The Kaiser window of
    // beta 5 leaves stop-band lobes near -58 dB (1.3e-3), which alias onto these frequencies.
    const double rates[][2] = {{3, 2}, {2, 3}, {147, 160}, {2, 1}, {1, 2}};
    for (const auto& r : rates) {
        const double p = r[0], q = r[1];
        SCOPED_TRACE(std::to_string(p) + "/" + std::to_string(q));
        const int n = 600;
        Array x = numrt::zeros(n, 2);
        // When the rate falls, the tone is lowered with it to stay inside the narrower pass band:
        // for 1/2 it is 0.025 cycles per input sample, which is 0.05 per output sample.
        const double f = 0.05 * std::min(1.0, p / q); // cycles per input sample
        for (int k = 0; k < n; ++k) {
            // The data is stored by columns, so index k is the constant in column 1 and n + k the
            // tone in column 2.
            x.mutableRealData()[k] = 1;
            x.mutableRealData()[n + k] = std::cos(2 * numrt::pi * f * k);
        }
        const Array y = resample(x, p, q);
        const int ly = y.rows();
        // The default filter reaches 10 max(p, q) steps of the raised rate to each side, or 10
        // max(p, q) / q output samples; 25 leaves more than twice that. For 3/2 the margin is 38 +
        // 5 = 43 of the 900 outputs.
        const int margin = static_cast<int>(std::ceil(25 * std::max(p, q) / q)) + 5;
        for (int m = margin; m < ly - margin; ++m) {
            EXPECT_NEAR(y.value(m + 1, 1), 1.0, 1.5e-3) << m;
            // Output m lies at input time m q / p, which holds only if the filter's delay has been
            // removed.
            EXPECT_NEAR(y.value(m + 1, 2), std::cos(2 * numrt::pi * f * m * q / p), 3e-3) << m;
        }
    }
}

TEST_F(Resample, ReducesPOverQAndReturnsItsFilter)
{
    const Array x = wave(100);
    // The tolerance is 0: after reduction to 2/1 both calls must use the same filter and give the
    // same numbers.
    EXPECT_TRUE(closeArray(resample(x, 96000, 48000), resample(x, 2, 1), 0));
    // p/q = 1: x itself, and the filter 1
    const Array P(44100), Q(44100);
    Array h;
    const Array y = mlfResample(&h, &x, &P, &Q, nullptr, nullptr);
    EXPECT_TRUE(numrt::test::sameArray(y, x));
    EXPECT_TRUE(numrt::test::sameArray(h, Array(1.0)));
    // the filter: p * firls(2 N max(p,q), ...) .* kaiser(...)', without the aligning zeros
    const Array P3(3), Q2(2);
    mlfResample(&h, &x, &P3, &Q2, nullptr, nullptr);
    // With N = 10 and max(3, 2) = 3 the order is 60, hence 61 taps.
    const Array order(60), length(61), beta(5.0);
    // The cut-off is 1/max(p, q) = 1/3 of half the raised rate. Giving that edge twice leaves no
    // transition band between gain 1 and gain 0.
    const Array F = numrt::row({0, 1.0 / 3, 1.0 / 3, 1}), A = numrt::row({1, 1, 0, 0});
    const Array ls = mlfFirls(nullptr, &order, &F, &A, nullptr, nullptr);
    // The Kaiser window is a column and is turned to match the row of taps. The factor p makes up
    // for the p - 1 zeros put between samples, which would otherwise cut the gain to 1/3.
    const Array expected = numrt::times(ls, mlfKaiser(&length, &beta).transpose()) * Array(3.0);
    EXPECT_TRUE(closeArray(h, expected, 1e-15));
}

TEST_F(Resample, OrderZeroHoldsTheNearestSample)
{
    const Array x = wave(12), P(3), Q(1), zero(0.0);
    const Array y = mlfResample(nullptr, &x, &P, &Q, &zero, nullptr);
    ASSERT_EQ(y.numel(), 36);
    // y(n) = x(round((n - 1) q / p) + 1), and 0 past the end of x
    for (int n = 1; n <= 36; ++n) {
        // For n = 3, round(2/3) + 1 = 2, so the second sample is already the nearest. At n = 36,
        // round(35/3) + 1 = 13 lies past the 12 samples, and 0 is expected. Thirds never fall
        // halfway, so the rounding of ties plays no part.
        const int k = static_cast<int>(std::round((n - 1) / 3.0)) + 1;
        EXPECT_EQ(y.value(n), k <= 12 ? x.value(k) : 0.0) << n;
    }
}

TEST_F(Resample, BadArgumentsRaiseClearErrors)
{
    // Despite its name, half holds 1.5: positive but not whole, so it suits the P row and the N
    // row alike.
    const Array x = wave(10), two(2), zero(0.0), half(1.5), negative(-2), pair = numrt::row({2, 3});
    const Array text("abc"), empty, negativeN(-1), complexBeta(std::complex<double>(1, 2)),
        three(3);
    struct Case
    {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // The N and beta rows use the valid, unequal factors 2 and 3, so that a filter is really
    // needed; with equal factors x would come back unchanged.
    const Case cases[] = {
        {"p zero", [&] { mlfResample(nullptr, &x, &zero, &two, nullptr, nullptr); },
         "P must be a positive integer."},
        {"p fractional", [&] { mlfResample(nullptr, &x, &half, &two, nullptr, nullptr); },
         "P must be a positive integer."},
        {"p vector", [&] { mlfResample(nullptr, &x, &pair, &two, nullptr, nullptr); },
         "P must be a positive integer."},
        {"q negative", [&] { mlfResample(nullptr, &x, &two, &negative, nullptr, nullptr); },
         "Q must be a positive integer."},
        {"q text", [&] { mlfResample(nullptr, &x, &two, &text, nullptr, nullptr); },
         "Q must be a positive integer."},
        {"x text", [&] { mlfResample(nullptr, &text, &two, &two, nullptr, nullptr); },
         "X must be numeric."},
        {"x empty", [&] { mlfResample(nullptr, &empty, &two, &two, nullptr, nullptr); },
         "X must not be empty."},
        {"N negative", [&] { mlfResample(nullptr, &x, &two, &three, &negativeN, nullptr); },
         "N must be a non-negative integer or a filter."},
        {"N fractional", [&] { mlfResample(nullptr, &x, &two, &three, &half, nullptr); },
         "N must be a non-negative integer or a filter."},
        {"beta complex", [&] { mlfResample(nullptr, &x, &two, &three, nullptr, &complexBeta); },
         "BETA must be a real, finite scalar."},
        {"two inputs", [&] { mlfResample(nullptr, &x, &two, nullptr, nullptr, nullptr); },
         "Not enough input arguments."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf(c.call).message(), c.message);
    }
}

} // namespace
