/*
 * Checks that parametric EQ points keep their values in packed form and give stable filters, and
 * that OptimumScale finds a factor by which a float array fits the 16-bit flash format. A point is
 * built by MakeParaEQPoint and then read back, turned into a filter section or summed into a
 * response. The scale tests unpack the words again with the returned factor. Most of them need the
 * numerical library running, while the failure test needs it stopped, so the fixture starts and
 * ends it around each of its tests.
 */
#include "device/ParaEqPoint.h"

#include "device/ParaEqBiquad.h"
#include "shell/DebugDump.h"
#include "shell/NumericLock.h"
#include "flash16/Flash16.h"
#include "numrt/MatFile.h"
#include "numrt/Ops.h"
#include "rindle/Rindle.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

namespace {

TEST(ParaEQPoint, AcceptRejectTable)
{
    // The limits themselves are accepted: 96000 Hz and 60 dB either way pass, while 96000.5 Hz and
    // 60.1 dB do not. Q has to be above zero but has no small upper limit, and NaN is refused for
    // frequency and Q.
    const struct
    {
        float frequency, q, gain;
        bool accepted;
    } cases[] = {
        {96000, 1, 6, true},     {96000.5f, 1, 6, false}, {1000, 1, 60, true},
        {1000, 1, 60.1f, false}, {1000, 1, -60, true},    {1000, 1, -60.1f, false},
        {1000, 0, 6, false},     {1000, -1, 6, false},    {1000, 2, 0, true},
        {1000, 1e30f, 0, true},  {20, 20, 12, true},      {20000, 0.1f, -12, true},
        {40000, 8, 12, true},    {1000, NAN, 6, false},   {NAN, 1, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.frequency << " Hz Q " << c.q << " " << c.gain << " dB");
        // Filled with non-zero values so that a rejected point passes only if the call really
        // clears it.
        _PARAMETRICDATAV1 point{123.0f, 0xFFFFFFFF};
        EXPECT_EQ(MakeParaEQPoint(&point, c.frequency, c.q, c.gain) != FALSE, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(point.fFrequency, 0.0f);
            EXPECT_EQ(point.dwCoefficients, 0u) << "a rejected point is left empty";
            continue;
        }
        // Every accepted point gives a stable section at each of the device's rates.
        for (const double half : {22050.0, 24000.0, 44100.0, 48000.0}) {
            // The loop value is half the sample rate, so 22050 is traced as 44100. The 40000 Hz
            // point lies above that half and must still give a stable section.
            SCOPED_TRACE(half * 2);
            BiquadParams params;
            BiquadSection s;
            ASSERT_TRUE(ParaEQPointToSection(&params, &point, half));
            DesignEQBiquad(&s, params);
            EXPECT_TRUE(IsBiquadStable(s));
        }
    }
}

TEST(ParaEQPoint, ValuesComeBackWithinTheFlashResolution)
{
    _PARAMETRICDATAV1 point{};
    ASSERT_TRUE(MakeParaEQPoint(&point, 1000, 2, 6));
    float f = 0, q = 0, g = 0;
    ASSERT_TRUE(GetParaEQPointValues(&point, &f, &q, &g));
    EXPECT_EQ(f, 1000);
    EXPECT_NEAR(q, 2, 2 * 0.01);
    EXPECT_NEAR(g, 6, 0.02);
    ASSERT_TRUE(MakeParaEQPoint(&point, 500, 3, 0));
    EXPECT_EQ(Flash16ToFloat(point.dwCoefficients & 0xFFFF), 1.0f) << "0 dB: gain code 1";
    EXPECT_TRUE(GetParaEQPointValues(&point, nullptr, nullptr, nullptr));
    const _PARAMETRICDATAV1 empty{};
    EXPECT_FALSE(GetParaEQPointValues(&empty, &f, &q, &g));
    EXPECT_FALSE(GetParaEQPointValues(nullptr, &f, &q, &g));
}

TEST(ParaEQPoint, ResponseOfTenPoints)
{
    std::array<_PARAMETRICDATAV1, 10> points{};
    ASSERT_TRUE(MakeParaEQPoint(&points[0], 1000, 2, 6));
    const CMklArray r = ParaEQResponse(points, 48000, 200);
    ASSERT_EQ(r.Size(1), 200);
    ASSERT_EQ(r.Size(2), 2);
    // Column 2 holds the frequencies, up to half the sample rate, and column 1 the level in dB.
    EXPECT_NEAR(r.GetAt(1, 2).re, 2.5, 1e-9);
    EXPECT_NEAR(r.GetAt(200, 2).re, 24000, 1e-6);
    double peak = -100;
    for (int k = 1; k <= 200; ++k)
        peak = std::max(peak, r.GetAt(k, 1).re);
    // The nine empty points add nothing, so the peak is that of the single 6 dB point. The
    // tolerance allows for a grid that does not hit 1000 Hz exactly.
    EXPECT_NEAR(peak, 6, 0.3);
}

class OptimumScaleTest : public testing::Test
{
protected:
    void SetUp() override { RindleInitialize(); }
    void TearDown() override
    {
        RindleTerminate();
        // The log switch outlives a test, so it is turned off here even if a test stopped early.
        SetMatlabDebugLog(false, {});
    }
};

TEST_F(OptimumScaleTest, FiveValuesPackTwoWordsAndAHalf)
{
    const float values[] = {0.5f, -0.25f, 0.125f, 1.0f, -0.75f};
    std::vector<DWORD> packed;
    const double scale = OptimumScale(values, packed);
    ASSERT_GT(scale, 0);
    ASSERT_EQ(packed.size(), 3u) << "an odd count needs (n + 1) / 2 words";
    // The first value of a pair sits in the upper half of its word. The fifth value has no
    // partner, so the lower half of the last word stays zero.
    EXPECT_EQ(packed[2] & 0xFFFF, 0u);
    const std::vector<float> back = UnpackFlash16Pairs(packed, scale, 5);
    ASSERT_EQ(back.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(back[i], values[i], std::fabs(values[i]) * 1e-3) << i;
    EXPECT_EQ(packed[0], Flash16Pair(static_cast<float>(values[0] / scale),
                                     static_cast<float>(values[1] / scale)));
    EXPECT_EQ(GetNumericLockOwner(), 0u);
}

TEST_F(OptimumScaleTest, TheScaleFitsEveryValue)
{
    const float values[] = {1.0f, 1e7f, 0.5f};
    std::vector<DWORD> packed;
    const double scale = OptimumScale(values, packed);
    // 511.875 is the largest value the flash format holds, so 1e7 needs a scale of at least about
    // 19536.
    EXPECT_GE(scale, 1e7 / 511.875);
    EXPECT_NEAR(UnpackFlash16Pairs(packed, scale, 3)[1], 1e7, 1e7 * 1e-3);
}

// Without the library the call fails: the scale stays 1, and 600 does not fit a flash float.
TEST(OptimumScale, ANumericalFailureKeepsScaleOneAndAnOverflowGivesMinusOne)
{
    // The fallback is reached only while the library is stopped, so a library left running by
    // another test would make this one meaningless.
    ASSERT_FALSE(rindle::isStarted());
    std::vector<DWORD> packed;
    const float fits[] = {0.5f, 2.0f, 3.0f};
    EXPECT_EQ(OptimumScale(fits, packed), 1);
    // With three values the last one stands alone in the upper half of the second word, here
    // unscaled because the scale is 1.
    EXPECT_EQ(packed[1], static_cast<DWORD>(FloatToFlash16(3.0f)) << 16);
    const float big[] = {0.5f, 600.0f};
    EXPECT_EQ(OptimumScale(big, packed), -1);
    EXPECT_EQ(GetNumericLockOwner(), 0u);
}

TEST_F(OptimumScaleTest, TheInputIsDumpedWhileLoggingIsOn)
{
    const sorvan::testing::TempFolder folder("shell-optscale-dump");
    const auto& dir = folder.Path();
    const float values[] = {0.5f, 0.25f};
    std::vector<DWORD> packed;
    // The first call runs with logging off and must leave no file; only then is logging turned on
    // for the same values.
    OptimumScale(values, packed);
    EXPECT_FALSE(std::filesystem::exists(dir / "OptScaleIn.mat")) << "logging off";
    SetMatlabDebugLog(true, dir.string());
    OptimumScale(values, packed);
    const auto vars = numrt::loadMatFile((dir / "OptScaleIn.mat").string());
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_EQ(vars[0].first, "X");
    EXPECT_EQ(vars[0].second.cols(), 2);
    EXPECT_EQ(vars[0].second.value(2), 0.25);
}

} // namespace
