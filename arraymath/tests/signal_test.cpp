/*
 * Checks the polynomial, filter and transform functions against values that can be worked out by
 * hand or by a direct formula. Small examples fix shapes, argument forms and errors, while longer
 * inputs are compared with closed forms or plain sums computed in the test. The comparisons allow
 * small tolerances because the two sides round differently. Column flattens a result to its real
 * parts and ExpectNear compares it with the expected list.
 */
#include "arraymath/MklFunctions.h"

#include "ArbixTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

const double kPi = std::acos(-1.0);

// Collects the real parts in linear order and drops any imaginary parts, so complex results need
// their own check.
std::vector<double> Column(const CMklArray& a)
{
    std::vector<double> out;
    for (int k = 1; k <= a.Length(); ++k)
        out.push_back(a.GetAt(k).re);
    return out;
}

// ASSERT_EQ returns from the function it stands in, which is why this helper must be void. After a
// size mismatch the caller still goes on.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << "element " << k;
}

} // namespace

TEST(MklSignal, PolyvalAndLogspace)
{
    // The coefficients start with the highest power: 1 * 4 + 2 * 2 + 3 = 11 at x = 2. Without
    // coefficients the polynomial is zero, and a single one gives a constant, in both cases one
    // value for each x.
    EXPECT_EQ(RowWise(mkl::polyval(Matrix(1, 3, {1, 2, 3}), 2.0)), std::vector<double>{11});
    EXPECT_EQ(RowWise(mkl::polyval(Matrix(1, 3, {1, 2, 3}), Matrix(1, 2, {0, 1}))),
              (std::vector<double>{3, 6}));
    EXPECT_EQ(RowWise(mkl::polyval(CMklArray(), Matrix(1, 2, {1, 2}))),
              (std::vector<double>{0, 0}));
    EXPECT_EQ(RowWise(mkl::polyval(2.0, Matrix(2, 1, {5, 7}))), (std::vector<double>{2, 2}));
    ExpectMklText([] { mkl::polyval(IntMatrix(1, 1, {1}), IntMatrix(1, 1, {1})); }, MklTypeError,
                  "Integer type not supported for function polyval.");

    ExpectNear(Column(mkl::logspace(0, 2, 3)), {1, 10, 100}, 1e-12);
    // An upper end of pi is a special case: the last point is pi itself and not 10 to the power
    // pi.
    const CMklArray toPi = mkl::logspace(0, kPi, 3);
    EXPECT_EQ(toPi.Size(2), 3);
    EXPECT_DOUBLE_EQ(toPi.GetAt(1).re, 1.0);
    EXPECT_NEAR(toPi.GetAt(3).re, kPi, 1e-14);
}

TEST(MklSignal, FreqzExamplesAndClosedForms)
{
    const CMklArray w = Matrix(1, 3, {0, 1, 2});
    ExpectNear(Column(mkl::freqz(CMklArray(1.0), CMklArray(1.0), w)), {1, 1, 1}, 1e-15);
    // The response of 1, 1 is 1 + e^-jw, which is 2 at w = 0 and cancels to 0 at w = pi. The
    // magnitude is checked there because rounding leaves a tiny remainder in either part.
    const CMklArray h = mkl::freqz(Matrix(1, 2, {1, 1}), CMklArray(1.0), Matrix(1, 2, {0, kPi}));
    EXPECT_NEAR(h.GetAt(1).re, 2.0, 1e-15);
    EXPECT_NEAR(std::hypot(h.GetAt(2).re, h.GetAt(2).im), 0.0, 1e-15);
    // At w = 0 this is 1 / (1 - 0.5) = 2.
    EXPECT_NEAR(mkl::freqz(CMklArray(1.0), Matrix(1, 2, {1, -0.5}), CMklArray(0.0)).GetAt(1).re,
                2.0, 1e-15);
    ExpectMklError(
        [] {
            mkl::freqz(Matrix(1, 2, {1, 2}), CMklArray(1.0), Matrix(2, 2, {0, 1, 2, 3}));
        },
        MklIndexError, 3);

    // A single pole p and a single zero q: H = (1 - q e^-jw) / (1 - p e^-jw).
    const double p = 0.7, q = -0.3;
    // Dividing by 15 puts the 16 points from 0 to pi with both ends included.
    std::vector<double> freqs;
    for (int k = 0; k < 16; ++k)
        freqs.push_back(k * kPi / 15);
    const CMklArray wf(16, 1, freqs.data(), nullptr);
    // The coefficients carry the opposite sign of the zero and the pole, as in 1 - q e^-jw, so q =
    // -0.3 gives the list 1, 0.3.
    const CMklArray H = mkl::freqz(Matrix(1, 2, {1, -q}), Matrix(1, 2, {1, -p}), wf);
    EXPECT_EQ(H.Size(1), 16);
    for (int k = 0; k < 16; ++k) {
        const std::complex<double> e = std::polar(1.0, -freqs[k]);
        const std::complex<double> expected = (1.0 - q * e) / (1.0 - p * e);
        EXPECT_NEAR(H.GetAt(k + 1).re, expected.real(), 1e-13);
        EXPECT_NEAR(H.GetAt(k + 1).im, expected.imag(), 1e-13);
    }

    const CMklArray b = Matrix(1, 2, {1, 0.5});
    // With a sample rate the frequency is in the rate's unit: 2 pi * 12000 / 48000 = pi / 2, the
    // same point as in the direct call.
    const CMklArray viaRate = mkl::freqz(b, CMklArray(1.0), CMklArray(12000.0), 48000);
    const CMklArray direct = mkl::freqz(b, CMklArray(1.0), CMklArray(kPi / 2));
    EXPECT_NEAR(viaRate.GetAt(1).re, direct.GetAt(1).re, 1e-15);
    EXPECT_NEAR(viaRate.GetAt(1).im, direct.GetAt(1).im, 1e-15);
}

TEST(MklSignal, FftfiltMatchesDirectConvolution)
{
    // The full convolution would be 1, 3, 5, 3. The result keeps the length of the input, so the
    // last 3 is dropped.
    ExpectNear(Column(mkl::fftfilt(Matrix(1, 2, {1, 1}), Matrix(1, 3, {1, 2, 3}))), {1, 3, 5},
               1e-14);
    EXPECT_EQ(mkl::fftfilt(Matrix(1, 2, {1, 1}), Matrix(1, 3, {1, 2, 3})).Size(1), 1);
    ExpectMklText(
        [] {
            mkl::fftfilt(Matrix(3, 2, {1, 1, 1, 1, 1, 1}), CMklArray(3, 3, nullptr, nullptr));
        },
        MklUserError, "fftfilt passed incorrect column count");

    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-1, 1);
    // The sizes include filters longer than the signal, such as 33 taps on 7 samples, as well as
    // much shorter ones.
    for (int nb : {1, 5, 33}) {
        for (int nx : {1, 7, 100}) {
            SCOPED_TRACE(testing::Message() << nb << " taps, " << nx << " samples");
            std::vector<double> b(static_cast<std::size_t>(nb)), x(static_cast<std::size_t>(nx));
            for (double& v : b)
                v = value(random);
            for (double& v : x)
                v = value(random);
            std::vector<double> expected(static_cast<std::size_t>(nx), 0.0);
            // The plain sum of b[k] * x[n - k]; the test k <= n treats samples before the first
            // one as zero.
            for (int n = 0; n < nx; ++n)
                for (int k = 0; k < nb && k <= n; ++k)
                    expected[n] += b[k] * x[n - k];
            const CMklArray y = mkl::fftfilt(CMklArray(nb, 1, b.data(), nullptr),
                                             CMklArray(nx, 1, x.data(), nullptr));
            EXPECT_EQ(y.Size(1), nx);
            ExpectNear(Column(y), expected, 1e-13);
        }
    }
}

TEST(MklSignal, Unwrap)
{
    // From 0 to 3 the jump is below pi and stays. From 3 to 6.5 it is 3.5, above pi, so 2 pi is
    // taken off the last value.
    const CMklArray u = mkl::unwrap(Matrix(3, 1, {0, 3, 6.5}));
    ExpectNear(Column(u), {0, 3, 6.5 - 2 * kPi}, 1e-15);
    ExpectMklError([] { mkl::unwrap(Matrix(1, 3, {0, 3, 6.5})); }, MklEmptyArray, 1);
    // A phase ramp wrapped into (-pi, pi] comes back whole, column by column.
    std::vector<double> wrapped, ramp;
    // Each step is 0.9, below pi, so the wrapped phases still determine the ramp, and starting at
    // 0 gives both lists the same first value.
    for (int k = 0; k < 20; ++k) {
        const double phase = -0.9 * k;
        ramp.push_back(phase);
        wrapped.push_back(std::atan2(std::sin(phase), std::cos(phase)));
    }
    wrapped.insert(wrapped.end(), wrapped.begin(), wrapped.end());
    ramp.insert(ramp.end(), ramp.begin(), ramp.end());
    // The second column starts again at 0 although the first ended at -17.1, so an offset carried
    // from one column to the next would show.
    ExpectNear(Column(mkl::unwrap(CMklArray(20, 2, wrapped.data(), nullptr))), ramp, 1e-12);
}

TEST(MklSignal, GrpdelayExamplesAndClosedForms)
{
    CMklArray w;
    // A single number as the last argument is the count of points, spread over i * pi / 4, so pi
    // itself is left out. The taps 1, 1 delay by half a sample at each of them, and w receives the
    // frequencies.
    const CMklArray gd = mkl::grpdelay(&w, Matrix(1, 2, {1, 1}), CMklArray(1.0), CMklArray(4.0));
    EXPECT_EQ(gd.Size(2), 1);
    ExpectNear(Column(gd), {0.5, 0.5, 0.5, 0.5}, 1e-14);
    ExpectNear(Column(w), {0, kPi / 4, kPi / 2, 3 * kPi / 4}, 1e-15);
    ExpectNear(Column(mkl::grpdelay(nullptr, Matrix(1, 3, {0, 0, 1}), CMklArray(1.0),
                                    Matrix(1, 2, {0.1, 0.2}))),
               {2, 2}, 1e-12);
    // With p = 0.5 the delay is (0.5 - 0.25) / 0.25 = 1 at w = 0 and -0.75 / 2.25 = -1/3 at w =
    // pi. The result is a column although the frequencies were given as a row.
    const CMklArray pole =
        mkl::grpdelay(nullptr, CMklArray(1.0), Matrix(1, 2, {1, -0.5}), Matrix(1, 2, {0, kPi}));
    EXPECT_EQ(pole.Size(2), 1);
    ExpectNear(Column(pole), {1, -1.0 / 3}, 1e-13);
    ExpectMklText([] { mkl::grpdelay(nullptr, CMklArray(1.0), CMklArray(1.0), CMklArray(2.5)); },
                  MklUserError, "MKL::grpdelay: N must be a integer");
    ExpectMklError(
        [] {
            mkl::grpdelay(nullptr, Matrix(2, 2, {1, 1, 1, 1}), CMklArray(1.0));
        },
        MklIndexError, 3);

    // Single pole p: delay (p cos w - p^2) / (1 - 2 p cos w + p^2); both the short and the
    // long-filter branch of the count form.
    const double p = 0.6;
    auto poleDelay = [p](double w) {
        return (p * std::cos(w) - p * p) / (1 - 2 * p * std::cos(w) + p * p);
    };
    const CMklArray count =
        mkl::grpdelay(nullptr, CMklArray(1.0), Matrix(1, 2, {1, -p}), CMklArray(8.0));
    std::vector<double> expected;
    for (int i = 0; i < 8; ++i)
        expected.push_back(poleDelay(kPi * i / 8));
    ExpectNear(Column(count), expected, 1e-12);

    // 1000 coefficients (a pure delay of 999 samples) with N = 8: 2N < L.
    std::vector<double> delay(1000, 0.0);
    delay.back() = 1.0;
    // All weight sits on the last of 1000 taps, so the delay is 999 samples at every frequency.
    // The tolerance is wider than in the short cases.
    const CMklArray longFilter = mkl::grpdelay(nullptr, CMklArray(1000, 1, delay.data(), nullptr),
                                               CMklArray(1.0), CMklArray(8.0));
    EXPECT_EQ(longFilter.Size(1), 8);
    ExpectNear(Column(longFilter), std::vector<double>(8, 999.0), 1e-8);

    // Default of 512 points.
    EXPECT_EQ(mkl::grpdelay(nullptr, Matrix(1, 2, {1, 1}), CMklArray(1.0)).Size(1), 512);
    // With a sample rate.
    const CMklArray rate =
        mkl::grpdelay(Matrix(1, 3, {0, 0, 1}), CMklArray(1.0), Matrix(1, 2, {1000, 2000}), 48000);
    // The delay stays in samples and is not turned into seconds by the rate.
    ExpectNear(Column(rate), {2, 2}, 1e-12);
}

TEST(MklSignal, MdftShapesAndValues)
{
    // Eight real values make four complex ones, and the result keeps the direction of the input,
    // as a column or a row.
    const CMklArray column = mkl::mdft(Matrix(8, 1, {1, 2, 3, 4, 5, 6, 7, 8}), -1);
    EXPECT_EQ(column.Size(1), 4);
    EXPECT_EQ(column.Size(2), 1);
    const CMklArray row = mkl::mdft(Matrix(1, 8, {1, 2, 3, 4, 5, 6, 7, 8}), -1);
    EXPECT_EQ(row.Size(1), 1);
    EXPECT_EQ(row.Size(2), 4);

    // Y(m) = sum_k (x_k - j x_{k+M}) e^{-j pi k / n} e^{-j 2 pi m k / M}
    const double x[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int n = 8, M = 4;
    for (int m = 0; m < M; ++m) {
        std::complex<double> y = 0;
        // The second half of the input enters as negative imaginary parts: the first term is 1 -
        // 5j.
        for (int k = 0; k < M; ++k)
            y += std::complex<double>(x[k], -x[k + M]) * std::polar(1.0, -kPi * k / n) *
                 std::polar(1.0, -2 * kPi * m * k / M);
        EXPECT_NEAR(column.GetAt(m + 1).re, y.real(), 1e-12);
        EXPECT_NEAR(column.GetAt(m + 1).im, y.imag(), 1e-12);
    }
    const CMklArray a = Matrix(1, 2, {1, 2});
    EXPECT_EQ(RowWise(mkl::imdft(a, 1, 2)), (std::vector<double>{1, 2}));
    EXPECT_EQ(RowWise(mkl::sorvanfir(CMklArray(), a, 3)), (std::vector<double>{1, 2}));
}
