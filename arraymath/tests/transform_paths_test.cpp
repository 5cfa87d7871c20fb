// The transform paths of fft and freqz against direct sums in long double: complex and real
// columns, and freqz at the frequencies of a DFT grid (taken by FFT) next to other frequencies
// (evaluated point by point).
#include "arraymath/MklFunctions.h"

#include "ArbixTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

using Complex = std::complex<long double>;
const long double kPiL = 3.141592653589793238462643383279502884L;

// A sine of step f under a decay, plus a small ramp repeating every five samples. For long arrays
// the envelope ends near e^-3.3. Using k + 1 makes the first sample sin(f) and not zero.
std::vector<double> Wave(int n, double f)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        x[k] = std::sin(f * (k + 1)) * std::exp(-k / (0.3 * n + 1)) + 0.01 * (k % 5);
    return x;
}

// sum of c_k e^{-jwk}
Complex Response(const std::vector<double>& c, long double w)
{
    // The angle of each term comes straight from k, not from a running product, so rounding does
    // not build up along the filter. An empty c gives 0.
    Complex sum = 0;
    for (std::size_t k = 0; k < c.size(); ++k)
        sum += static_cast<long double>(c[k]) * std::polar(1.0L, -w * static_cast<long double>(k));
    return sum;
}

struct FreqzCase
{
    const char* name;
    int taps;          // numerator length
    int poles;         // denominator length
    int gridPoints;    // M of w_k = 2 pi k / M ...
    int count;         // ... for k = 0 ... count - 1
    double perturbation; // added to every w_k but the first: off the grid
};

class FreqzPaths : public testing::TestWithParam<FreqzCase>
{
};

TEST_P(FreqzPaths, MatchesTheDirectSums)
{
    const FreqzCase c = GetParam();
    const std::vector<double> b = Wave(c.taps, 0.7);
    std::vector<double> a = Wave(c.poles, 1.9);
    a[0] = 1.0;
    for (std::size_t k = 1; k < a.size(); ++k)
        a[k] *= 0.2; // keeps the poles inside the unit circle
    std::vector<double> w(static_cast<std::size_t>(c.count));
    // The first point stays exactly 0 even when the others are moved. With M = 128 and count =
    // 300, point 128 is one full turn and has the response of point 0.
    for (int k = 0; k < c.count; ++k)
        w[k] = 2 * std::acos(-1.0) * k / c.gridPoints + (k ? c.perturbation : 0.0);
    const CMklArray h = mkl::freqz(CMklArray(1, c.taps, b.data(), nullptr),
                                   CMklArray(c.poles, 1, a.data(), nullptr),
                                   CMklArray(c.count, 1, w.data(), nullptr));
    ASSERT_EQ(h.Size(1), c.count);
    ASSERT_EQ(h.Size(2), 1);
    ASSERT_EQ(h.GetDataType(), MklComplex);
    for (int k = 0; k < c.count; ++k) {
        const Complex expected = Response(b, w[k]) / Response(a, w[k]);
        const MklElement actual = h.GetAt(k + 1);
        // The tolerance is absolute up to magnitude 1 and relative above it: an expected magnitude
        // of 50 allows 5e-11.
        const double scale = 1e-12 * std::max(1.0, static_cast<double>(std::abs(expected)));
        EXPECT_NEAR(actual.re, static_cast<double>(expected.real()), scale) << "point " << k;
        EXPECT_NEAR(actual.im, static_cast<double>(expected.imag()), scale) << "point " << k;
    }
}

// Powers of two, an odd M, and counts below, at and above M are mixed. With 700 taps on 64 points,
// e^{-jwk} repeats every 64 taps, so taps 64 apart share a factor and can be folded together.
INSTANTIATE_TEST_SUITE_P(
    Grids, FreqzPaths,
    testing::Values(FreqzCase{"fir_half_circle", 512, 1, 1024, 512, 0.0},
                    FreqzCase{"iir_half_circle", 300, 5, 512, 256, 0.0},
                    FreqzCase{"whole_circle_and_beyond", 200, 3, 128, 300, 0.0},
                    FreqzCase{"filter_longer_than_grid", 700, 2, 64, 64, 0.0},
                    FreqzCase{"odd_grid", 257, 1, 1001, 500, 0.0},
                    FreqzCase{"off_grid", 300, 3, 512, 256, 1e-7},
                    FreqzCase{"short_filter", 3, 3, 16, 9, 0.0}),
    [](const testing::TestParamInfo<FreqzCase>& info) { return info.param.name; });

TEST(FreqzPaths, SampleRateFormTakesTheGridToo)
{
    const std::vector<double> b = Wave(400, 0.3);
    const int n = 256;
    const double fs = 48000;
    std::vector<double> f(n);
    // Steps of 48000 / 512 = 93.75 Hz: f[k] is the angle 2 pi k / 512 = pi k / n, the upper half
    // circle without its end point.
    for (int k = 0; k < n; ++k)
        f[k] = fs * k / (2 * n);
    const CMklArray h = mkl::freqz(CMklArray(1, 400, b.data(), nullptr), CMklArray(1.0),
                                   CMklArray(1, n, f.data(), nullptr), fs);
    ASSERT_EQ(h.Size(1), 1);
    ASSERT_EQ(h.Size(2), n);
    for (int k = 0; k < n; ++k) {
        const Complex expected = Response(b, kPiL * k / n);
        EXPECT_NEAR(h.GetAt(k + 1).re, static_cast<double>(expected.real()), 1e-11);
        EXPECT_NEAR(h.GetAt(k + 1).im, static_cast<double>(expected.imag()), 1e-11);
    }
}

TEST(FftPaths, RealAndComplexColumnsMatchTheDirectSums)
{
    for (int n : {2, 8, 64, 1024}) {
        SCOPED_TRACE(n);
        // One run of 2n samples fills both columns, so the second differs from the first and a
        // wrong column offset shows.
        const std::vector<double> re = Wave(2 * n, 0.37), im = Wave(2 * n, 1.1);
        for (bool complex : {false, true}) {
            SCOPED_TRACE(complex);
            // two columns, so that the second starts inside the block
            const CMklArray x(n, 2, re.data(), complex ? im.data() : nullptr);
            const CMklArray spectrum = mkl::fft(x, 0);
            ASSERT_EQ(spectrum.Size(1), n);
            ASSERT_EQ(spectrum.Size(2), 2);
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < n; ++k) {
                    // Reducing k t modulo n keeps the angle within one turn without changing the
                    // factor: for n = 1024 and k = t = 1023 the product 1046529 becomes 1.
                    Complex sum = 0;
                    for (int t = 0; t < n; ++t)
                        sum += Complex(re[j * n + t], complex ? im[j * n + t] : 0.0) *
                               std::polar(1.0L, -2 * kPiL * ((k * t) % n) / n);
                    const MklElement bin = spectrum.GetAt(k + 1, j + 1);
                    EXPECT_NEAR(bin.re, static_cast<double>(sum.real()), 1e-12 * n);
                    EXPECT_NEAR(bin.im, static_cast<double>(sum.imag()), 1e-12 * n);
                    // For real input these bins are their own conjugates, so the imaginary part
                    // has to be exactly 0: bins 0 and 4 for n = 8, both bins for n = 2.
                    if (!complex && (k == 0 || 2 * k == n)) {
                        EXPECT_EQ(bin.im, 0.0);
                    }
                }
        }
    }
}

} // namespace
