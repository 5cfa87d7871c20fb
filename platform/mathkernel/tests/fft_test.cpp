#include "mathkernel/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Complex = std::complex<long double>;

std::vector<Complex> DirectDft(const std::vector<Complex>& x, int sign)
{
    const int n = static_cast<int>(x.size());
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<Complex> out(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        for (int t = 0; t < n; ++t) {
            const long double angle = sign * 2 * pi * ((static_cast<long long>(k) * t) % n) / n;
            out[k] += x[t] * Complex(std::cos(angle), std::sin(angle));
        }
    return out;
}

std::vector<Complex> RandomPoints(int n, bool real, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<Complex> x(static_cast<std::size_t>(n));
    for (Complex& v : x)
        v = Complex(value(random), real ? 0.0 : value(random));
    return x;
}

// The transforms against a direct evaluation, in place and out of place, on buffers with and
// without FFTW's alignment (one double past an aligned start), of odd and even lengths.
struct Layout
{
    int n;
    int offset; // doubles past the start of the storage
};

class FftLayouts : public testing::TestWithParam<Layout>
{
};

TEST_P(FftLayouts, ComplexTransformMatchesADirectOneBothWays)
{
    const auto [n, offset] = GetParam();
    const double tolerance = 1e-13 * n;
    const std::vector<Complex> x = RandomPoints(n, false, 11u + n);
    for (int sign : {-1, 1}) {
        SCOPED_TRACE(sign);
        const std::vector<Complex> expected = DirectDft(x, sign);
        // interleaved, out of place and in place
        std::vector<double> in(2 * n + offset), out(2 * n + offset);
        for (int k = 0; k < n; ++k) {
            in[offset + 2 * k] = static_cast<double>(x[k].real());
            in[offset + 2 * k + 1] = static_cast<double>(x[k].imag());
        }
        const std::vector<double> kept = in;
        mathkernel::ComplexFft(in.data() + offset, out.data() + offset, n, sign);
        EXPECT_EQ(in, kept);
        mathkernel::ComplexFft(in.data() + offset, in.data() + offset, n, sign);
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(out[offset + 2 * k], static_cast<double>(expected[k].real()), tolerance);
            EXPECT_NEAR(out[offset + 2 * k + 1], static_cast<double>(expected[k].imag()),
                        tolerance);
            EXPECT_NEAR(in[offset + 2 * k], static_cast<double>(expected[k].real()), tolerance);
            EXPECT_NEAR(in[offset + 2 * k + 1], static_cast<double>(expected[k].imag()), tolerance);
        }
    }
}

TEST_P(FftLayouts, RealTransformMatchesADirectOne)
{
    const auto [n, offset] = GetParam();
    const double tolerance = 1e-13 * n;
    const std::vector<Complex> x = RandomPoints(n, true, 5u + n);
    const std::vector<Complex> expected = DirectDft(x, -1);
    const int half = n / 2 + 1;
    std::vector<double> in(n + offset), spectrum(2 * half + offset);
    for (int k = 0; k < n; ++k)
        in[offset + k] = static_cast<double>(x[k].real());
    const std::vector<double> kept = in;
    mathkernel::RealFft(in.data() + offset, spectrum.data() + offset, n);
    EXPECT_EQ(in, kept);
    for (int k = 0; k < half; ++k) {
        EXPECT_NEAR(spectrum[offset + 2 * k], static_cast<double>(expected[k].real()), tolerance);
        EXPECT_NEAR(spectrum[offset + 2 * k + 1], static_cast<double>(expected[k].imag()),
                    tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, FftLayouts,
                         testing::Values(Layout{1, 0}, Layout{2, 1}, Layout{7, 0}, Layout{16, 0},
                                         Layout{16, 1}, Layout{30, 1}, Layout{256, 0},
                                         Layout{256, 1}));

TEST(Fft, LongOutOfPlaceTransformsLeaveTheirInputAndMatchADelay)
{
    const int n = 1 << 17; // long enough to run in place in the output
    std::vector<double> in(2 * static_cast<std::size_t>(n), 0.0), out(in.size(), -1.0);
    in[2] = 1.0; // a delay of one sample: bin k is exp(-2 pi i k / n)
    const std::vector<double> kept = in;
    mathkernel::ComplexFft(in.data(), out.data(), n, -1);
    EXPECT_EQ(in, kept);
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int k = 0; k < n; k += 997) {
        EXPECT_NEAR(out[2 * k], static_cast<double>(std::cos(2 * pi * k / n)), 1e-14);
        EXPECT_NEAR(out[2 * k + 1], static_cast<double>(-std::sin(2 * pi * k / n)), 1e-14);
    }
}

TEST(Fft, PlansServeManyThreadsAndRefuseEmptyLengths)
{
    EXPECT_THROW(mathkernel::ComplexFft(nullptr, nullptr, 0, -1), std::invalid_argument);
    std::vector<std::thread> threads;
    std::vector<int> good(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t, &good] {
            const int n = 384 << (t % 3);
            std::vector<double> x(2 * static_cast<std::size_t>(n), 0.0);
            x[2] = 1.0; // a delay of one sample: bin k is exp(-2 pi i k / n)
            mathkernel::ComplexFft(x.data(), x.data(), n, -1);
            const double pi = std::acos(-1.0);
            good[t] = std::fabs(x[2] - std::cos(2 * pi / n)) < 1e-14 &&
                      std::fabs(x[3] + std::sin(2 * pi / n)) < 1e-14;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int g : good)
        EXPECT_EQ(g, 1);
}

// A transform of a one-sample delay: bin k must be exp(-2 pi i k / n).
bool DelayTransformsRight(int n)
{
    std::vector<double> x(2 * static_cast<std::size_t>(n), 0.0);
    x[2] = 1.0;
    mathkernel::ComplexFft(x.data(), x.data(), n, -1);
    const double pi = std::acos(-1.0);
    for (int k = 0; k < n; k += 1 + n / 7)
        if (std::fabs(x[2 * k] - std::cos(2 * pi * k / n)) > 1e-12 ||
            std::fabs(x[2 * k + 1] + std::sin(2 * pi * k / n)) > 1e-12)
            return false;
    return true;
}

std::vector<double> RealSpectrum(int n)
{
    std::vector<double> in(static_cast<std::size_t>(n)),
        out(2 * static_cast<std::size_t>(n / 2 + 1));
    for (int i = 0; i < n; ++i)
        in[i] = std::sin(0.37 * i) + 0.25 * (i % 5);
    mathkernel::RealFft(in.data(), out.data(), n);
    return out;
}

TEST(FftPlanCache, KeepsWithinItsPlanAndPointBoundsAndPlansAnEvictedLengthAlike)
{
    const std::vector<double> first = RealSpectrum(1000);
    // More lengths than the cache keeps plans...
    for (int i = 0; i < mathkernel::kFftPlansKept + 10; ++i)
        RealSpectrum(64 + i);
    mathkernel::FftPlanCacheState state = mathkernel::FftPlanCache();
    EXPECT_LE(state.plans, mathkernel::kFftPlansKept);
    EXPECT_GE(state.plans, mathkernel::kFftPlansKept / 2);
    // ... and long ones with more points than it keeps in all.
    for (int n : {1 << 17, 1 << 18, 3 << 17, 1 << 19})
        RealSpectrum(n);
    state = mathkernel::FftPlanCache();
    EXPECT_LE(state.points, mathkernel::kFftPointsKept);
    EXPECT_GT(state.points, mathkernel::kFftPointsKept / 2);
    // The length planned again transforms exactly as before.
    EXPECT_EQ(RealSpectrum(1000), first);
}

TEST(FftPlanCache, APlanEvictedWhileAThreadStillHasItStaysValidForThatThread)
{
    ASSERT_TRUE(DelayTransformsRight(777));
    // Another thread pushes every plan out of the cache, the one this thread used last too.
    std::thread other([] {
        for (int i = 0; i < mathkernel::kFftPlansKept + 8; ++i)
            DelayTransformsRight(40 + i);
    });
    other.join();
    const mathkernel::FftPlanCacheState state = mathkernel::FftPlanCache();
    EXPECT_LE(state.plans, mathkernel::kFftPlansKept);
    // This thread's recent plans outlive their eviction, and serve it again.
    EXPECT_GT(state.alive, state.plans);
    EXPECT_TRUE(DelayTransformsRight(777));
}

TEST(FftPlanCache, ThreadsTransformRightWhileOthersEvictThePlansTheyRun)
{
    // Together the threads use twice the lengths the cache keeps, so plans leave it while
    // other threads have them in hand.
    std::vector<std::thread> threads;
    std::vector<int> good(4, 1);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &good] {
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < mathkernel::kFftPlansKept / 2; ++i)
                    if (!DelayTransformsRight(50 + t * mathkernel::kFftPlansKept / 2 + i))
                        good[t] = 0;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int g : good)
        EXPECT_EQ(g, 1);
    EXPECT_LE(mathkernel::FftPlanCache().plans, mathkernel::kFftPlansKept);
}

} // namespace
