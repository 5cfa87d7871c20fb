/*
 * Checks two library functions: one returns a pair of interpolation filters, the other changes the
 * sampling rate of impulse responses. The filters are compared with a formula written out here,
 * windowedIdeal, which multiplies an ideal low-pass by the window from kaiserAt. The resampler is
 * compared with the library's own resample function, rescaled by q / p, on the decaying cosines
 * that decaying produces. Both groups run on the same StartedLibrary fixture under two names,
 * which keeps their tests listed apart.
 */
#include "DesignChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace numrt;
using namespace design_test;

using Createresamplingfilters = StartedLibrary;
using Sresample = StartedLibrary;

// The Kaiser window of n points with parameter beta, sample k (counted from 0).
double kaiserAt(int n, double beta, int k)
{
    // Maps sample 0 to -1 and sample n - 1 to 1, so n must be at least 2.
    const double r = 2.0 * k / (n - 1) - 1.0;
    // The max keeps rounding at the two ends from putting a tiny negative number under the root.
    // The window is 1 in the middle and 1 / I0(beta) at the ends.
    return std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1 - r * r))) /
           std::cyl_bessel_i(0.0, beta);
}

// gain times the ideal low-pass of cut-off fc (normalised), centred on the middle of n taps,
// times the Kaiser window: the least-squares design with a zero-width transition band.
double windowedIdeal(int n, double fc, double beta, double gain, int k)
{
    // For odd n the middle tap has m = 0, where the quotient below would be 0 / 0; its limit is
    // fc.
    const double m = k - (n - 1) / 2.0;
    const double ideal = m == 0 ? fc : std::sin(pi * fc * m) / (pi * m);
    return gain * ideal * kaiserAt(n, beta, k);
}

// The filters are symmetric, so only the first half and the centre tap are stored: (121 + 1) / 2 =
// 61 and (3201 + 1) / 2 = 1601 values. Gain times cut-off is 1 for both, 2 * 0.5 and 160 *
// 0.00625, which makes each centre tap 1.
TEST_F(Createresamplingfilters, HalvesOfTheWindowedIdealInterpolators)
{
    Array hfold, hDelay;
    const Array h = mlfCreateresamplingfilters(&hfold, &hDelay);
    ASSERT_EQ(h.rows(), 1691);
    ASSERT_EQ(h.cols(), 2);
    EXPECT_TRUE(near(hfold, row({61, 1601}), 0.0));
    EXPECT_TRUE(near(hDelay, row({5, 10}), 0.0));
    for (int k = 0; k < 61; ++k)
        EXPECT_NEAR(h.value(k + 1, 1), windowedIdeal(121, 0.5, 10, 2, k), 1e-12) << k;
    for (int k = 0; k < 1601; ++k)
        EXPECT_NEAR(h.value(k + 1, 2), windowedIdeal(3201, 0.00625, 5, 160, k), 1e-12) << k;
    // the half-band shape: centre tap 1, every second tap from it zero, zeros past the halves
    EXPECT_NEAR(h.value(61, 1), 1.0, 1e-12);
    // Odd rows lie an even number of taps from the centre in row 61, where sin(pi * m / 2)
    // vanishes. These zeros are computed, hence the tolerance; the padding below must be exactly
    // zero.
    for (int r = 1; r <= 59; r += 2)
        EXPECT_NEAR(h.value(r, 1), 0.0, 1e-12) << r;
    for (int r = 62; r <= 1691; ++r)
        EXPECT_EQ(h.value(r, 1), 0.0);
    for (int r = 1602; r <= 1691; ++r)
        EXPECT_EQ(h.value(r, 2), 0.0);
    // the same on every call
    EXPECT_TRUE(near(mlfCreateresamplingfilters(nullptr, nullptr), h, 0.0));
}

TEST_F(Createresamplingfilters, TakesNoInput)
{
    const Array a(1.0);
    const Array* in[] = {&a};
    Results out(1);
    EXPECT_EQ(errorOf([&] { mlxCreateresamplingfilters(1, out.data(), 1, in); }).message(),
              "Run-time Error: File: createresamplingfilters Line: 1 Column: 1 The function "
              "\"createresamplingfilters\" was called with more than the declared number of "
              "inputs (0).");
}

// Each column gets its own frequency, 0.2 * j radians per sample, so swapped or mixed columns
// cannot pass unnoticed.
Array decaying(int n, int columns)
{
    Array x = zeros(n, columns);
    for (int j = 1; j <= columns; ++j)
        for (int k = 0; k < n; ++k)
            x(k + 1, j) = std::exp(-0.05 * k) * std::cos(0.2 * j * k);
    return x;
}

TEST_F(Sresample, EqualRatesReturnTheData)
{
    const Array x = decaying(100, 2), r(96000.0);
    Array h;
    // Zero tolerance: with equal rates the samples come back untouched, and the filter reported is
    // the single tap 1.
    EXPECT_TRUE(near(mlfSresample(&h, &x, &r, &r, nullptr, nullptr), x, 0.0));
    EXPECT_TRUE(near(h, Array(1.0), 0.0));
}

TEST_F(Sresample, ResultsAreTheResamplingScaledByQOverP)
{
    struct Case
    {
        double p, q;
        int rows;
        Array n1, n2;
    };
    // The row count is 1000 * p / q rounded up: 44100 / 48000 gives 918.75, so 919. An empty n1 or
    // n2 stands for an argument left out.
    const std::vector<Case> cases{{44100, 48000, 919, Array(), Array()},
                                  {96000, 48000, 2000, Array(), Array()},
                                  {48000, 96000, 500, Array(4.0), Array()},
                                  {3, 2, 1500, Array(6.0), Array(8.0)}};
    const Array x = decaying(1000, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p / c.q);
        const Array p(c.p), q(c.q);
        Array h;
        const Array y = mlfSresample(&h, &x, &p, &q, c.n1.isEmpty() ? nullptr : &c.n1,
                                     c.n2.isEmpty() ? nullptr : &c.n2);
        EXPECT_EQ(y.rows(), c.rows);
        EXPECT_EQ(y.cols(), 2);
        // Arguments go to resample by position, so a case may set n2 only together with n1; alone
        // it would land in the place of n1.
        std::vector<Array> args{x, p, q};
        if (!c.n1.isEmpty())
            args.push_back(c.n1);
        if (!c.n2.isEmpty())
            args.push_back(c.n2);
        const std::vector<Array> plain = feval("resample", 2, args);
        EXPECT_TRUE(near(y, plain[0] * Array(c.q / c.p), 1e-14));
        EXPECT_TRUE(near(h, plain[1] * Array(c.q / c.p), 1e-14));
    }
}

TEST_F(Sresample, UpsamplingKeepsTheLevelOfAnImpulseResponse)
{
    // The response starts after 32 silent samples, so that the interpolating kernel's leading
    // half, which resample's alignment cuts off before the first sample, carries nothing.
    const Array x = vertcat(zeros(32, 1), decaying(368, 1)), p(96000.0), q(48000.0);
    const Array y = mlfSresample(nullptr, &x, &p, &q, nullptr, nullptr);
    ASSERT_EQ(y.rows(), 800);
    // every second output sample is the input halved; the response at DC keeps its level
    for (int k = 1; k <= 300; ++k)
        EXPECT_NEAR(y.value(2 * k - 1), x.value(k) / 2, 1e-2) << k;
    // Twice as many samples at half the height leave the sum, which is the response at DC,
    // unchanged.
    EXPECT_NEAR(sum(y).scalar(), sum(x).scalar(), 1e-3 * std::abs(sum(x).scalar()));
}

TEST_F(Sresample, Messages)
{
    // The value 1.5 is positive but not whole, and it is tried in each rate position in turn.
    const Array x = decaying(10, 1), good(2.0), bad(1.5);
    EXPECT_EQ(errorOf([&] { mlfSresample(nullptr, &x, &bad, &good, nullptr, nullptr); }).message(),
              "P must be a positive integer.");
    EXPECT_EQ(errorOf([&] { mlfSresample(nullptr, &x, &good, &bad, nullptr, nullptr); }).message(),
              "Q must be a positive integer.");
    // A null rate counts as an argument not given.
    EXPECT_EQ(
        errorOf([&] { mlfSresample(nullptr, &x, &good, nullptr, nullptr, nullptr); }).message(),
        "Not enough input arguments.");
    const Array* in[] = {&x, &good, &good, &good, &good, &good};
    Results out(3);
    EXPECT_EQ(errorOf([&] { mlxSresample(1, out.data(), 6, in); }).message(),
              "Run-time Error: File: sresample Line: 1 Column: 1 The function \"sresample\" was "
              "called with more than the declared number of inputs (5).");
    EXPECT_EQ(errorOf([&] { mlxSresample(3, out.data(), 3, in); }).message(),
              "Run-time Error: File: sresample Line: 1 Column: 1 The function \"sresample\" was "
              "called with more than the declared number of outputs (2).");
}

} // namespace
