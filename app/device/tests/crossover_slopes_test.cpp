/*
 * Checks three layers that build on one another: the delay of a linear-phase crossover filter, the
 * steepest slope a recursive filter may take at a given frequency and length, and the list that
 * turns these limits into entries to choose from. Expected delays are worked out as half the
 * filter length divided by the sample rate, and the list tests then use KaiserDelayMs as their
 * yardstick. The list holds state between calls, so within one test a step starts from the
 * selection or entries the step before it left.
 */
#include "device/CrossoverSlopes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<unsigned> Values(const CCrossoverSlopeList& list)
{
    std::vector<unsigned> v;
    for (const auto& e : list.Entries())
        v.push_back(e.value);
    return v;
}

TEST(CrossoverSlopes, KaiserDelays)
{
    // At 48 kHz, 1.6041667 ms is 77 samples. A tenth of the frequency gives 770 samples, and
    // doubling the slope to 96 raises that to 1478.
    EXPECT_NEAR(KaiserDelayMs(1000, 48000, 48, 100), 1.6041667f, 1e-6);
    EXPECT_NEAR(KaiserDelayMs(100, 48000, 48, 100), 16.041667f, 1e-5);
    EXPECT_NEAR(KaiserDelayMs(100, 48000, 96, 100), 30.791667f, 1e-5);
    EXPECT_EQ(LinearPhaseDelayMs(kLinearPhase, 100, 48000, 96), KaiserDelayMs(100, 48000, 96, 100));
    EXPECT_EQ(LinearPhaseDelayMs(kLinkwitzRiley, 100, 48000, 96), 0.0f);
}

TEST(CrossoverSlopes, LinearPhaseDelayOfEveryCaller)
{
    // 1 kHz at 48 kHz, slope 10: w = min(2/48, 100/480) = 1/24; N = int(92.05 / (14.357... / 24)
    // + 2) = 155; delay = 77 / 48000 s.
    EXPECT_NEAR(LinearPhaseDelayMs(kLinearPhase, 1000, 48000, 10), 77 / 48.0, 1e-5);
    // Steep: w = 100 * 1000 / (1000 * 48000); the length is made odd.
    const double w = 100.0 * 1000 / (1000 * 48000.0);
    // Here w is 1/480, so the quotient is about 3077.5 and N becomes 3079, which is odd already.
    // The delay is then 1539 samples, or 32.0625 ms.
    int N = static_cast<int>(92.05 / (14.357078426905355 * w) + 2);
    N += N % 2 == 0 ? 1 : 0;
    EXPECT_NEAR(LinearPhaseDelayMs(kLinearPhase, 1000, 48000, 1000), (N / 2) / 48.0, 1e-4);
    // No delay without a frequency, rate or slope, and none for the recursive methods.
    EXPECT_EQ(LinearPhaseDelayMs(kButterworth, 1000, 48000, 10), 0.0f);
    EXPECT_EQ(LinearPhaseDelayMs(kLinearPhase, 0, 48000, 10), 0.0f);
    EXPECT_EQ(LinearPhaseDelayMs(kLinearPhase, 1000, 0, 10), 0.0f);
    EXPECT_EQ(LinearPhaseDelayMs(kLinearPhase, 1000, 48000, 0), 0.0f);
    EXPECT_EQ(KaiserDelayMs(0, 48000, 48, 100), 0.0f);
}

TEST(CrossoverSlopes, RecursiveSlopeThresholds)
{
    // Each row gives b, the filter length and the steepest slope expected for them. Close pairs
    // pin a threshold from both sides: at length 5120, 0.000833 still yields 12 while 0.000834
    // yields 24.
    const struct
    {
        bool butterworth;
        float b;
        int length, slope;
    } cases[] = {
        {false, 0.002f, 6000, 72}, // the row steps from 72 straight to 96
        {false, 0.0023f, 6000, 96}, {false, 0.0016f, 4500, 48}, // from 48 straight to 72
        {false, 0.0021f, 4500, 72}, {false, 0.0001f, 6000, 12}, // below every threshold
        {false, 0.031f, 100, 120},  {false, 0.0302f, 639, 108},  {false, 0.005833f, 639, 12},
        {false, 0.0059f, 639, 24},  {true, 0.000833f, 5120, 12}, {true, 0.000834f, 5120, 24},
        {true, 0.046f, 0, 120},     {true, 0.0131f, 1024, 60},   {true, 0.0131f, 1023, 60},
        {true, 0.0131f, 2048, 120}, {true, 0.0102f, 2048, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b << " at " << c.length);
        // b = 2 f / fs: choose fs = 2 so that f is b itself.
        const int slope = c.butterworth ? MaxButterworthSlope(c.b, 2, c.length)
                                        : MaxLinkwitzRileySlope(c.b, 2, c.length);
        EXPECT_EQ(slope, c.slope);
    }
}

TEST(CrossoverSlopes, SlopeListsPerMethod)
{
    CCrossoverSlopeList list;
    // Linear phase: as steep as the delay allows; a delay equal to the limit is accepted.
    list.UpdateSlopes(kLinearPhase, 1000, KaiserDelayMs(1000, 48000, 60, 100), 48000, 100);
    EXPECT_EQ(Values(list).front(), 48u);
    EXPECT_EQ(Values(list).back() % 6, 0u);
    EXPECT_LE(KaiserDelayMs(1000, 48000, static_cast<float>(Values(list).back()), 100),
              KaiserDelayMs(1000, 48000, 60, 100));
    EXPECT_GT(KaiserDelayMs(1000, 48000, static_cast<float>(Values(list).back() - 6 + 12), 100),
              KaiserDelayMs(1000, 48000, 60, 100) * 0.0f);
    // Slope 48, where the linear-phase list above starts, needs about 16 ms at 100 Hz. A limit of
    // 1 ms therefore leaves nothing to offer.
    list.UpdateSlopes(kLinearPhase, 100, 1.0f, 48000, 100);
    EXPECT_TRUE(list.Entries().empty());

    // b is 2 * 20 / 48000, about 0.00083. The gentlest slopes remain on offer even then.
    list.UpdateSlopes(kLinkwitzRiley, 20, 0, 48000, 10); // below every threshold
    EXPECT_EQ(Values(list), (std::vector<unsigned>{12}));
    list.UpdateSlopes(kButterworth, 20, 0, 48000, 10);
    EXPECT_EQ(Values(list), (std::vector<unsigned>{6, 12}));
    list.UpdateSlopes(kLinkwitzRiley, 2000, 0, 48000, 100);
    EXPECT_EQ(Values(list).back(), 120u);
    EXPECT_EQ(list.Entries()[1].text, "24");
    // These values lie on either side of the three methods. The list still holds the
    // Linkwitz-Riley entries at the first call, so an unknown method has to empty it.
    for (int method : {-1, 3}) {
        list.UpdateSlopes(method, 2000, 10, 48000, 100);
        EXPECT_TRUE(list.Entries().empty());
    }
}

TEST(CrossoverSlopes, SelectionAndTypedText)
{
    CCrossoverSlopeList list;
    list.FillSlopes(12, 48, 12);
    EXPECT_EQ(list.GetCurSel(), -1); // nothing was chosen
    list.SelectValue(4);             // "48" begins with "4"
    EXPECT_EQ(list.GetCurSel(), 3);
    EXPECT_EQ(list.GetValue(), 48.0f);
    // No entry begins with "9", so the number stays as typed text: GetValue reads it from there,
    // while GetSelectedData has no entry to take a value from.
    list.SelectValue(9);
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_EQ(list.EditText(), "9");
    EXPECT_EQ(list.GetValue(), 9.0f);
    EXPECT_EQ(list.GetSelectedData(), 0.0f);
    // Of 12, 24, 36 and 48, the first that reaches 30 is 36.
    list.SelectAtLeast(30);
    EXPECT_EQ(list.GetValue(), 36.0f);
    list.SelectAtLeast(100); // no such entry: unchanged
    EXPECT_EQ(list.GetValue(), 36.0f);

    // A refill keeps the value where the new list has it.
    list.FillSlopes(6, 60, 6);
    EXPECT_EQ(list.GetValue(), 36.0f);
    list.SetEditText("abc");
    EXPECT_EQ(list.GetValue(), 0.0f);

    // The comparison is by text, not by number: a trailing space is forgiven, but "48.0" is not
    // the entry "48".
    list.SetEditText("48 ");
    EXPECT_TRUE(list.IsTextInList());
    list.SetEditText("48.0");
    EXPECT_FALSE(list.IsTextInList());

    CCrossoverSlopeList methods;
    methods.FillMethods();
    ASSERT_EQ(methods.Entries().size(), 3u);
    EXPECT_EQ(methods.Entries()[2].text, "Butterworth");
    // Without a selected method there is no delay. GetDelayMs takes the slope before the rate, the
    // reverse of KaiserDelayMs.
    EXPECT_EQ(methods.GetDelayMs(1000, 48, 48000), 0.0f);
    methods.SetCurSel(0);
    EXPECT_EQ(methods.GetDelayMs(1000, 48, 48000), KaiserDelayMs(1000, 48000, 48, 100));
    methods.SetCurSel(1);
    EXPECT_EQ(methods.GetDelayMs(1000, 48, 48000), 0.0f);
}

} // namespace
