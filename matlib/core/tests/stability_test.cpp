#include "StabilityTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

namespace {

using rindle::detail::isStablePolynomial;
using rindle::detail::isStableRealPolynomial;

bool verdict(std::vector<std::complex<double>> A)
{
    return isStablePolynomial(std::move(A), [] {});
}

bool realVerdict(const std::vector<double>& A)
{
    return isStableRealPolynomial(A, [] {});
}

std::vector<double> realParts(const std::vector<std::complex<double>>& A)
{
    std::vector<double> re;
    for (const auto& a : A)
        re.push_back(a.real());
    return re;
}

TEST(StabilityTest, VerdictTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        std::vector<std::complex<double>> A;
        bool stable;
    } cases[] = {
        {{1, 0.5, 0.2}, true},
        {{2, 1, 0.4}, true},
        {{1, 0.5, 1.2}, false},
        {{1, -3, 0.5}, true}, // one-sided second-order rule, kept as it is
        {{1, 0, 0, 1}, false},
        {{1, 0, 0, 0.5}, true},
        {{1, -2.7, 2.43, -0.729}, true},  // (z - 0.9)^3
        {{1, -3.3, 3.63, -1.331}, false}, // (z - 1.1)^3
        {{1, 0, 0, 0, nan}, false},       // NaN passes the reflection test, not the last one
        // Constants and first-order polynomials are decided without the recursion.
        {{5}, true},
        {{2, 1}, true},
        {{1, -0.999}, true},
        {{1, 1}, false},
        {{1, -2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.A));
        EXPECT_EQ(verdict(c.A), c.stable);
        EXPECT_EQ(realVerdict(realParts(c.A)), c.stable);
    }
}

// The real step-down against the complex one on polynomials built from known roots: real roots
// and conjugate pairs of radius 0.5 to 1.05, orders 3 to 24, so that both verdicts and the
// borderline cases near the unit circle occur.
TEST(StabilityTest, RealStepDownMatchesTheComplexOneAndTheRoots)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> radius(0.5, 1.05), angle(0.0, 3.14159);
    int stableCount = 0, unstableCount = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<std::complex<double>> p{1.0};
        bool inside = true;
        const int order = 3 + trial % 22;
        while (static_cast<int>(p.size()) <= order) {
            double r = radius(random);
            while (std::abs(r - 1) < 0.02) // clear of the circle, where rounding decides
                r = radius(random);
            const double t = angle(random);
            inside = inside && r < 1;
            // a conjugate pair when two more roots fit, else one real root
            const std::vector<double> factor =
                static_cast<int>(p.size()) + 2 <= order + 1
                    ? std::vector<double>{1.0, -2 * r * std::cos(t), r * r}
                    : std::vector<double>{1.0, -r};
            std::vector<std::complex<double>> q(p.size() + factor.size() - 1, 0.0);
            for (std::size_t i = 0; i < p.size(); ++i)
                for (std::size_t j = 0; j < factor.size(); ++j)
                    q[i + j] += p[i] * factor[j];
            p = std::move(q);
        }
        for (auto& a : p)
            a *= 3.0; // a leading coefficient other than 1
        SCOPED_TRACE(testing::PrintToString(p));
        const bool real = realVerdict(realParts(p));
        EXPECT_EQ(real, verdict(p));
        if (p.size() != 3) { // the second-order rule is one-sided
            EXPECT_EQ(real, inside);
        }
        (real ? stableCount : unstableCount)++;
    }
    EXPECT_GT(stableCount, 50);
    EXPECT_GT(unstableCount, 50);
}

TEST(StabilityTest, PollsOncePerStepAndNeverForSecondOrder)
{
    int polls = 0;
    const auto count = [&] { ++polls; };
    isStablePolynomial({1, 0.1, 0.1, 0.1, 0.1}, count);
    EXPECT_EQ(polls, 3);
    polls = 0;
    isStablePolynomial({1, 0.5, 0.2}, count);
    EXPECT_EQ(polls, 0);
    EXPECT_THROW(isStablePolynomial({1, 0.1, 0.1, 0.1, 0.1}, [] { throw std::runtime_error("x"); }),
                 std::runtime_error);
    polls = 0;
    isStableRealPolynomial({1, 0.1, 0.1, 0.1, 0.1}, count);
    EXPECT_EQ(polls, 3);
}

} // namespace
