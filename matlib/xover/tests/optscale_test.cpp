/*
 * Checks the library's choice of a scale per column against an independent calculation, then pins
 * special columns, error texts and the packed words. The reference tries seven scales, sums
 * squared relative errors after a trip through the 16-bit format, and takes the cheapest scale
 * that keeps the peak in range. Both sides share the same quantiser, so the comparison tests the
 * choice of scale; the last test checks the quantiser against fixed words.
 */
#include "LibraryFixture.h"

#include "flash16/Flash16.h"

#include <numrt/Ops.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

using numrt::Array;

class Optscale : public StartedLibrary
{
};

// The value narrows to float before encoding, so a double is rounded twice.
double Quantised(double v) { return Flash16ToFloat(FloatToFlash16(static_cast<float>(v))); }

// The choice worked out with plain loops over the seven candidates, apart from the library.
double BruteForceScale(const std::vector<double>& column, bool comp)
{
    double peak = 0;
    for (double v : column)
        peak = std::max(peak, std::fabs(v));
    double base = peak / 511.875;
    // The floor takes over for peaks below 1e-5 * 511.875, about 0.0051, so the 1e-9 and 1e-4
    // cases below both start from 1e-5.
    if (comp)
        base = std::max(base, 1e-5);
    std::vector<double> candidates{1.0};
    // The factors are 16^(k/5), running from 1 at k = 0 to 16 at k = 5.
    for (int k = 0; k < 6; ++k)
        candidates.push_back(base * std::pow(10.0, k * std::log10(16.0) / 5));
    for (double& c : candidates) {
        if (comp)
            c = Quantised(c);
        // An all-zero column without "comp" gives base 0 and six zero candidates. Each becomes 1,
        // so no later step divides by zero and the result is 1.
        if (c == 0)
            c = 1;
    }
    std::vector<double> cost(candidates.size(), 0.0);
    for (std::size_t c = 0; c < candidates.size(); ++c)
        for (double v : column) {
            if (v == 0)
                continue;
            const double e = (v - Quantised(v / candidates[c]) * candidates[c]) / v;
            cost[c] += e * e;
        }
    std::vector<std::size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), 0);
    // Stability matters on ties: equal costs keep list order, so the plain scale 1 wins.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return cost[a] < cost[b]; });
    // The costliest candidate stands only if none passes the peak test. With "comp" the candidates
    // saturate near 511.875, so that takes a peak above about 262,000; the cases below stop at
    // 1e5.
    double chosen = candidates[order.back()];
    for (std::size_t c : order)
        if (candidates[c] != 0 && peak / candidates[c] < 511.875) {
            chosen = candidates[c];
            break;
        }
    return static_cast<float>(chosen);
}


TEST_F(Optscale, ChoosesTheBestCandidateByBruteForce)
{
    std::mt19937 random(7);
    std::normal_distribution<double> gauss;
    for (double peak : {1e-9, 1e-4, 0.5, 1.0, 37.0, 511.0, 1000.0, 1e5}) {
        for (bool comp : {true, false}) {
            SCOPED_TRACE(testing::Message() << "peak " << peak << (comp ? " comp" : " nocomp"));
            std::vector<double> column(200);
            for (double& v : column)
                v = gauss(random);
            double m = 0;
            for (double v : column)
                m = std::max(m, std::fabs(v));
            for (double& v : column)
                v *= peak / m;
            column[10] = 0; // zeros weigh nothing
            const Array x = numrt::column(column);
            const Array opt(comp ? "comp" : "nocomp");
            const Array s = mlfOptscale(&x, &opt);
            ASSERT_EQ(s.numel(), 1);
            // The match is exact, so the tie order and the final float cast above must agree with
            // the library.
            EXPECT_EQ(s.scalar(), BruteForceScale(column, comp));
            // Rounding the scale to float can lower it by about 6e-8 of its value, which the
            // margin of 1e-7 absorbs.
            EXPECT_LT(peak / s.scalar(), 511.875 * (1 + 1e-7));
        }
    }
}

TEST_F(Optscale, WorkedCases)
{
    const Array zeros = numrt::zeros(16, 2);
    EXPECT_EQ(mlfOptscale(&zeros, nullptr).numel(), 2);
    EXPECT_TRUE(isTrue(mlfOptscale(&zeros, nullptr) == 1));

    // A peak of 1000 never keeps the scale 1.
    const Array big = numrt::column({1000.0, -3.0, 0.25});
    EXPECT_GT(mlfOptscale(&big, nullptr).scalar(), 1000.0 / 511.875);

    // With "comp" a tiny column scales by the quantised base 1e-5 or one of its multiples.
    const Array tiny = numrt::column({1e-9, -5e-10, 2e-10});
    // At scale 1 these values would quantise to 0, each costing a full 1.
    const double s = mlfOptscale(&tiny, nullptr).scalar();
    EXPECT_GE(s, Quantised(1e-5));
    EXPECT_LE(s, Quantised(16e-5));

    // A row is one column of values; results are single precision.
    const Array rowValues = numrt::row({0.3, -0.7, 0.1, 0.05});
    const Array r = mlfOptscale(&rowValues, nullptr);
    EXPECT_EQ(r.numel(), 1);
    EXPECT_EQ(r.scalar(), static_cast<double>(static_cast<float>(r.scalar())));
}

TEST_F(Optscale, Errors)
{
    const Array x = numrt::column({1.0, 2.0});
    const Array both("comp;nocomp");
    const numrt::Error e = errorOf([&] { mlfOptscale(&x, &both); });
    EXPECT_EQ(e.message(), "options are mutually exclusive");
    EXPECT_NE(std::string(e.what()).find("optscale"), std::string::npos);

    Results results(1);
    const numrt::Array* none[1] = {nullptr};
    const numrt::Error count = errorOf([&] { mlxOptscale(1, results.data(), 0, none); });
    EXPECT_FALSE(count.message().empty());
}

TEST_F(Optscale, ModulesQuantiseAsTheFlashCoefficient)
{
    const Array v = numrt::column({1.0, -1.0, 0.1, 511.875, 1000.0, 1e-9, 0.7071});
    const Array words = mlfNFpack(1, {}, &v, nullptr);
    // 1000 saturates to the word of 511.875 and 1e-9 drops to 0, so unpacking is compared with the
    // quantised input, not the input itself.
    const double expected[] = {0x3800, 0xB800, 0x1CCD, 0x7FFF, 0x7FFF, 0, 0x3350};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(words.value(k + 1), expected[k]) << k;
    const Array back = mlfNFunpack(1, {}, &words, nullptr);
    for (int k = 1; k <= 7; ++k)
        EXPECT_EQ(back.value(k), Quantised(v.value(k)));
    const Array bad = numrt::column({65536.0});
    EXPECT_EQ(errorOf([&] { mlfNFunpack(1, {}, &bad, nullptr); }).message(),
              "funpack: words must be integers from 0 to 65535");
}

} // namespace
