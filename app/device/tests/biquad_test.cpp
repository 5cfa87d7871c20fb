/*
 * Checks the design of parametric equaliser sections by evaluating the resulting coefficients as
 * magnitudes at chosen frequencies, and the steps that turn an equaliser point into normalised
 * section parameters. Frequencies given to the design are fractions of Nyquist, while
 * SectionMagnitude is asked in hertz on a 96 kHz scale, where Nyquist is 48000. A gain is stored
 * as the square root of the amplitude ratio, so the expected magnitudes are its square.
 */
#include "device/ParaEqBiquad.h"

#include "flash16/Flash16.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Dividing by 40 instead of 20 gives the square root of the amplitude ratio: 6 dB becomes about
// 1.413, whose square 1.995 is the peak magnitude.
float Gain(double dB) { return static_cast<float>(std::pow(10.0, dB / 40)); }

TEST(Biquad, PeakingSectionsHaveTheirGainAtTheCentreAndUnityAtTheEnds)
{
    const struct
    {
        float frequency, width;
        double dB;
    } cases[] = {{0.01f, 1.5f, 6}, {0.1f, 1.2f, -12}, {0.3f, 2.0f, 3}, {0.5f, 1.05f, -20},
                 {0.85f, 1.1f, 9}, {0.002f, 3.0f, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " " << c.width << " " << c.dB);
        BiquadSection s;
        ASSERT_EQ(DesignEQBiquad(&s, {c.frequency, c.width, Gain(c.dB), kBiquadPeaking}), 0);
        const double g2 = static_cast<double>(Gain(c.dB)) * Gain(c.dB);
        // The normalised 0.1 corresponds to 4800 Hz here. The tolerance scales with g2, because
        // the cases run from -20 dB (0.1) to 15 dB (about 5.6).
        EXPECT_NEAR(SectionMagnitude(s, c.frequency * 48000.0), g2, 1e-9 * g2);
        EXPECT_NEAR(SectionMagnitude(s, 0), 1.0, 1e-12);
        EXPECT_NEAR(SectionMagnitude(s, 48000), 1.0, 1e-9);
        EXPECT_EQ(s.a1, s.b1);
    }
}

TEST(Biquad, ShelvesAndTheirEnds)
{
    const float g = Gain(10);
    const double g2 = static_cast<double>(g) * g;
    BiquadSection high, low;
    ASSERT_EQ(DesignEQBiquad(&high, {0.2f, 1.0f, g, kBiquadHighShelf}), 0);
    EXPECT_NEAR(SectionMagnitude(high, 0), 1.0, 1e-12);
    EXPECT_NEAR(SectionMagnitude(high, 48000), g2, 1e-9);
    EXPECT_EQ(high.a2, 0);
    EXPECT_EQ(high.b2, 0);
    ASSERT_EQ(DesignEQBiquad(&low, {0.2f, 1.0f, g, kBiquadLowShelf}), 0);
    EXPECT_NEAR(SectionMagnitude(low, 0), g2, 1e-9);
    EXPECT_NEAR(SectionMagnitude(low, 48000), 1.0, 1e-9);

    // Above 0.9 of Nyquist a bell becomes the high shelf at its lower band edge.
    BiquadSection bell, shelf;
    // The expected corner is 1 / 1.25 = 0.8, so the band edge is taken from Nyquist and not from
    // the bell's centre, which would give 0.95 / 1.25 = 0.76.
    ASSERT_EQ(DesignEQBiquad(&bell, {0.95f, 1.25f, g, kBiquadPeaking}), 0);
    ASSERT_EQ(DesignEQBiquad(&shelf, {1 / 1.25f, 1.0f, g, kBiquadHighShelf}), 0);
    EXPECT_EQ(bell.a2, 0);
    EXPECT_NEAR(bell.a1, shelf.a1, 1e-6);
    EXPECT_NEAR(bell.b0, shelf.b0, 1e-6);
    EXPECT_NEAR(bell.b1, shelf.b1, 1e-6);
}

TEST(Biquad, InvalidParametersAndTheStabilityEdge)
{
    const BiquadParams invalid[] = {
        {0.1f, 1.5f, 1.0f, kBiquadPeaking}, // 0 dB
        {0.1f, 1.0f, 2.0f, kBiquadPeaking}, // no width
        {0.0f, 1.5f, 2.0f, kBiquadPeaking}, // no frequency
        {0.0f, 1.5f, 2.0f, kBiquadHighShelf},
        {0.1f, 1.5f, 1.0f, kBiquadLowShelf},
        {0.1f, 1.5f, 2.0f, 4},
        {0.1f, 1.5f, 2.0f, 0},
    };
    for (const BiquadParams& p : invalid) {
        // Filled with 0.5 so that the identity values found afterwards must have been written by
        // the failing call.
        BiquadSection s{0.5, 0.5, 0.5, 0.5, 0.5};
        EXPECT_EQ(DesignEQBiquad(&s, p), -2);
        EXPECT_EQ(s.b0, 1);
        EXPECT_EQ(s.a1, 0);
    }
    EXPECT_TRUE(IsBiquadStable({0.5, 1.4, 0, 0, 1}));
    EXPECT_FALSE(IsBiquadStable({1.0, 0.0, 0, 0, 1}));  // |a2| < 1 is strict
    EXPECT_FALSE(IsBiquadStable({-1.0, 0.0, 0, 0, 1}));
    EXPECT_FALSE(IsBiquadStable({0.5, 1.5, 0, 0, 1}));  // |a1| < 1 + a2 is strict
    EXPECT_FALSE(IsBiquadStable({0.5, -1.5, 0, 0, 1}));
    // A shelf whose corner lies beyond Nyquist has its pole outside the unit circle.
    BiquadSection s;
    // An unstable result is reported as -1, apart from the -2 for unusable parameters, and b0 is 1
    // afterwards here too.
    EXPECT_EQ(DesignEQBiquad(&s, {1.5f, 1.0f, 2.0f, kBiquadHighShelf}), -1);
    EXPECT_EQ(s.b0, 1);
}

TEST(Biquad, PointsAboveNyquistFoldIntoAShelf)
{
    const float g = Gain(9), r = 1.3f;
    BiquadParams normal;
    ASSERT_EQ(PointToSectionParams(&normal, 22050, g, r, 20000, kBiquadPeaking), 1);
    EXPECT_EQ(normal.type, kBiquadPeaking);
    EXPECT_FLOAT_EQ(normal.frequency, 20000.0f / 22050);
    EXPECT_EQ(normal.gain, g);
    EXPECT_EQ(normal.width, r);

    BiquadParams folded;
    // The centre of 20000 lies above this rate's Nyquist of 12000, so the point comes back at
    // frequency 1.0, with a gain close to the square root of what the full bell reaches at 12000
    // Hz.
    ASSERT_EQ(PointToSectionParams(&folded, 12000, g, r, 20000, kBiquadPeaking), 1);
    EXPECT_EQ(folded.frequency, 1.0f);
    BiquadSection full, shelf;
    ASSERT_EQ(DesignEQBiquad(&full, {20000.0f / 48000, r, g, kBiquadPeaking}), 0);
    ASSERT_EQ(DesignEQBiquad(&shelf, folded), 0);
    // The shelf is designed on the 24 kHz rate: its Nyquist is at 48000 on the 96 kHz scale.
    const double atNyquist = SectionMagnitude(full, 12000);
    EXPECT_NEAR(SectionMagnitude(shelf, 48000), atNyquist, 2e-3 * atNyquist);
    EXPECT_NEAR(static_cast<double>(folded.gain) * folded.gain, atNyquist, 2e-3 * atNyquist);
}

TEST(Biquad, FlatPoints)
{
    const struct
    {
        float gain, width, centre;
        double nyquist;
    } cases[] = {
        {1.0f, 1.5f, 1000, 24000},       // 0 dB
        {2.0f, 1.0000009f, 1000, 24000}, // no width
        {2.0f, 1.5f, 48001, 24000},      // above what any rate folds
        {2.0f, 1.5f, 96001, 24000},
    };
    for (const auto& c : cases) {
        // The starting values differ from the flat result 0, 1, 1, so a call that returned 1
        // without writing would show.
        BiquadParams p{0.5f, 3.0f, 3.0f, kBiquadPeaking};
        EXPECT_EQ(PointToSectionParams(&p, c.nyquist, c.gain, c.width, c.centre, kBiquadPeaking), 1);
        EXPECT_EQ(p.frequency, 0);
        EXPECT_EQ(p.width, 1.0f);
        EXPECT_EQ(p.gain, 1.0f);
    }
    BiquadParams p;
    EXPECT_EQ(PointToSectionParams(&p, 24000, 2.0f, 1.5f, 1000, kBiquadHighShelf), 0);

    _PARAMETRICDATAV1 empty{0, 0};
    EXPECT_EQ(ParaEQPointToSection(&p, &empty, 24000), 1);
    EXPECT_EQ(p.frequency, 0);
    EXPECT_EQ(ParaEQPointToSection(nullptr, &empty, 24000), 0);
    EXPECT_EQ(ParaEQPointToSection(&p, nullptr, 24000), 0);
    const _PARAMETRICDATAV1 point{1000, Flash16Pair(Gain(6), 1.5f)};
    EXPECT_EQ(ParaEQPointToSection(&p, &point, 24000), 1);
    EXPECT_FLOAT_EQ(p.frequency, 1000.0f / 24000);
    // The gain is rounded by the 16-bit format, so the expected value takes the same round trip;
    // 1.5 survives it exactly.
    EXPECT_EQ(p.gain, Flash16ToFloat(FloatToFlash16(Gain(6))));
    EXPECT_EQ(p.width, 1.5f);
}

} // namespace
