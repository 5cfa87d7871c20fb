// The charts' copy of the program's chart appearance records.
#include "halvane/ChartAppearanceOf.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Record i: its own flags, plot background and title height.
CAppSettings NumberedRecords(bool same)
{
    CAppSettings settings;
    settings.m_bAllPlotsSame = same ? 1 : 0;
    for (int i = 0; i < kPlotSettingsCount; ++i) {
        CPlotSettings& plot = settings.m_PlotSettings[static_cast<std::size_t>(i)];
        // Has to come before the lines below, or the defaults could overwrite the record's own
        // colour 1.
        FillPlotDefaultColors(plot);
        plot.SetColor(1, RGB(10 * i, 0, 0));
        plot.m_lfTitle.lfHeight = -10 - i;
        // With the two lines above, this makes a record recognisable from what was read: record 3
        // has flags 0x13, colour RGB(30, 0, 0) and title height -13.
        plot.m_nStyle = 0x10 + i;
    }
    return settings;
}

TEST(ChartAppearanceOfTest, TakesTheAskedRecordOrTheCommonOne)
{
    struct Case
    {
        bool same;
        int record;
        // The index of the record whose values are expected, which can differ from the one asked
        // for.
        int read;
    };
    // With one appearance for all plots, asking for 3 or 0 reads record 4. Otherwise the asked
    // record is read, except that 9 falls back to record 0, giving flags 0x10 and title height
    // -10.
    for (const Case& c : {Case{false, 0, 0}, Case{false, 3, 3}, Case{true, 3, 4}, Case{true, 0, 4},
                          Case{false, 9, 0}}) {
        SCOPED_TRACE(testing::Message() << c.record << (c.same ? " same" : ""));
        const ChartAppearance a = AppearanceOf(NumberedRecords(c.same), c.record);
        EXPECT_EQ(a.flags, 0x10 + c.read);
        EXPECT_EQ(a.colours[1].color, RGB(10 * c.read, 0, 0));
        EXPECT_EQ(a.title.lfHeight, -10 - c.read);
    }
}

TEST(ChartAppearanceOfTest, OnlyNamedColoursAreMarkedForTheChart)
{
    const CAppSettings settings = NumberedRecords(false);
    const ChartAppearance a = AppearanceOf(settings, 1);
    const CPlotSettings& plot = settings.m_PlotSettings[1];
    for (int i = 0; i < kChartAppearanceColours; ++i) {
        SCOPED_TRACE(i);
        // Entries 2 and 6 have no name in the default palette.
        EXPECT_EQ(a.colours[static_cast<std::size_t>(i)].named, i != 2 && i != 6);
        EXPECT_EQ(a.colours[static_cast<std::size_t>(i)].color, plot.GetColor(i));
    }
    // Compared as bytes, so each part of the font record counts and not just its height.
    EXPECT_EQ(std::memcmp(&a.labels, &plot.m_lfLabels, sizeof a.labels), 0);
    EXPECT_EQ(std::memcmp(&a.yTitle, &plot.m_lfYTitle, sizeof a.yTitle), 0);
}

} // namespace
