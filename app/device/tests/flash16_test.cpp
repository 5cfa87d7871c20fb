/*
 * Checks the conversion between float and a 16-bit format with one sign bit, four exponent bits
 * and eleven mantissa bits. ValueOfWord restates the format as a formula, and the tests hold the
 * decoder to it for all 65536 words, then use decoder and formula to check the encoder's round
 * trip and rounding.
 */
#include "flash16/Flash16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The defining formula of the format, written independently of the encoder.
double ValueOfWord(std::uint32_t w)
{
    const int s = (w >> 15) & 1;
    const int e = (w >> 11) & 0xF;
    const int m = w & 0x7FF;
    // Exponent 0 has no implied leading one, so 0x0400 is 1024 / 2^17 = 2^-7. The top exponent is
    // an ordinary one: 0x7FFF is (1 + 2047/2048) * 2^8 = 511.875, with no code for infinity or
    // NaN.
    const double magnitude = e == 0 ? std::ldexp(m, -17) : std::ldexp(1.0 + m / 2048.0, e - 7);
    return s ? -magnitude : magnitude;
}

TEST(Flash16, EncodesTheWorkedValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Too large values stop at the end of the range, and magnitudes below 2^-17 become 0 even at
    // three quarters of a step. 255.9999 rounds up through the mantissa into the next exponent,
    // giving 0x7800.
    const struct
    {
        float value;
        std::uint16_t word;
    } cases[] = {
        {1.0f, 0x3800},
        {-1.0f, 0xB800},
        {0.5f, 0x3000},
        {2.0f, 0x4000},
        {511.875f, 0x7FFF},
        {512.0f, 0x7FFF},
        {1000.0f, 0x7FFF},
        {inf, 0x7FFF},
        {-1000.0f, 0xFFFF},
        {-inf, 0xFFFF},
        {std::ldexp(1.0f, -6), 0x0800},
        {std::ldexp(1.0f, -7), 0x0400},
        {std::ldexp(1.0f, -17), 0x0001},
        {std::ldexp(1.0f, -18), 0x0000},
        {1.5f * std::ldexp(1.0f, -18), 0x0000},
        {-0.0f, 0x0000},
        {std::numeric_limits<float>::quiet_NaN(), 0x0000},
        {0.1f, 0x1CCD},
        {0.7071f, 0x3350},
        {1.0f + std::ldexp(1.0f, -12), 0x3801},
        {255.9999f, 0x7800},
        {511.9f, 0x7FFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FloatToFlash16(c.value), c.word);
    }
}

TEST(Flash16, DecodesEveryWordByTheFormula)
{
    EXPECT_EQ(Flash16ToFloat(0x0001), std::ldexp(1.0f, -17));
    EXPECT_EQ(Flash16ToFloat(0x7FFF), 511.875f);
    EXPECT_EQ(Flash16ToFloat(0x8000), 0.0f);
    EXPECT_FALSE(std::signbit(Flash16ToFloat(0x8000)));
    for (std::uint32_t w = 0; w <= 0xFFFF; ++w)
        ASSERT_EQ(static_cast<double>(Flash16ToFloat(w)), ValueOfWord(w)) << std::hex << w;
    // Only the low half of a word is read.
    EXPECT_EQ(Flash16ToFloat(0xABCD3800), 1.0f);
}

TEST(Flash16, EveryWordButNegativeZeroRoundTrips)
{
    for (std::uint32_t w = 0; w <= 0xFFFF; ++w) {
        // 0x8000 decodes to plain zero, so its sign is lost.
        if (w == 0x8000)
            continue;
        ASSERT_EQ(FloatToFlash16(Flash16ToFloat(w)), w) << std::hex << w;
    }
    EXPECT_EQ(FloatToFlash16(Flash16ToFloat(0x8000)), 0x0000);
}

TEST(Flash16, RoundsToTheNearestWordHalvesAwayFromZero)
{
    // Between each pair of neighbouring positive words, values below the midpoint go down and
    // the midpoint and above go up (magnitudes, so negatives mirror).
    for (std::uint32_t w = 1; w < 0x7FFF; ++w) {
        const double low = ValueOfWord(w), high = ValueOfWord(w + 1);
        const double mid = (low + high) / 2;
        const float below = std::nextafter(static_cast<float>(mid), 0.0f);
        const float at = static_cast<float>(mid);
        if (static_cast<double>(at) != mid)
            continue; // the midpoint is no float; nothing to decide
        ASSERT_EQ(FloatToFlash16(below), w) << std::hex << w;
        ASSERT_EQ(FloatToFlash16(at), w + 1) << std::hex << w;
        ASSERT_EQ(FloatToFlash16(-at), (w + 1) | 0x8000) << std::hex << w;
    }
}

TEST(Flash16, PairsPutTheFirstValueInTheLowHalf)
{
    // 1.0 is 0x3800 and 2.0 is 0x4000, which lands in the upper half.
    EXPECT_EQ(Flash16Pair(1.0f, 2.0f), 0x40003800u);
    EXPECT_EQ(Flash16Pair(-1.0f, 0.0f), 0x0000B800u);
}

} // namespace
