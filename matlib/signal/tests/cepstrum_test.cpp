#include "LibraryFixture.h"
#include "XformOracle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;
using xform_test::near;
using xform_test::values;
using xform_test::wave;

using Rceps = StartedLibrary;
using Cceps = StartedLibrary;

TEST_F(Rceps, MatchesTheReferenceForEvenAndOddLengths)
{
    const xform_test::Oracle data("rceps.txt");
    for (int n : {7, 8, 33, 64}) {
        SCOPED_TRACE(n);
        const Array x = wave(n);
        Array ym;
        const Array y = mlfRceps(&ym, &x);
        EXPECT_TRUE(near(y, data["cep_" + std::to_string(n)]));
        EXPECT_TRUE(near(ym, data["minphase_" + std::to_string(n)]));
    }
    const Array row = xform_test::wave2(9).transpose();
    Array ym;
    EXPECT_TRUE(near(mlfRceps(&ym, &row), data["cep_row"]));
    EXPECT_TRUE(near(ym, data["minphase_row"]));
    const Array columns = horzcat(wave(16), xform_test::wave2(16));
    EXPECT_TRUE(near(mlfRceps(nullptr, &columns), data["cep_columns"]));
}

// A minimum-phase sequence is its own reconstruction; its mirror image (all zeros outside the
// unit circle) reconstructs to it.
TEST_F(Rceps, ReconstructsTheMinimumPhaseSequence)
{
    Array minimum = zeros(1, 64), maximum = zeros(1, 64);
    minimum(span(1, 3)) = values({1, 0.5, 0.06});
    maximum(span(1, 3)) = values({0.06, 0.5, 1});
    for (const Array& x : {minimum, maximum}) {
        Array ym;
        mlfRceps(&ym, &x);
        EXPECT_TRUE(near(ym, minimum, 1e-12));
    }
}

TEST_F(Rceps, RejectsInputsItCannotUse)
{
    const Array text("abc"), empty, matrix = ones(3, 2);
    Array ym;
    EXPECT_EQ(errorOf([&] { mlfRceps(nullptr, &text); }).message(), "X must be numeric.");
    EXPECT_EQ(errorOf([&] { mlfRceps(nullptr, &empty); }).message(),
              "X must be a non-empty vector or matrix.");
    EXPECT_EQ(errorOf([&] { mlfRceps(&ym, &matrix); }).message(),
              "The minimum-phase reconstruction needs a vector X.");
    EXPECT_NE(errorOf([&] { mlfRceps(nullptr, nullptr); }).message(), "");
}

// x = 1 - a z^-1 (|a| < 1) has the cepstrum log(1 - a z^-1) = -sum a^k z^-k / k.
TEST_F(Cceps, GivesTheCepstrumOfAFirstOrderSequence)
{
    const double a = 0.6;
    const int n = 128;
    const Array x = values({1, -a}), N(n);
    Array nd;
    const Array xhat = mlfCceps(&nd, nullptr, &x, &N);
    ASSERT_EQ(xhat.dims(), (Dims{1, n}));
    EXPECT_EQ(nd.value(1), 0.0);
    Array expected = zeros(1, n);
    for (int k = 1; k < n / 2; ++k)
        expected(k + 1) = -std::pow(a, k) / k;
    EXPECT_TRUE(near(xhat, expected, 1e-13));
}

// An impulse response delayed by d samples gives nd = -d (the delay added to undo it) and the
// cepstrum of the undelayed response; a minimum-phase response gives nd = 0.
TEST_F(Cceps, TakesOutTheDelayOfAShiftedResponse)
{
    const Array h = values({1, -0.4, 0.2, 0.05}, false), N(64);
    Array nd0;
    const Array reference = mlfCceps(&nd0, nullptr, &h, &N);
    EXPECT_EQ(nd0.value(1), 0.0);
    for (int d : {1, 3, 10, 20}) {
        SCOPED_TRACE(d);
        const Array shifted = vertcat(zeros(d, 1), h);
        Array nd;
        const Array xhat = mlfCceps(&nd, nullptr, &shifted, &N);
        EXPECT_EQ(nd.value(1), -d);
        EXPECT_TRUE(near(xhat, reference, 1e-12));
    }
    const Array impulse = vertcat(zeros(5, 1), Array(1.0));
    Array nd;
    mlfCceps(&nd, nullptr, &impulse, &N);
    EXPECT_EQ(nd.value(1), -5.0);
}

// icceps(cceps(x, n), nd, n) is x padded to n samples, for mixed phase and delays at even n.
// At odd n the era's delay line pi * nd * k / nh is not a whole-period line, so only sequences
// with nd = 0 (here minimum-phase ones) round-trip exactly there.
TEST_F(Cceps, RoundTripsThroughIcceps)
{
    const Array mixed = values({0.3, -1.0, 2.0, 0.4, -0.2, 0.1});
    struct Case
    {
        Array x;
        int n;
    };
    const Array minimum = values({1, -0.4, 0.2, 0.05}, false);
    const Case cases[] = {{mixed, 64},    {mixed, 6},    {vertcat(zeros(7, 1), wave(20)), 128},
                          {wave(40), 40}, {minimum, 63}, {minimum, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const Array N(c.n);
        Array nd;
        const Array xhat = mlfCceps(&nd, nullptr, &c.x, &N);
        const Array back = mlfIcceps(&xhat, &nd, &N);
        Array expected = c.x.isRow() ? zeros(1, c.n) : zeros(c.n, 1);
        expected(span(1, c.x.numel())) = c.x;
        EXPECT_TRUE(near(back, expected, 1e-12));
    }
    // default lengths on both sides
    Array nd;
    const Array xhat = mlfCceps(&nd, nullptr, &mixed, nullptr);
    EXPECT_TRUE(near(mlfIcceps(&xhat, &nd, nullptr), mixed, 1e-12));
}

TEST_F(Cceps, RejectsInputsItCannotUse)
{
    const Array x = values({1, 0.5}), complexX(std::complex<double>(1, 1)), one(1.0), half(2.5),
                text("ab"), matrix = ones(2, 2);
    Array nd, third;
    EXPECT_EQ(errorOf([&] { mlfCceps(nullptr, nullptr, &complexX, nullptr); }).message(),
              "X must be real.");
    EXPECT_EQ(errorOf([&] { mlfCceps(nullptr, nullptr, &matrix, nullptr); }).message(),
              "X must be a non-empty vector.");
    EXPECT_EQ(errorOf([&] { mlfCceps(nullptr, nullptr, &text, nullptr); }).message(),
              "X must be numeric.");
    EXPECT_EQ(errorOf([&] { mlfCceps(nullptr, nullptr, &x, &one); }).message(),
              "N must be a whole number of at least 2.");
    EXPECT_EQ(errorOf([&] { mlfCceps(nullptr, nullptr, &x, &half); }).message(),
              "N must be a whole number of at least 2.");
    const Array single(1.0);
    EXPECT_EQ(errorOf([&] { mlfCceps(nullptr, nullptr, &single, nullptr); }).message(),
              "The FFT length must be at least 2.");
    EXPECT_EQ(errorOf([&] { mlfCceps(&nd, &third, &x, nullptr); }).message(),
              "The third output of cceps (the rooting method) is not available.");

    EXPECT_NE(errorOf([&] { mlfIcceps(&x, nullptr, nullptr); }).message(), "");
    EXPECT_EQ(errorOf([&] { mlfIcceps(&x, &half, nullptr); }).message(),
              "ND must be a real whole number.");
    EXPECT_EQ(errorOf([&] { mlfIcceps(&x, &x, nullptr); }).message(),
              "ND must be a real whole number.");
    const Array zero(0.0);
    EXPECT_EQ(errorOf([&] { mlfIcceps(&x, &zero, &zero); }).message(),
              "N must be a whole number of at least 1.");
}

} // namespace
