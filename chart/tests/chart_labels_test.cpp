/*
 * Checks which ticks and label texts a chart gives its axes, and how axis limits are accepted.
 * Most tests write limits and style straight into a TestChart, call one recalculation routine, and
 * read the labels back through Ticks, which copies them into plain Tick values. Flag 2 marks a
 * major tick, which carries text, and flag 1 a minor one, whose text is empty. Limits, ticks and
 * view are checked together because an autoscaled recalculation also moves the view. The later
 * tests go through SetAxes and SetMapping instead, so they also cover the dirty flags and the
 * rebuild.
 */
#include "chart_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Tick
{
    float value;
    UINT flags;
    std::string text;
};

// Copies each label of the axis in list order, text included, so the result stays usable after the
// chart rebuilds or removes its labels.
std::vector<Tick> Ticks(const CChartCtrl& chart, CHART_DATA_ENUM_LXYZ axis)
{
    std::vector<Tick> ticks;
    for (int i = 0; i < chart.GetLabelCount(axis); ++i) {
        const CChartLabelInfo* info = chart.GetLabelInfo(axis, i);
        ticks.push_back({info->m_fValue, info->m_nFlags, info->m_strLabel.str()});
    }
    return ticks;
}

// Keeps the list order and drops the minor ticks, so the result can be compared with the labels as
// read along the axis.
std::vector<std::string> MajorTexts(const std::vector<Tick>& ticks)
{
    std::vector<std::string> texts;
    for (const Tick& t : ticks)
        if (t.flags == 2)
            texts.push_back(t.text);
    return texts;
}

// The X ticks of a linear axis from lo to hi, built from the axis limits (labels dirty).
TestChart& BuildX(TestChart& chart, float lo, float hi, bool autoscale)
{
    // A new chart has autoscale on, so the flag has to be cleared explicitly for the fixed case;
    // leaving it out would not be enough.
    chart.m_dwChartStyle =
        autoscale ? (CHS_DEFAULT | CHS_AUTOSCALE) : (CHS_DEFAULT & ~CHS_AUTOSCALE);
    chart.m_axes = CZoomData{lo, hi, 0.0f, 1.0f, 0.0f, 0.0f};
    chart.m_view = chart.m_axes;
    chart.m_bLabelsDirty = TRUE;
    // Old labels go first, so that the counts and indexes the tests check belong to this range
    // alone.
    chart.RemoveAllLabels(LXYZ_X);
    chart.RecalcLinearLabels(LXYZ_X);
    return chart;
}

// Majors lie 10 apart and minors 1 apart, which gives 101 ticks with both ends counted. The texts
// are padded on the left to the width of the longest, "100", so zero reads as two blanks and a 0.
TEST(ChartLinearTicks, ZeroToHundredIsTheWorkedExample)
{
    TestChart chart;
    const auto ticks = Ticks(BuildX(chart, 0, 100, false), LXYZ_X);
    ASSERT_EQ(ticks.size(), 101u);
    EXPECT_EQ(MajorTexts(ticks), (std::vector<std::string>{"  0", " 10", " 20", " 30", " 40", " 50",
                                                           " 60", " 70", " 80", " 90", "100"}));
    EXPECT_EQ(ticks[1].flags, 1u);
    EXPECT_EQ(ticks[1].text, "");
    // With a spacing of 1 from zero, the index of a tick equals its value.
    EXPECT_FLOAT_EQ(ticks[37].value, 37.0f);
    EXPECT_EQ(chart.GetLabelScale(LXYZ_X), 1.0);
}

// One range with its expected tick total, its number of labelled ticks, and the values of the
// first tick, the second tick and the second major.
struct SpacingCase
{
    float lo, hi;
    std::size_t count, labelled;
    float firstValue, secondValue, firstMajorAfterZero;
};

// The totals follow from the spacings. For 0 to 1234 the minors run 0, 100 up to 1200, which is 13
// ticks, and the majors 0, 200 up to 1200, which is 7; 1234 is no multiple of 100 and gets no
// tick. For 0 to 7, 70 steps of 0.1 give 71 ticks.
TEST(ChartLinearTicks, MajorAndMinorSpacings)
{
    // 0-7: major 1, minor 0.1; 0-1234: major 200, minor 100.
    const SpacingCase cases[] = {
        {0, 7, 71, 8, 0.0f, 0.1f, 1.0f},
        {0, 1234, 13, 7, 0.0f, 100.0f, 200.0f},
    };
    for (const SpacingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        TestChart chart;
        const auto ticks = Ticks(BuildX(chart, c.lo, c.hi, false), LXYZ_X);
        ASSERT_EQ(ticks.size(), c.count);
        EXPECT_EQ(MajorTexts(ticks).size(), c.labelled);
        EXPECT_FLOAT_EQ(ticks[0].value, c.firstValue);
        EXPECT_NEAR(ticks[1].value, c.secondValue, 1e-6);
        // Tick 0 is itself a major, so the search for the next one starts at 1.
        std::size_t secondMajor = 1;
        while (ticks[secondMajor].flags != 2)
            ++secondMajor;
        EXPECT_NEAR(ticks[secondMajor].value, c.firstMajorAfterZero, 1e-5);
    }
}

TEST(ChartLinearTicks, AutoscaleMovesTheViewOutToTheTicksAroundTheData)
{
    // The view covers the data: 20 lies below the first tick at or above it (1000).
    TestChart chart;
    // The spacing of 1000 gives 0, 1000 up to 20000, which is 21 ticks. The upper limit already
    // lies on a tick, so only the lower end of the view moves.
    const auto ticks = Ticks(BuildX(chart, 20, 20000, true), LXYZ_X);
    ASSERT_EQ(ticks.size(), 21u);
    EXPECT_FLOAT_EQ(ticks.front().value, 0.0f);
    EXPECT_EQ(ticks.front().flags, 2u);
    EXPECT_FLOAT_EQ(ticks[1].value, 1000.0f);
    EXPECT_EQ(ticks[1].flags, 1u); // 1000 is a minor tick of the 2000 spacing
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMin, 0.0f);
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMax, 20000.0f);

    // Without autoscale the view keeps the limits.
    TestChart fixed;
    BuildX(fixed, 20, 20000, false);
    EXPECT_FLOAT_EQ(fixed.GetView().m_fXMin, 20.0f);
    EXPECT_FLOAT_EQ(fixed.GetView().m_fXMax, 20000.0f);
}

// One range on one axis, with the expected tick total, the end ticks and the view after the
// recalculation. Ticks and view are listed apart because a fixed view may end between two ticks.
struct EndCase
{
    float lo, hi;
    bool autoscale;
    CHART_DATA_ENUM_LXYZ axis;
    std::size_t count;
    float first, last;
    float viewMin, viewMax;
};

// Every tick is a whole multiple of its spacing, so limits on a tick keep their end tick; an
// automatic axis reaches past its data, a value axis by at least half a tick spacing.
TEST(ChartLinearTicks, TheEndsOfTheTickList)
{
    // From 1.25 to 3.75 the spacing is 0.1, so the ticks run from 1.3 to 3.7, 25 in all, while the
    // fixed view keeps 1.25 and 3.75. With autoscale on Y, -35.4 to 1.4 has a spacing of 1: half a
    // spacing further out is -35.9 and 1.9, and the next whole ticks are -36 and 2, giving 39. On
    // X the range 0 to 4 stays as it is even with autoscale.
    const EndCase cases[] = {
        {0, 4, false, LXYZ_X, 41, 0.0f, 4.0f, 0.0f, 4.0f},
        {0, 0.3f, false, LXYZ_X, 31, 0.0f, 0.3f, 0.0f, 0.3f},
        {0, 4, false, LXYZ_Y, 41, 0.0f, 4.0f, 0.0f, 4.0f},
        {-0.3f, 0.3f, false, LXYZ_X, 61, -0.3f, 0.3f, -0.3f, 0.3f},
        {1.25f, 3.75f, false, LXYZ_X, 25, 1.3f, 3.7f, 1.25f, 3.75f},
        // The woofer: its peak of +2 dB lies inside the axis and 0 dB is labelled.
        {-36.0f, 2.05f, true, LXYZ_Y, 41, -37.0f, 3.0f, -37.0f, 3.0f},
        {-36.0f, 1.99f, true, LXYZ_Y, 41, -37.0f, 3.0f, -37.0f, 3.0f},
        {-35.4f, 1.4f, true, LXYZ_Y, 39, -36.0f, 2.0f, -36.0f, 2.0f},
        {0, 4, true, LXYZ_X, 41, 0.0f, 4.0f, 0.0f, 4.0f},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.lo << ".." << c.hi << " autoscale " << c.autoscale << " axis " << c.axis);
        TestChart chart;
        chart.m_dwChartStyle =
            c.autoscale ? (CHS_DEFAULT | CHS_AUTOSCALE) : (CHS_DEFAULT & ~CHS_AUTOSCALE);
        // Both axes start at 0 to 1, and only the axis under test then receives the limits of the
        // case.
        chart.m_axes = CZoomData{0, 1, 0, 1, 0, 0};
        if (c.axis == LXYZ_X)
            chart.m_axes.m_fXMin = c.lo, chart.m_axes.m_fXMax = c.hi;
        else
            chart.m_axes.m_fYMin = c.lo, chart.m_axes.m_fYMax = c.hi;
        chart.m_view = chart.m_axes;
        chart.m_bLabelsDirty = TRUE;
        chart.RemoveAllLabels(c.axis);
        chart.RecalcLinearLabels(c.axis);
        const auto ticks = Ticks(chart, c.axis);
        ASSERT_EQ(ticks.size(), c.count);
        EXPECT_NEAR(ticks.front().value, c.first, 1e-6);
        EXPECT_NEAR(ticks.back().value, c.last, 1e-6);
        const CZoomData view = chart.GetView();
        EXPECT_NEAR(c.axis == LXYZ_X ? view.m_fXMin : view.m_fYMin, c.viewMin, 1e-6);
        EXPECT_NEAR(c.axis == LXYZ_X ? view.m_fXMax : view.m_fYMax, c.viewMax, 1e-6);
        // The order must be strictly rising, so a doubled end tick fails here even if the total
        // happens to match.
        for (std::size_t i = 1; i < ticks.size(); ++i)
            ASSERT_LT(ticks[i - 1].value, ticks[i].value) << i;
        // Zero is compared exactly: a tick left at a tiny rounding residue would not count, nor
        // would an unlabelled one.
        if (c.autoscale && c.axis == LXYZ_Y) {
            bool zero = false;
            for (const Tick& t : ticks)
                zero = zero || (t.value == 0.0f && t.flags == 2);
            EXPECT_TRUE(zero);
        }
    }
}

// With a scale of 1e5 the texts show the value divided by the scale, so the tick at 500000 reads 5
// and the one at 5e6 reads 50. Minors are 1e5 apart, which makes 51 ticks.
TEST(ChartLinearTicks, LargeValuesAreScaledByAPowerOfTen)
{
    TestChart chart;
    const auto ticks = Ticks(BuildX(chart, 0, 5e6f, false), LXYZ_X);
    EXPECT_EQ(chart.GetLabelScale(LXYZ_X), 1e5);
    ASSERT_EQ(ticks.size(), 51u);
    EXPECT_EQ(MajorTexts(ticks), (std::vector<std::string>{" 0", " 5", "10", "15", "20", "25", "30",
                                                           "35", "40", "45", "50"}));
}

// Neither spacing nor minor ticks apply here: the list holds just the two limits, both flagged as
// majors and labelled with their full value.
TEST(ChartLinearTicks, ANarrowRangeGetsOnlyItsEnds)
{
    TestChart chart;
    const auto ticks = Ticks(BuildX(chart, 1000, 1005, false), LXYZ_X);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_FLOAT_EQ(ticks[0].value, 1000.0f);
    EXPECT_FLOAT_EQ(ticks[1].value, 1005.0f);
    EXPECT_EQ(ticks[0].flags, 2u);
    EXPECT_EQ(ticks[1].text, "1005");
}

// Equal limits give a span of zero, at zero and at a negative value. The list still has two
// entries, and the first text must stay within 29 characters.
TEST(ChartLinearTicks, AnEmptyRangeGetsTwoTicksAndNoCrash)
{
    for (float v : {0.0f, -3.0f}) {
        SCOPED_TRACE(v);
        TestChart chart;
        const auto ticks = Ticks(BuildX(chart, v, v, false), LXYZ_X);
        ASSERT_EQ(ticks.size(), 2u);
        EXPECT_LE(ticks[0].text.size(), 29u);
    }
}

// The majors are the end ticks 20 and 20000 together with the ones and fives of the decades
// between them; 200 and 2000 are ticks without a label.
TEST(ChartLogTicks, AudioRangeIsLabelledAtOneTwoFiveAndTheEnds)
{
    TestChart chart;
    chart.m_bLinear[LXYZ_X] = FALSE;
    chart.m_dwChartStyle = CHS_DEFAULT | CHS_AUTOSCALE;
    chart.m_axes = CZoomData{20, 20000, 0, 1, 0, 0};
    chart.m_bLabelsDirty = TRUE;
    chart.RecalcLogLabels(LXYZ_X);
    const auto ticks = Ticks(chart, LXYZ_X);
    ASSERT_FALSE(ticks.empty());
    EXPECT_FLOAT_EQ(ticks.front().value, 20.0f);
    EXPECT_FLOAT_EQ(ticks.back().value, 20000.0f);
    std::vector<float> majors;
    for (const Tick& t : ticks)
        if (t.flags == 2)
            majors.push_back(t.value);
    EXPECT_EQ(majors, (std::vector<float>{20, 50, 100, 500, 1000, 5000, 10000, 20000}));
    EXPECT_EQ(chart.GetLabelScale(LXYZ_X), 1.0);
    // The view opens out to the value before the first tick and the first beyond the last.
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMin, 10.0f);
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMax, 30000.0f);
}

TEST(ChartLogTicks, ChangingTheMappingRebuildsTheTicks)
{
    TestChart chart;
    chart.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
    ASSERT_TRUE(chart.SetAxes(20, 20000, -10, 10, 0, 0));
    ASSERT_EQ(chart.GetLabelCount(LXYZ_X), 20); // linear: 1000 .. 20000 in steps of 1000
    // The new mapping takes effect on the labels once UpdateAsyncChanges has run, so the ticks are
    // read only after that call.
    chart.SetMapping(CHM_LOGX);
    chart.UpdateAsyncChanges();
    const auto logTicks = Ticks(chart, LXYZ_X);
    ASSERT_FALSE(logTicks.empty());
    EXPECT_FLOAT_EQ(logTicks[0].value, 20.0f);
    EXPECT_FLOAT_EQ(logTicks[1].value, 30.0f);
    chart.SetMapping(0);
    chart.UpdateAsyncChanges();
    // Back on the linear axis the list again starts at 1000, so index 1 is 2000 and no longer 30.
    EXPECT_FLOAT_EQ(chart.GetLabelInfo(LXYZ_X, 1)->m_fValue, 2000.0f);
}

// From 100 to 1000 is exactly one decade, the largest range that still gets linear ticks: 900 / 10
// + 1 makes 91.
TEST(ChartLogTicks, OneDecadeOrLessIsLinear)
{
    TestChart chart;
    chart.m_bLinear[LXYZ_X] = FALSE;
    chart.m_axes = CZoomData{100, 1000, 0, 1, 0, 0};
    chart.m_bLabelsDirty = TRUE;
    chart.RecalcLogLabels(LXYZ_X);
    const auto ticks = Ticks(chart, LXYZ_X);
    ASSERT_EQ(ticks.size(), 91u); // majors 100 apart, minors 10 apart
    EXPECT_FLOAT_EQ(ticks[1].value, 110.0f);
    EXPECT_EQ(MajorTexts(ticks).size(), 10u);
    EXPECT_EQ(MajorTexts(ticks).front(), "100");
}

TEST(ChartAxes, SetAxesRefusesAutoscaleAndEmptyRanges)
{
    TestChart chart;
    EXPECT_FALSE(chart.SetAxes(0, 100, 0, 10, 0, 0)); // autoscale is on by default
    chart.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
    const CZoomData before = chart.GetAxes();
    // Equal limits, reversed limits and an empty Y range are each refused, and a refused call must
    // leave the stored axes as they were.
    EXPECT_FALSE(chart.SetAxes(0, 0, 0, 10, 0, 0));
    EXPECT_FALSE(chart.SetAxes(5, 1, 0, 10, 0, 0));
    EXPECT_FALSE(chart.SetAxes(0, 10, 3, 3, 0, 0));
    EXPECT_EQ(chart.GetAxes(), before);
    EXPECT_FALSE(chart.IsAxesValid());

    EXPECT_TRUE(chart.SetAxes(CZoomData{0, 100, -50, 10, 7, 9}));
    // The last two values, 7 and 9, are not taken over and read back as 0.
    EXPECT_EQ(chart.GetAxes(), (CZoomData{0, 100, -50, 10, 0, 0}));
    EXPECT_TRUE(chart.IsAxesValid());
    // SetAxes has already rebuilt the labels and set the view to the full axes by the time it
    // returns; no separate update call is needed.
    EXPECT_FALSE(chart.IsLabelsDirty());
    EXPECT_EQ(chart.GetLabelCount(LXYZ_X), 101);
    EXPECT_GT(chart.GetLabelCount(LXYZ_Y), 0);
    EXPECT_EQ(chart.GetView(), chart.GetAxes());
}

// AddLabel appends and divides by the label scale, so 3e5 at scale 1e5 reads 3. InsertLabelAt
// places its label at the given index, shifts the later ones up, and writes the value undivided.
TEST(ChartAxes, InsertLabelAtShowsTheRawValue)
{
    TestChart chart;
    BuildX(chart, 0, 5e6f, false); // scale 1e5
    chart.RemoveAllLabels(LXYZ_Y);
    chart.AddLabel(LXYZ_X, 3e5f, 2, 2);
    chart.InsertLabelAt(LXYZ_X, 0, 3e5f, 6, 2);
    EXPECT_EQ(chart.GetLabelName(LXYZ_X, chart.GetLabelCount(LXYZ_X) - 1).str(), " 3");
    EXPECT_EQ(chart.GetLabelName(LXYZ_X, 0).str(), "300000");
    chart.InsertLabelAt(LXYZ_X, 1, 1.0f, "one", 2);
    EXPECT_EQ(chart.GetLabelName(LXYZ_X, 1).str(), "one");
    const int count = chart.GetLabelCount(LXYZ_X);
    chart.RemoveLabelAt(LXYZ_X, 1);
    chart.RemoveLabelAt(LXYZ_X, 1000); // out of range: nothing
    EXPECT_EQ(chart.GetLabelCount(LXYZ_X), count - 1);
}

} // namespace
