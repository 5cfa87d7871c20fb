// Which appearance record a chart reads and the chart styles its show-flags give.
#include "widgets/ChartAppearance.h"

#include <gtest/gtest.h>

namespace {

// Record 4 is the common one: with the flag set it is read whatever the index, even for 7. Without
// the flag, 0 to 4 stand for themselves, and -1 and 5 fall back to 0.
TEST(ChartAppearanceTest, RecordChoiceHonoursTheCommonRecordAndBadIndices)
{
    struct Case
    {
        int record;
        bool same;
        int read;
    };
    for (const Case& c :
         {Case{0, false, 0}, Case{3, false, 3}, Case{4, false, 4}, Case{2, true, 4},
          Case{0, true, 4}, Case{-1, false, 0}, Case{5, false, 0}, Case{7, true, 4}}) {
        SCOPED_TRACE(testing::Message() << c.record << (c.same ? " same" : ""));
        EXPECT_EQ(ChartAppearanceRecord(c.record, c.same), c.read);
    }
}

// Tries single flags first, then all of them together. With every bit set on view 2, the style is
// the sum of the single rows, 0x81C073; view 0 gives the same without 0x800000.
TEST(ChartAppearanceTest, EachShowFlagGivesItsStyleBits)
{
    struct Case
    {
        int flags;
        int view;
        DWORD style;
    };
    for (const Case& c : {
             Case{kShowGrid, 0, 0xC000},
             Case{kShowGrid, 1, 0xC000},
             Case{kShowGrid, 2, 0x80C000}, // the minor x grid too, on the logarithmic views
             Case{kShowGrid, 4, 0x80C000},
             Case{kShowTitle, 2, 0x10},
             Case{kShowXLabels, 2, 0x1},
             Case{kShowXTitle, 2, 0x20},
             Case{kShowYLabelsInside, 2, 0x10000},
             Case{kShowYLabels, 2, 0x2},
             Case{kShowYTitle, 2, 0x40},
             Case{0, 2, 0},
             Case{-1, 2, 0x81C073},
             Case{-1, 0, 0x1C073},
             Case{0x7F & ~kShowYLabelsInside, 3, 0x80C073},
         }) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " view " << c.view);
        EXPECT_EQ(ChartStyleFromFlags(c.flags, c.view), c.style);
    }
}

// A chosen style replaces the bits from the flags as a whole, and a choice of 0 counts as none. In
// the last row 0x200013 yields 0x13, since 0x200000 lies outside the mask, yet the choice itself
// stays as it was.
TEST(ChartAppearanceTest, AChosenStyleWinsUnlessReset)
{
    struct Case
    {
        const char* what;
        DWORD bits, chosen;
        bool reset;
        DWORD style, chosenAfter;
    };
    for (const Case& c : {
             Case{"nothing chosen", 0x80C073, 0, false, 0x80C073, 0},
             Case{"chosen wins", 0x80C073, 0x10003, false, 0x10003, 0x10003},
             Case{"reset drops the choice", 0x80C073, 0x10003, true, 0x80C073, 0},
             Case{"outside the mask", 0x80C073, 0x200013, false, 0x13, 0x200013},
         }) {
        SCOPED_TRACE(c.what);
        // A copy, because the call may change the choice: a reset sets it to 0.
        DWORD chosen = c.chosen;
        EXPECT_EQ(ResolveAppearanceStyle(c.bits, chosen, c.reset), c.style);
        EXPECT_EQ(chosen, c.chosenAfter);
    }
}

TEST(ChartAppearanceTest, WithoutASourceChartsKeepTheirOwnLook)
{
    // The source is shared by the whole process, so the test starts by clearing it and clears it
    // again at the end for the tests that follow.
    SetChartAppearanceSource({});
    EXPECT_FALSE(CurrentChartAppearance(0).has_value());
    SetChartAppearanceSource([](int record) {
        ChartAppearance a;
        // Echoes the record number, which shows that the index asked for reaches the source.
        a.flags = record;
        return a;
    });
    ASSERT_TRUE(CurrentChartAppearance(3).has_value());
    EXPECT_EQ(CurrentChartAppearance(3)->flags, 3);
    SetChartAppearanceSource({});
}

} // namespace
