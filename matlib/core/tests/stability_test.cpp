#include "StabilityTest.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using rindle::detail::isStablePolynomial;

bool verdict(std::vector<std::complex<double>> A)
{
    return isStablePolynomial(std::move(A), [] {});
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
    }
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
}

} // namespace
