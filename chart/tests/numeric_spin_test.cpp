/*
 * Drives a spin control through an in-memory buddy and checks how a range of doubles maps to
 * integer positions, how steps stop or wrap, and how values become text. The buddy's text holds
 * the value: SetPos writes it, GetPos and OnDeltapos read it back, so a test can plant a start
 * value in m_text. The integer position is checked apart from the text, because it is confined to
 * the range and the text is not. The last test drives the same control through a Qt widget.
 */
#include "tesk/NumSpinCtrl.h"

#include "qt_app_support.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TextBuddy : public CSpinBuddy
{
public:
    CString GetWindowText() const override { return m_text; }
    void SetWindowText(const char* text) override { m_text = text; }
    CString m_text;
};

struct SpinFixture : ::testing::Test
{
    // The control works on the buddy by address; buddy is declared first, so it is destroyed after
    // spin.
    SpinFixture() { spin.SetBuddy(&buddy); }
    TextBuddy buddy;
    CNumSpinCtrl spin;
};

} // namespace

TEST_F(SpinFixture, AfterConstructionTheRangeIs100And50MapsTo50)
{
    double minimum = -1, maximum = -1, delta = -1;
    spin.GetRangeAndDelta(minimum, maximum, delta);
    EXPECT_EQ(minimum, 0.0);
    EXPECT_EQ(maximum, 100.0);
    EXPECT_EQ(delta, 1.0);
    EXPECT_EQ(spin.GetIntRange(), 100);
    EXPECT_EQ(spin.GetDecimalPlaces(), -1);
    EXPECT_EQ(spin.GetTrimTrailingZeros(), 1);
    spin.SetPos(50);
    EXPECT_EQ(buddy.m_text, "50");
    EXPECT_EQ(spin.GetIntPos(), 50);
}

TEST_F(SpinFixture, TheIntegerRangeIsTheStepCountAtMost32767)
{
    struct Case
    {
        double minimum, maximum, delta;
        int range;
    };
    // The step count is the span divided by the delta, capped at 32767: 20..20000 by 0.1 would
    // need 199800. Reversed limits count by their distance, so 5..1 gives 4, and 10 / 3 comes out
    // as 3.
    const std::vector<Case> cases = {
        {20, 20000, 0.1, 32767}, {0, 1, 0.01, 100},    {5, 1, 1, 4},  {0, 100000, 1, 32767},
        {0, 32767, 1, 32767},    {0, 32768, 1, 32767}, {0, 10, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum) + " by " +
                     std::to_string(c.delta));
        spin.SetRangeAndDelta(c.minimum, c.maximum, c.delta);
        EXPECT_EQ(spin.GetIntRange(), c.range);
        int lower = -1, upper = -1;
        spin.GetRange32(lower, upper);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, c.range);
    }
}

TEST_F(SpinFixture, AStepOfZeroStoresTheValuesAndLeavesTheControl)
{
    buddy.m_text = "30";
    spin.SetRangeAndDelta(0, 10, 2);
    const int range = spin.GetIntRange();
    const int pos = spin.GetIntPos();
    // A span divided by 0 gives no step count, so the 5 steps of the earlier call (10 / 2) and the
    // position must survive.
    spin.SetRangeAndDelta(-50, 50, 0);
    double minimum, maximum, delta;
    spin.GetRangeAndDelta(minimum, maximum, delta);
    EXPECT_EQ(minimum, -50);
    EXPECT_EQ(maximum, 50);
    EXPECT_EQ(delta, 0);
    EXPECT_EQ(spin.GetIntRange(), range);
    EXPECT_EQ(spin.GetIntPos(), pos);
}

TEST_F(SpinFixture, PositionsFollowTheValueButTheBuddyIsNotClamped)
{
    struct Case
    {
        double value;
        const char* shown;
        int position;
    };
    // The fixture's range is still 0..100 by 1. Positions round to the nearest step, 33.3 to 33
    // and 33.5 to 34, and 150 stops at 100 while its text stays "150".
    const std::vector<Case> cases = {
        {150, "150", 100}, {-5, "-5", 0},      {0, "0", 0},
        {100, "100", 100}, {33.3, "33.3", 33}, {33.5, "33.5", 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        spin.SetPos(c.value);
        EXPECT_EQ(buddy.m_text, c.shown);
        EXPECT_EQ(spin.GetIntPos(), c.position);
        EXPECT_DOUBLE_EQ(spin.GetPos(), c.value);
    }
    // 20 Hz to 20 kHz in 0.1 Hz: 1000 Hz sits at (980 / 19980) of 32767.
    spin.SetRangeAndDelta(20, 20000, 0.1);
    spin.SetPos(1000);
    EXPECT_EQ(spin.GetIntPos(), static_cast<int>(980.0 / 19980.0 * 32767 + 0.5));
}

TEST_F(SpinFixture, StepsStopAtTheEndsOrWrap)
{
    struct Case
    {
        double delta;
        const char* start;
        int steps;
        bool wrap;
        double expected;
    };
    // From 9, five steps would reach 14 and stop at 10. Wrapping starts only past an end: 9.9 plus
    // 0.1 lands on the maximum and stays there. Text that is no number counts as 0, so "abc" steps
    // to 1.
    const std::vector<Case> cases = {
        {1, "10", 1, false, 10},
        {1, "10", 1, true, 0},
        {1, "0", -1, false, 0},
        {1, "0", -1, true, 10},
        {1, "4", 3, false, 7},
        {1, "9", 5, false, 10},
        {0.1, "9.9", 1, false, 9.9 + 0.1},
        {0.1, "9.9", 1, true, 9.9 + 0.1},
        {1, "abc", 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + (c.steps > 0 ? " up " : " down ") +
                     (c.wrap ? "wrap" : ""));
        spin.SetRangeAndDelta(0, 10, c.delta);
        spin.SetWrap(c.wrap);
        buddy.m_text = c.start;
        EXPECT_EQ(spin.OnDeltapos(c.steps), 0);
        EXPECT_DOUBLE_EQ(spin.GetPos(), c.expected);
    }
}

TEST_F(SpinFixture, FormatsWithDecimalPlacesTrimOrTheFormatString)
{
    struct Case
    {
        int places;
        int trim;
        const char* format;
        double value;
        const char* expected;
    };
    // Places of -1 give six significant digits, and a format string overrides both places and
    // trim. A value too small for two places switches to an exponent, where trimming works on the
    // mantissa: 1.50e-07 becomes 1.5e-07.
    const std::vector<Case> cases = {
        {-1, 1, nullptr, 2.5, "2.5"},
        {2, 1, nullptr, 2.50, "2.5"},
        {2, 0, nullptr, 2.50, "2.50"},
        {2, 1, nullptr, 3.0, "3"},
        {3, 0, nullptr, 1.0 / 3, "0.333"},
        {2, 1, nullptr, 1.5e-7, "1.5e-07"},
        {2, 0, nullptr, 1.5e-7, "1.50e-07"},
        {2, 1, "%.4f Hz", 2.5, "2.5000 Hz"},
        {-1, 1, nullptr, 1234567.0, "1.23457e+06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        spin.SetDecimalPlaces(c.places);
        spin.SetTrimTrailingZeros(c.trim);
        spin.SetFormatString(c.format);
        spin.SetPos(c.value);
        EXPECT_EQ(buddy.m_text, c.expected);
    }
}

TEST(NumSpinCtrl, WithoutABuddyTheValueIsZero)
{
    CNumSpinCtrl spin;
    EXPECT_EQ(spin.GetPos(), 0.0);
    spin.SetPos(42); // nowhere to show it; the position still follows
    EXPECT_EQ(spin.GetIntPos(), 42);
    EXPECT_EQ(spin.OnDeltapos(1), 0);
}

TEST(NumSpinBox, TheArrowsStepTheTextOfItsEdit)
{
    EnsureApplication();
    NumSpinBox box;
    // Quarter steps need two decimal places; trimming then shows 0.50 as "0.5". Three steps from
    // 0.75 would reach 1.5 and stop at 1, and only with wrapping on does the next one return to 0.
    box.Control().SetRangeAndDelta(0, 1, 0.25);
    box.Control().SetDecimalPlaces(2);
    box.Control().SetPos(0.5);
    EXPECT_EQ(box.text(), "0.5");
    box.stepBy(1);
    EXPECT_EQ(box.text(), "0.75");
    box.stepBy(3);
    EXPECT_EQ(box.text(), "1");
    box.setWrapping(true);
    box.stepBy(1);
    EXPECT_EQ(box.text(), "0");
}
