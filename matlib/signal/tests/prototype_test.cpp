/*
 * Checks the low-pass, high-pass, band-pass and band-stop transforms and the bilinear transform
 * mainly by their frequency responses. A Butterworth prototype is built as state-space matrices,
 * passed through a transform, and evaluated on the imaginary axis, or on the unit circle once it
 * is digital, where the gain is known in advance. Transfer-function results are evaluated as
 * ratios of polynomials and held against the state-space response or the analogue original. One
 * bilinear test compares with stored reference data instead, and the two rejection tests compare
 * error texts.
 */
#include "LibraryFixture.h"
#include "XformOracle.h"

#include <numrt/Numrt.h>

#include <vector>

namespace {

using namespace numrt;
using xform_test::near;
using xform_test::values;
using Complex = std::complex<double>;

using Prototype = StartedLibrary;
using Bilinear = StartedLibrary;

// The member order matters: butterworth fills the struct by position as A, B, C, D. The helpers
// here treat it as one input and one output, so b is a column, c a row and d a scalar.
struct System
{
    Array a, b, c, d;
};

// The Butterworth low-pass prototype of order n (cut-off 1 rad/s) in controller form.
System butterworth(int n)
{
    Array poles = zeros(n, 1);
    // The angles place the poles on the left half of the unit circle. For n = 2 they are 3 pi/4
    // and 5 pi/4, which gives the denominator s^2 + 1.414 s + 1.
    for (int k = 1; k <= n; ++k)
        poles(k) = Array(std::polar(1.0, M_PI * (2 * k + n - 1) / (2 * n)));
    // Complex poles come in conjugate pairs, so the exact coefficients are real; real() drops the
    // imaginary rounding residue.
    const Array den = real(poly(poles));
    Array a = zeros(n, n), b = zeros(n, 1), c = zeros(1, n);
    // The first row takes the negated coefficients after the leading 1, and the ones below the
    // diagonal chain the states. For n = 2, A = [-1.414 -1; 1 0], and with b = [1; 0] and c = [0
    // 1] the response is 1/(s^2 + 1.414 s + 1), whose gain at 0 is 1.
    for (int j = 1; j <= n; ++j)
        a(1, j) = -den.value(j + 1);
    for (int i = 2; i <= n; ++i)
        a(i, i - 1) = 1.0;
    b(1) = 1.0;
    c(n) = 1.0;
    return {a, b, c, Array(0.0)};
}

// Uses the same poles as butterworth(n), so a numerator of 1 over this polynomial is the same
// filter. The two pole formulas must stay equal, or the comparison of the two forms fails.
Array butterworthDenominator(int n)
{
    Array poles = zeros(n, 1);
    for (int k = 1; k <= n; ++k)
        poles(k) = Array(std::polar(1.0, M_PI * (2 * k + n - 1) / (2 * n)));
    return real(poly(poles));
}

// C (sI - A)^-1 B + D by Gaussian elimination with partial pivoting.
Complex response(const System& s, Complex at)
{
    const int n = s.a.rows();
    std::vector<Complex> m(static_cast<std::size_t>(n * n)), x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // m is stored by rows, while complexValue counts from 1 down the columns. With n = 2, i =
        // 0 and j = 1 the index is 3, the element A(1, 2).
        for (int j = 0; j < n; ++j)
            m[i * n + j] = (i == j ? at : 0.0) - s.a.complexValue(j * n + i + 1);
        x[i] = s.b.complexValue(i + 1);
    }
    for (int col = 0; col < n; ++col) {
        // Without the row exchange the division by the pivot could fail: at s = 0 the prototype's
        // diagonal is zero from the second row on. The right-hand side x must be swapped along
        // with the rows.
        int pivot = col;
        for (int i = col + 1; i < n; ++i)
            if (std::abs(m[i * n + col]) > std::abs(m[pivot * n + col]))
                pivot = i;
        for (int j = 0; j < n; ++j)
            std::swap(m[col * n + j], m[pivot * n + j]);
        std::swap(x[col], x[pivot]);
        for (int i = col + 1; i < n; ++i) {
            const Complex f = m[i * n + col] / m[col * n + col];
            // Starting at col also clears the entry under the pivot; columns further left are
            // already zero.
            for (int j = col; j < n; ++j)
                m[i * n + j] -= f * m[col * n + j];
            x[i] -= f * x[col];
        }
    }
    // Back substitution from the last row up, in place: when row i is reached, x[j] for j > i
    // already holds the solution.
    for (int i = n - 1; i >= 0; --i) {
        for (int j = i + 1; j < n; ++j)
            x[i] -= m[i * n + j] * x[j];
        x[i] /= m[i * n + i];
    }
    Complex y = s.d.complexValue(1);
    for (int j = 0; j < n; ++j)
        y += s.c.complexValue(j + 1) * x[j];
    return y;
}

// Horner's rule with the highest power first: coefficients {1, 2} at 3 give 0 * 3 + 1 = 1, then 1
// * 3 + 2 = 5. An empty array gives 0.
Complex polynomialAt(const Array& p, Complex at)
{
    Complex v = 0.0;
    for (int k = 1; k <= p.numel(); ++k)
        v = v * at + p.complexValue(k);
    return v;
}

Complex ratioAt(const Array& num, const Array& den, Complex at)
{
    return polynomialAt(num, at) / polynomialAt(den, at);
}

// The trace messages print these as integers, so Low to Stop appear as 0 to 3.
enum class Kind { Low, High, Pass, Stop };

// State-space form: the new A is the return value, and B, C and D come back through the pointers.
// Low and High take only the frequency, so bw has no effect for them.
System transform(Kind kind, const System& s, double wo, double bw)
{
    const Array W(wo), B(bw);
    System t;
    switch (kind) {
    case Kind::Low:
        t.a = mlfLp2lp(&t.b, &t.c, &t.d, &s.a, &s.b, &s.c, &s.d, &W);
        break;
    case Kind::High:
        t.a = mlfLp2hp(&t.b, &t.c, &t.d, &s.a, &s.b, &s.c, &s.d, &W);
        break;
    case Kind::Pass:
        t.a = mlfLp2bp(&t.b, &t.c, &t.d, &s.a, &s.b, &s.c, &s.d, &W, &B);
        break;
    case Kind::Stop:
        t.a = mlfLp2bs(&t.b, &t.c, &t.d, &s.a, &s.b, &s.c, &s.d, &W, &B);
        break;
    }
    return t;
}

// Transfer-function form of the same four functions: the numerator is returned and the denominator
// arrives through the first output pointer. Numerator and denominator take the first two input
// places, so WO moves to the third and BW to the fourth, and the unused places are null.
std::pair<Array, Array> transformTf(Kind kind, const Array& num, const Array& den, double wo,
                                    double bw)
{
    const Array W(wo), B(bw);
    Array dent;
    Array numt;
    switch (kind) {
    case Kind::Low:
        numt = mlfLp2lp(&dent, nullptr, nullptr, &num, &den, &W, nullptr, nullptr);
        break;
    case Kind::High:
        numt = mlfLp2hp(&dent, nullptr, nullptr, &num, &den, &W, nullptr, nullptr);
        break;
    case Kind::Pass:
        numt = mlfLp2bp(&dent, nullptr, nullptr, &num, &den, &W, &B, nullptr, nullptr);
        break;
    case Kind::Stop:
        numt = mlfLp2bs(&dent, nullptr, nullptr, &num, &den, &W, &B, nullptr, nullptr);
        break;
    }
    return {numt, dent};
}

// The -3 dB frequencies (rad/s) of each transform and where the gain is 1 and 0.
struct Shape
{
    Kind kind;
    // Frequencies on the imaginary axis to be checked for squared gain 0.5, gain 1 and gain 0. An
    // empty list means no check of that sort, not that the filter has no such point.
    std::vector<double> halfPower, unity, zero;
};

std::vector<Shape> shapes(double wo, double bw)
{
    // The edges must differ by bw and multiply to wo^2, since (centre - bw/2)(centre + bw/2) =
    // centre^2 - bw^2/4. For wo = 3 and bw = 2 the centre is sqrt(10) = 3.162 and the edges are
    // 2.162 and 4.162, with product 9.
    const double centre = std::sqrt(wo * wo + bw * bw / 4);
    const double lower = centre - bw / 2, upper = centre + bw / 2; // lower * upper = wo^2
    // A high-pass gain only tends to 1, so it is probed at ten million times wo; at order 1 it
    // then falls short by about 5e-15, far inside the tolerance of 1e-6.
    return {{Kind::Low, {wo}, {0.0}, {}},
            {Kind::High, {wo}, {1e7 * wo}, {}},
            {Kind::Pass, {lower, upper}, {wo}, {}},
            {Kind::Stop, {lower, upper}, {0.0}, {wo}}};
}

TEST_F(Prototype, StateSpaceTransformsPutTheHalfPowerPointsWhereAsked)
{
    const double wo = 3.0, bw = 2.0;
    for (int n = 1; n <= 6; ++n)
        for (const Shape& shape : shapes(wo, bw)) {
            SCOPED_TRACE(testing::Message() << "order " << n << " kind " << int(shape.kind));
            const System t = transform(shape.kind, butterworth(n), wo, bw);
            // std::norm is the squared magnitude. A Butterworth prototype has squared gain 1/(1 +
            // w^(2n)), which is 0.5 at w = 1 whatever the order, so one expected value serves all
            // n.
            for (double w : shape.halfPower)
                EXPECT_NEAR(std::norm(response(t, Complex(0, w))), 0.5, 1e-12);
            for (double w : shape.unity)
                EXPECT_NEAR(std::abs(response(t, Complex(0, w))), 1.0, 1e-6);
            for (double w : shape.zero)
                EXPECT_LT(std::abs(response(t, Complex(0, w))), 1e-8);
        }
}

TEST_F(Prototype, TransferFunctionFormsGiveTheSameResponse)
{
    const double wo = 0.7, bw = 0.4;
    for (int n : {1, 2, 5})
        for (const Shape& shape : shapes(wo, bw)) {
            SCOPED_TRACE(testing::Message() << "order " << n << " kind " << int(shape.kind));
            const System t = transform(shape.kind, butterworth(n), wo, bw);
            const auto [num, den] =
                transformTf(shape.kind, Array(1.0), butterworthDenominator(n), wo, bw);
            // The denominator must come back scaled to a leading 1, exactly and not just within a
            // tolerance.
            EXPECT_EQ(den.value(1), 1.0);
            // One coefficient more than there are states. The band transforms double the order, so
            // n = 5 gives 10 states and 11 coefficients.
            ASSERT_EQ(den.numel(), t.a.rows() + 1);
            // 0.7 is wo itself, so the band-stop null is among the points.
            for (double w : {0.05, 0.3, 0.7, 1.1, 4.0}) {
                const Complex expected = response(t, Complex(0, w));
                // The bound is relative for gains above 1 and absolute below; a purely relative
                // one could not be met at the band-stop null, where the expected value is nearly
                // 0.
                EXPECT_LT(std::abs(ratioAt(num, den, Complex(0, w)) - expected),
                          1e-12 * std::max(1.0, std::abs(expected)));
            }
        }
}

// The numerator comes at the denominator's length, with leading zeros where its degree is lower,
// as the toolbox's route through state space gives it.
TEST_F(Prototype, TransferFunctionNumeratorHasTheDenominatorsLength)
{
    // The expected rows follow from substituting for s. Band-pass replaces s by (s^2 + wo^2)/(bw
    // s), so 1/(s+1) with wo = 3 and bw = 0.5 becomes 0.5 s/(s^2 + 0.5 s + 9), written {0, 0.5, 0}
    // over {1, 0.5, 9}.
    const struct
    {
        const char* name;
        Kind kind;
        std::vector<double> num, den;
        // bw is 0 in the low-pass and high-pass rows, because transformTf does not pass it on for
        // those kinds.
        double wo, bw;
        std::vector<double> numt, dent;
    } cases[] = {
        {"s/(s+1) to high-pass", Kind::High, {1, 0}, {1, 1}, 2, 0, {0, 2}, {1, 2}},
        {"s/(s+1) to low-pass", Kind::Low, {1, 0}, {1, 1}, 2, 0, {1, 0}, {1, 2}},
        {"1/(s+1) to low-pass", Kind::Low, {1}, {1, 1}, 2, 0, {0, 2}, {1, 2}},
        {"1/(s+1) to high-pass", Kind::High, {1}, {1, 1}, 2, 0, {1, 0}, {1, 2}},
        {"1/(s+1) to band-pass", Kind::Pass, {1}, {1, 1}, 3, 0.5, {0, 0.5, 0}, {1, 0.5, 9}},
        {"1/(s+1) to band-stop", Kind::Stop, {1}, {1, 1}, 3, 0.5, {1, 0, 9}, {1, 0.5, 9}},
        {"1/(s^2+s+1) to band-pass",
         Kind::Pass,
         {1},
         {1, 1, 1},
         1,
         1,
         {0, 0, 1, 0, 0},
         {1, 1, 3, 1, 1}},
        {"0 stays 0 at full length", Kind::Low, {0}, {1, 1}, 2, 0, {0, 0}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rowOf = [](const std::vector<double>& v) { return column(v).transpose(); };
        const auto [numt, dent] = transformTf(c.kind, rowOf(c.num), rowOf(c.den), c.wo, c.bw);
        ASSERT_EQ(numt.numel(), dent.numel());
        EXPECT_TRUE(near(numt, rowOf(c.numt), 1e-15)) << numt.numel();
        EXPECT_TRUE(near(dent, rowOf(c.dent), 1e-15));
    }
}

TEST_F(Prototype, RejectsBadArguments)
{
    const System s = butterworth(2);
    // Besides being a valid frequency, wo serves below as a 1x1 matrix of the wrong size for the
    // second-order system.
    const Array wo(1.0), zero(0.0), two = values({1, 2}), rect = ones(2, 3), den = values({1, 1}),
                                    longNum = values({1, 2, 3});
    Array b, c, d;
    EXPECT_EQ(errorOf([&] { mlfLp2lp(&b, &c, &d, &s.a, &s.b, &s.c, &s.d, &zero); }).message(),
              "The frequency WO must be a positive real scalar.");
    EXPECT_EQ(errorOf([&] { mlfLp2lp(&b, &c, &d, &s.a, &s.b, &s.c, &s.d, &two); }).message(),
              "The frequency WO must be a positive real scalar.");
    // Here wo stands in the place of D and the last input is null, so the call has seven inputs
    // and fits neither form.
    EXPECT_EQ(errorOf([&] { mlfLp2lp(&b, &c, &d, &s.a, &s.b, &s.c, &wo, nullptr); }).message(),
              "Wrong number of input arguments.");
    EXPECT_EQ(errorOf([&] { mlfLp2hp(&b, &c, &d, &rect, &s.b, &s.c, &s.d, &wo); }).message(),
              "The A matrix must be square.");
    EXPECT_EQ(errorOf([&] { mlfLp2bp(&b, &c, &d, &s.a, &wo, &s.c, &s.d, &wo, &wo); }).message(),
              "The A and B matrices must have the same number of rows.");
    EXPECT_EQ(errorOf([&] { mlfLp2bs(&b, &c, &d, &s.a, &s.b, &wo, &s.d, &wo, &wo); }).message(),
              "The A and C matrices must have the same number of columns.");
    EXPECT_EQ(errorOf([&] { mlfLp2bp(&b, &c, &d, &s.a, &s.b, &s.c, &s.d, &wo, &zero); }).message(),
              "The bandwidth BW must be a positive real scalar.");
    // A numerator of degree 2 over a denominator of degree 1 is improper and has no state-space
    // form.
    EXPECT_EQ(errorOf([&] {
                  mlfLp2lp(&b, nullptr, nullptr, &longNum, &den, &wo, nullptr, nullptr);
              }).message(),
              "Denominator must be higher or equal order than numerator.");
    const Array zeroDen = values({0, 0});
    EXPECT_EQ(errorOf([&] {
                  mlfLp2lp(&b, nullptr, nullptr, &wo, &zeroDen, &wo, nullptr, nullptr);
              }).message(),
              "The denominator must not be zero.");
}

TEST_F(Bilinear, MatchesTheReferenceWithTheSampleRate)
{
    const xform_test::Oracle data("bilinear.txt");
    // Columns select the zero-pole form and rows the transfer-function form. The trailing false
    // makes values() build a column.
    const Array fs(8.0), z = values({-0.5, -3}, false), k(3.0);
    // The poles are -1 + 2i, -1 - 2i and -4. As the complex ones are conjugates, the digital gain
    // is real, and kd must not be stored as complex.
    const Array p = complex(values({-1, -1, -4}, false), values({2, -2, 0}, false));
    Array pd, kd;
    EXPECT_TRUE(near(mlfBilinear(&pd, &kd, nullptr, &z, &p, &k, &fs, nullptr), data["zd"]));
    EXPECT_TRUE(near(pd, data["pd"]));
    EXPECT_TRUE(near(kd, data["kd"]));
    EXPECT_FALSE(kd.isComplex());
    // An empty zero list stands for an all-pole filter and must be accepted.
    const Array none, poles = values({-1, -2}, false);
    EXPECT_TRUE(
        near(mlfBilinear(&pd, &kd, nullptr, &none, &poles, &k, &fs, nullptr), data["zd_allpole"]));
    EXPECT_TRUE(near(pd, data["pd_allpole"]));
    EXPECT_TRUE(near(kd, data["kd_allpole"]));

    // In this form the sample rate is the third input, straight after the denominator, not the
    // fourth as with zeros, poles and gain.
    const Array num = values({0.5, 1, 2}), den = values({1, 2, 3, 4});
    Array dd;
    EXPECT_TRUE(
        near(mlfBilinear(&dd, nullptr, nullptr, &num, &den, &fs, nullptr, nullptr), data["num"]));
    EXPECT_TRUE(near(dd, data["den"]));
    // A constant over a first-order denominator covers a numerator shorter than the denominator.
    const Array one(1.0), first = values({1, 0.7}), two(2.0);
    EXPECT_TRUE(near(mlfBilinear(&dd, nullptr, nullptr, &one, &first, &two, nullptr, nullptr),
                     data["num_first"]));
    EXPECT_TRUE(near(dd, data["den_first"]));
}

// With the prewarp frequency fp the analogue response at 2 pi fp is the digital one at
// exp(2 pi i fp / fs), in both the zero-pole and the transfer-function forms.
TEST_F(Bilinear, PrewarpingMapsTheGivenFrequencyExactly)
{
    // The warp frequency is in hertz and must stay below half the rate, here 4.
    const double rate = 8.0, warp = 1.5;
    const Array fs(rate), fp(warp), num = values({0.5, 1, 2}), den = values({1, 2, 3, 4});
    const Complex analogue = ratioAt(num, den, Complex(0, 2 * M_PI * warp));
    // The matching point on the unit circle has the angle 2 pi * 1.5 / 8 = 1.178 rad.
    const Complex at = std::polar(1.0, 2 * M_PI * warp / rate);
    Array dd;
    const Array nd = mlfBilinear(&dd, nullptr, nullptr, &num, &den, &fs, &fp, nullptr);
    EXPECT_LT(std::abs(ratioAt(nd, dd, at) - analogue), 1e-12 * std::abs(analogue));

    const Array z = values({-0.5}, false), p = values({-1, -4}, false), k(3.0);
    // The analogue value written out from the lists below: 3 (s + 0.5)/((s + 1)(s + 4)) at s = 2
    // pi i fp. It has to be changed together with z, p and k.
    const Complex analogueZpk =
        3.0 * (Complex(0, 2 * M_PI * warp) + 0.5) /
        ((Complex(0, 2 * M_PI * warp) + 1.0) * (Complex(0, 2 * M_PI * warp) + 4.0));
    Array pd, kd;
    const Array zd = mlfBilinear(&pd, &kd, nullptr, &z, &p, &k, &fs, &fp);
    // Starts from the gain, multiplies by the distance to each zero and divides by the distance to
    // each pole. The loops take their own counts, since the transform may return more zeros than
    // it was given.
    Complex digital = kd.complexValue(1);
    for (int i = 1; i <= zd.numel(); ++i)
        digital *= at - zd.complexValue(i);
    for (int i = 1; i <= pd.numel(); ++i)
        digital /= at - pd.complexValue(i);
    EXPECT_LT(std::abs(digital - analogueZpk), 1e-12 * std::abs(analogueZpk));
}

// Digital Butterworth designs the way the crossover design makes them: the edges prewarped
// for fs = 2, the prototype transformed in state space, then the bilinear transform at fs = 2:
// the gain is 1/sqrt(2) at the normalised edges.
TEST_F(Bilinear, StateSpaceFormKeepsTheHalfPowerPointsOfPrewarpedDesigns)
{
    const double w1 = 0.2, w2 = 0.45;
    // This is 2 fs tan(pi wn / 2) with fs = 2, so the factor 4 must change with the rate used
    // below. 0.2 becomes 1.300 and 0.45 becomes 3.416, which gives the band designs a bandwidth of
    // 2.117 and a centre of 2.107.
    auto warp = [](double wn) { return 4 * std::tan(M_PI * wn / 2); };
    const double u1 = warp(w1), u2 = warp(w2);
    struct Case
    {
        Kind kind;
        double wo, bw;
        // Fractions of half the sample rate: 0 is z = 1 and 1 is z = -1.
        std::vector<double> edges, unity;
    };
    // The bilinear transform carries infinite frequency to z = -1, so the high-pass gain of 1 can
    // be checked at 1.0 itself. Band-pass lists no unity point, as its peak lies at the warped
    // centre and not at either end.
    const Case cases[] = {{Kind::Low, u1, 0, {w1}, {0.0}},
                          {Kind::High, u1, 0, {w1}, {1.0}},
                          {Kind::Pass, std::sqrt(u1 * u2), u2 - u1, {w1, w2}, {}},
                          {Kind::Stop, std::sqrt(u1 * u2), u2 - u1, {w1, w2}, {0.0, 1.0}}};
    const Array fs(2.0);
    for (int n : {1, 2, 3, 8})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "order " << n << " kind " << int(c.kind));
            const System t = transform(c.kind, butterworth(n), c.wo, c.bw);
            System d;
            // The leading 4 matches the four outputs, A as the return value and B, C and D through
            // the pointers.
            d.a = mlfNBilinear(4, &d.b, &d.c, &d.d, &t.a, &t.b, &t.c, &t.d, &fs);
            // response() serves the digital system too: C (zI - A)^-1 B + D has the same shape,
            // with a point on the unit circle in place of s.
            for (double w : c.edges)
                EXPECT_NEAR(std::norm(response(d, std::polar(1.0, M_PI * w))), 0.5, 1e-11);
            for (double w : c.unity)
                EXPECT_NEAR(std::abs(response(d, std::polar(1.0, M_PI * w))), 1.0, 1e-11);
        }
}

TEST_F(Bilinear, RejectsBadArguments)
{
    // high is exactly half of fs, so it tests the limit itself: the prewarp frequency must lie
    // strictly below it.
    const Array row = values({1, 2}), column = values({1, 2}, false), fs(8.0), zero(0.0), high(4.0),
                k(1.0), longNum = values({1, 2, 3}), matrix = ones(2, 2);
    Array o2, o3, o4;
    EXPECT_EQ(errorOf([&] {
                  mlfBilinear(&o2, nullptr, nullptr, &row, &matrix, &fs, nullptr, nullptr);
              }).message(),
              "First two arguments must have the same orientation.");
    EXPECT_EQ(errorOf([&] {
                  mlfBilinear(&o2, nullptr, nullptr, &longNum, &row, &fs, nullptr, nullptr);
              }).message(),
              "Denominator must be higher or equal order than numerator.");
    const Array threeZeros = values({1, 2, 3}, false);
    EXPECT_EQ(errorOf([&] {
                  mlfBilinear(&o2, &o3, nullptr, &threeZeros, &column, &k, &fs, nullptr);
              }).message(),
              "Numerator cannot be higher order than denominator.");
    EXPECT_EQ(errorOf([&] {
                  mlfBilinear(&o2, nullptr, nullptr, &k, &row, &zero, nullptr, nullptr);
              }).message(),
              "The sample rate FS must be a positive real scalar.");
    EXPECT_EQ(errorOf([&] {
                  mlfBilinear(&o2, nullptr, nullptr, &k, &row, &fs, &high, nullptr);
              }).message(),
              "The prewarp frequency FP must lie below half the sample rate.");
    const System s = butterworth(2);
    EXPECT_EQ(
        errorOf([&] { mlfNBilinear(4, &o2, &o3, &o4, &s.a, &s.b, &s.c, &s.d, nullptr); }).message(),
        "The state-space form takes A, B, C, D and FS.");
    // B has one column and the 2x2 matrix in the place of D has two.
    EXPECT_EQ(
        errorOf([&] { mlfNBilinear(4, &o2, &o3, &o4, &s.a, &s.b, &s.c, &matrix, &fs); }).message(),
        "The B and D matrices must have the same number of columns.");
}

} // namespace
