/*
 * Tests the packed real transforms and the array math functions. The forward transform is compared
 * with a direct sum in long double, then the inverse runs on the same buffer and must bring back
 * the samples. Further cases use impulses, whose spectrum is known in closed form, on a buffer
 * shifted by one double and from several threads at once.
 */
#include "mathkernel/RealFft.h"
#include "mathkernel/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Bin
{
    long double re, im;
};

std::vector<Bin> DirectDft(const std::vector<double>& x)
{
    const int n = static_cast<int>(x.size());
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<Bin> out(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (int t = 0; t < n; ++t) {
            // Reducing k * t modulo n keeps the angle within one turn and so preserves precision:
            // for n = 8, k = 3, t = 5 the product 15 becomes 7.
            const long double angle = -2 * pi * ((static_cast<long long>(k) * t) % n) / n;
            re += x[t] * std::cos(angle);
            im += x[t] * std::sin(angle);
        }
        out[k] = {re, im};
    }
    return out;
}

} // namespace

TEST(RealFft, PackedForwardMatchesADirectTransform)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int n : {2, 4, 6, 8, 16, 30, 64, 256}) {
        SCOPED_TRACE(n);
        std::vector<double> x(static_cast<std::size_t>(n));
        for (double& v : x)
            v = value(random);
        std::vector<double> packed(x);
        // The packed spectrum needs two doubles more than the samples: for n = 8 the real parts
        // fill 0 to 4 and the imaginary parts of bins 1 to 3 fill 6 to 8.
        packed.resize(static_cast<std::size_t>(n) + 2, -99.0);
        mathkernel::RealForwardPacked(packed.data(), n);
        const std::vector<Bin> expected = DirectDft(x);
        const int h = n / 2;
        for (int k = 0; k <= h; ++k)
            EXPECT_NEAR(packed[k], static_cast<double>(expected[k].re), 1e-12 * n);
        for (int k = 1; k < h; ++k)
            EXPECT_NEAR(packed[h + 1 + k], static_cast<double>(expected[k].im), 1e-12 * n);

        // The inverse already divides by n, so the samples are compared unscaled.
        mathkernel::RealInversePacked(packed.data(), n);
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(packed[k], x[k], 1e-14 * n);
    }
}

TEST(RealFft, WorksOnUnalignedBuffersAndFromManyThreads)
{
    std::vector<double> storage(1 + 16 + 2, 0.0);
    double* odd = storage.data() + 1; // 8-byte aligned only
    // A unit impulse at sample 0 has the real value 1 in every bin.
    odd[0] = 1.0;
    mathkernel::RealForwardPacked(odd, 16);
    for (int k = 0; k <= 8; ++k)
        EXPECT_DOUBLE_EQ(odd[k], 1.0);

    std::vector<std::thread> threads;
    // One int per thread, so no two threads write the same object.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &good] {
            const int n = 512 << (t % 2);
            std::vector<double> x(static_cast<std::size_t>(n) + 2, 0.0);
            x[1] = 1.0; // a delay of one sample: bin k is exp(-2 pi i k / n)
            mathkernel::RealForwardPacked(x.data(), n);
            const double pi = std::acos(-1.0);
            // The imaginary part of bin 1 lies at n / 2 + 1 + 1; it should be minus the sine,
            // hence the sum.
            good[t] = std::fabs(x[1] - std::cos(2 * pi / n)) < 1e-14 &&
                      std::fabs(x[n / 2 + 2] + std::sin(2 * pi / n)) < 1e-14;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good, std::vector<int>(4, 1));
}

TEST(VectorMath, ElementFunctions)
{
    const double a[] = {1, 100, 0.25};
    const double b[] = {2, -4, 0.5};
    double r[3];
    mathkernel::vdDiv(3, a, b, r);
    EXPECT_EQ(r[1], -25.0);
    mathkernel::vdLog10(3, a, r);
    EXPECT_EQ(r[1], 2.0);
    mathkernel::vdSqrt(3, a, r);
    EXPECT_EQ(r[2], 0.5);
    mathkernel::vdAtan2(3, b, a, r);
    EXPECT_DOUBLE_EQ(r[0], std::atan2(2.0, 1.0));
    double s[3], c[3];
    mathkernel::vdSinCos(3, a, s, c);
    EXPECT_DOUBLE_EQ(s[0], std::sin(1.0));
    EXPECT_DOUBLE_EQ(c[0], std::cos(1.0));
    // The square of 1e200 overflows a double, so a plain root of summed squares would fail here.
    const double big[] = {1e200, 3};
    const double other[] = {1e200, 4};
    mathkernel::vdHypot(2, big, other, r);
    EXPECT_DOUBLE_EQ(r[0], std::sqrt(2.0) * 1e200);
    EXPECT_EQ(r[1], 5.0);
}
