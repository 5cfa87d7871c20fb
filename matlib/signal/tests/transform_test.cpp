/*
 * Exercises four signal routines, mlfHilbert, mlfCzt, mlfDatawrap and mlfSos2tf, through their C++
 * entry points, where a null pointer stands for an argument left out. Each routine is held against
 * stored reference results looked up by key, against values worked out in the test itself, or
 * both, and then against the exact text of its errors. The suites are aliases of one fixture,
 * StartedLibrary, so they differ in name only. The last argument of near, where given, is the
 * tolerance; 0 is used where the arithmetic has no rounding to forgive or two calls must agree
 * exactly.
 */
#include "LibraryFixture.h"
#include "XformOracle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;
using xform_test::near;
using xform_test::values;
using xform_test::wave;
using xform_test::wave2;
using Complex = std::complex<double>;

using Hilbert = StartedLibrary;
using Czt = StartedLibrary;
using Datawrap = StartedLibrary;
using Sos2tf = StartedLibrary;

TEST_F(Hilbert, MatchesTheReference)
{
    // The second argument of mlfHilbert is the transform length. Five samples with length 8 cover
    // padding, and nine samples with length 6 cover cutting. Even and odd lengths are separate
    // cases because only an even-length spectrum has a Nyquist bin, which needs its own weight.
    const xform_test::Oracle data("hilbert.txt");
    const Array even = wave(8), odd = wave(7), row = wave(7).transpose(),
                columns = horzcat(wave(6), wave2(6)), five = wave(5), nine = wave(9), eight(8.0),
                six(6.0), single(2.5);
    EXPECT_TRUE(near(mlfHilbert(&even, nullptr), data["even"]));
    EXPECT_TRUE(near(mlfHilbert(&odd, nullptr), data["odd"]));
    EXPECT_TRUE(near(mlfHilbert(&row, nullptr), data["row"]));
    EXPECT_TRUE(near(mlfHilbert(&columns, nullptr), data["columns"]));
    EXPECT_TRUE(near(mlfHilbert(&five, &eight), data["padded"]));
    EXPECT_TRUE(near(mlfHilbert(&nine, &six), data["cut"]));
    EXPECT_TRUE(near(mlfHilbert(&single, nullptr), data["single"]));
}

// cos(w k) with a whole number of periods has the analytic signal exp(i w k).
TEST_F(Hilbert, OfACosineIsTheAnalyticSignal)
{
    // With w = 2 pi 5 / n the signal holds exactly five periods, so its energy sits in one pair of
    // bins and the closed form holds to rounding. Five must stay below n / 2, which is why 16 is
    // about as short as n can get here. Both parities appear at a short and a longer length.
    for (int n : {16, 17, 256, 255}) {
        SCOPED_TRACE(n);
        const double w = 2 * M_PI * 5 / n;
        Array x = zeros(n, 1), expected = zeros(n, 1);
        for (int k = 0; k < n; ++k) {
            x(k + 1) = std::cos(w * k + 0.3);
            expected(k + 1) = Array(std::polar(1.0, w * k + 0.3));
        }
        EXPECT_TRUE(near(mlfHilbert(&x, nullptr), expected, 1e-12));
    }
}

TEST_F(Hilbert, IgnoresTheImaginaryPartAndRejectsBadLengths)
{
    // The variable half holds 2.5, so the two length errors cover a whole number below 1 and a
    // fractional one above it.
    const Array z = complex(wave(8), wave2(8)), x = wave(8), zero(0.0), half(2.5), text("ab");
    // Tolerance 0: dropping the imaginary part has to give the very same result as passing the
    // real part alone.
    EXPECT_TRUE(near(mlfHilbert(&z, nullptr), mlfHilbert(&x, nullptr), 0));
    EXPECT_EQ(errorOf([&] { mlfHilbert(&x, &zero); }).message(),
              "N must be a whole number of at least 1.");
    EXPECT_EQ(errorOf([&] { mlfHilbert(&x, &half); }).message(),
              "N must be a whole number of at least 1.");
    EXPECT_EQ(errorOf([&] { mlfHilbert(&text, nullptr); }).message(), "X must be numeric.");
}

TEST_F(Czt, MatchesTheReference)
{
    const xform_test::Oracle data("czt.txt");
    // The arguments run x, M, W, A, and the transform is taken at the points a w^-k. Here they
    // start at radius 0.9 and angle 0.1 and advance by 0.3 radians, since w has angle -0.3 and is
    // raised to a negative power.
    const Array x6 = wave(6), m9(9.0), w9(std::polar(1.0, -0.3)), a9(std::polar(0.9, 0.1));
    EXPECT_TRUE(near(mlfCzt(&x6, &m9, &w9, &a9), data["spiral"], 1e-12));
    const Array x8 = wave(8);
    EXPECT_TRUE(near(mlfCzt(&x8, nullptr, nullptr, nullptr), data["default"], 1e-12));
    const Array columns = horzcat(wave(6), wave2(6)), m4(4.0), w4(std::polar(1.0, -0.2)), a1(1.0);
    EXPECT_TRUE(near(mlfCzt(&columns, &m4, &w4, &a1), data["columns"], 1e-12));
    const Array row = wave(5).transpose(), m7(7.0), w7(std::polar(1.0, -0.45)), a7(1.1);
    EXPECT_TRUE(near(mlfCzt(&row, &m7, &w7, &a7), data["row"], 1e-12));
    // Fewer output points than input samples: M is 3 for 12 samples.
    const Array x12 = wave(12), m3(3.0), w3(std::polar(1.0, -0.05)), a3(std::polar(1.0, 0.2));
    EXPECT_TRUE(near(mlfCzt(&x12, &m3, &w3, &a3), data["short"], 1e-12));
}

// g(k) = sum over j of x(j) (a w^-k)^-j, against the chirp algorithm's FFTs: the sum is exact
// to rounding, the FFT route to a few hundred ulps of the largest value.
TEST_F(Czt, AgreesWithTheDirectSum)
{
    struct Case
    {
        int n, m;
        Complex w, a;
    };
    // The cases vary n against m and the path of the points: a single sample and point; more
    // points than samples on a radius shrinking from 0.95, as |w| is 1.001; seven points 2 pi /
    // 300 apart, finer than the 2 pi / 100 spacing of a 100-point DFT; and a radius growing from
    // 1.02, stepping clockwise.
    const Case cases[] = {{1, 1, std::polar(1.0, -0.5), 1.0},
                          {10, 25, std::polar(1.001, -0.11), std::polar(0.95, 0.3)},
                          {100, 7, std::polar(1.0, -2 * M_PI / 300), 1.0},
                          {33, 64, std::polar(0.999, 0.07), std::polar(1.02, -0.4)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const Array x = complex(wave(c.n), wave2(c.n)), M(c.m), W(c.w), A(c.a);
        Array expected = zeros(c.m, 1);
        for (int k = 0; k < c.m; ++k) {
            Complex sum = 0.0;
            // Each point is computed afresh from its power rather than by repeated multiplication,
            // so rounding does not build up along k.
            const Complex zk = c.a * std::pow(c.w, -static_cast<double>(k));
            for (int j = 0; j < c.n; ++j)
                sum += x.complexValue(j + 1) * std::pow(zk, -static_cast<double>(j));
            expected(k + 1) = Array(sum);
        }
        EXPECT_TRUE(near(mlfCzt(&x, &M, &W, &A), expected, 1e-11));
    }
}

TEST_F(Czt, RejectsBadParameters)
{
    const Array x = wave(4), two = values({1, 2}), zero(0.0), half(1.5), m(3.0);
    EXPECT_EQ(errorOf([&] { mlfCzt(&x, &two, nullptr, nullptr); }).message(),
              "Inputs M, W and A must be scalars.");
    EXPECT_EQ(errorOf([&] { mlfCzt(&x, &m, &two, nullptr); }).message(),
              "Inputs M, W and A must be scalars.");
    EXPECT_EQ(errorOf([&] { mlfCzt(&x, &half, nullptr, nullptr); }).message(),
              "M must be a whole number of at least 1.");
    EXPECT_EQ(errorOf([&] { mlfCzt(&x, &m, &zero, nullptr); }).message(),
              "W and A must be finite and non-zero.");
    EXPECT_EQ(errorOf([&] { mlfCzt(&x, &m, nullptr, &zero); }).message(),
              "W and A must be finite and non-zero.");
    // 1e8 passes the whole-number check on M, so this reaches the separate limit on the transform
    // length.
    const Array huge(1e8);
    EXPECT_EQ(errorOf([&] { mlfCzt(&x, &huge, nullptr, nullptr); }).message(),
              "The transform is too long.");
    const Array empty;
    EXPECT_EQ(errorOf([&] { mlfCzt(&empty, nullptr, nullptr, nullptr); }).message(),
              "X must be a non-empty vector or matrix.");
}

TEST_F(Datawrap, SumsSegmentsOfTheWrapLength)
{
    struct Case
    {
        Array x;
        int nfft;
        Array expected;
    };
    // Sample j is added to slot j modulo nfft. Seven samples wrapped at 3 give 1+4+7 = 12, 2+5 = 7
    // and 3+6 = 9. A length equal to the input changes nothing, a longer one pads with zeros, 1
    // sums everything, and an empty input still yields nfft zeros.
    const Case cases[] = {
        {values({1, 2, 3, 4, 5, 6, 7}), 3, values({12, 7, 9})},
        {values({1, 2, 3, 4, 5, 6, 7}, false), 7, values({1, 2, 3, 4, 5, 6, 7}, false)},
        {values({1, 2, 3}, false), 5, values({1, 2, 3, 0, 0}, false)},
        {values({1, 2, 3, 4}), 1, Array(10.0)},
        {Array(), 2, values({0, 0}, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nfft);
        const Array n(c.nfft);
        EXPECT_TRUE(near(mlfDatawrap(&c.x, &n), c.expected, 0));
    }
    // Real and imaginary parts wrap independently: 1+3 = 4 and 2 for the real part, 1-1 = 0 and 0
    // for the imaginary part.
    const Array z = complex(values({1, 2, 3}), values({1, 0, -1})), two(2.0);
    EXPECT_TRUE(near(mlfDatawrap(&z, &two), complex(values({4, 2}), values({0, 0})), 0));
}

TEST_F(Datawrap, RejectsBadArguments)
{
    const Array x = values({1, 2}), matrix = ones(2, 2), zero(0.0), half(1.5);
    // Both arguments are bad here, so the message also pins the order of the checks: X comes
    // before NFFT.
    EXPECT_EQ(errorOf([&] { mlfDatawrap(&matrix, &half); }).message(), "X must be a vector.");
    EXPECT_EQ(errorOf([&] { mlfDatawrap(&x, &zero); }).message(),
              "NFFT must be a whole number of at least 1.");
    EXPECT_EQ(errorOf([&] { mlfDatawrap(&x, &half); }).message(),
              "NFFT must be a whole number of at least 1.");
    // A missing NFFT has to raise some error; its wording is left open.
    EXPECT_NE(errorOf([&] { mlfDatawrap(&x, nullptr); }).message(), "");
}

TEST_F(Sos2tf, MatchesTheReference)
{
    const xform_test::Oracle data("sos2tf.txt");
    const Array sos3 = data["sos3"];
    // The denominator comes back through the first argument and the numerator as the return value.
    // Every call overwrites a, so it must be checked before the next call.
    Array a;
    EXPECT_TRUE(near(mlfSos2tf(&a, &sos3, nullptr), data["b3"]));
    EXPECT_TRUE(near(a, data["a3"]));
    const Array sos2 = sos3(span(1, 2), all), g(0.25);
    EXPECT_TRUE(near(mlfSos2tf(&a, &sos2, &g), data["bg"]));
    EXPECT_TRUE(near(a, data["ag"]));
    const Array sos1 = sos3(2, all);
    EXPECT_TRUE(near(mlfSos2tf(&a, &sos1, nullptr), data["b1"]));
    EXPECT_TRUE(near(a, data["a1"]));
}

// First-order sections end in a zero coefficient; the product keeps all 2L + 1 coefficients.
TEST_F(Sos2tf, KeepsEveryCoefficientOfTheCascade)
{
    // A row holds b0 b1 b2 a0 a1 a2. For shelfAndPeak the numerators multiply as (1, 0.5, 0) * (1,
    // 1, 1) = (1, 1.5, 1.5, 0.5, 0). The inputs are sums of a few powers of two, so the products
    // are exact in binary and tolerance 0 is fair.
    const Array firstOrder = matrix({{1, 0.5, 0, 1, -0.5, 0}});
    const Array shelfAndPeak = matrix({{1, 0.5, 0, 1, -0.5, 0}, {1, 1, 1, 1, 0, 0.25}});
    const Array twoShelves = matrix({{1, 0.5, 0, 1, -0.5, 0}, {2, 1, 0, 1, 0.25, 0}});
    Array a;
    EXPECT_TRUE(near(mlfSos2tf(&a, &firstOrder, nullptr), values({1, 0.5, 0}), 0));
    EXPECT_TRUE(near(a, values({1, -0.5, 0}), 0));
    EXPECT_TRUE(near(mlfSos2tf(&a, &shelfAndPeak, nullptr), values({1, 1.5, 1.5, 0.5, 0}), 0));
    EXPECT_TRUE(near(a, values({1, -0.5, 0.25, -0.125, 0}), 0));
    EXPECT_TRUE(near(mlfSos2tf(&a, &twoShelves, nullptr), values({2, 2, 0.5, 0, 0}), 0));
    EXPECT_TRUE(near(a, values({1, -0.25, -0.125, 0, 0}), 0));
}

TEST_F(Sos2tf, RejectsAMatrixThatIsNotLBy6)
{
    const Array five = ones(2, 5), g = values({1, 2}), sos = ones(1, 6), empty = zeros(0, 6);
    EXPECT_EQ(errorOf([&] { mlfSos2tf(nullptr, &five, nullptr); }).message(),
              "Size of SOS matrix must be Lx6.");
    EXPECT_EQ(errorOf([&] { mlfSos2tf(nullptr, &sos, &g); }).message(),
              "The gain G must be a scalar.");
    // The output starts out non-empty so that the last check proves the call replaced it. A 0x6
    // matrix is accepted as a cascade without sections and gives empty results, not an error.
    Array a(1.0);
    EXPECT_TRUE(mlfSos2tf(&a, &empty, nullptr).isEmpty());
    EXPECT_TRUE(a.isEmpty());
}

} // namespace
