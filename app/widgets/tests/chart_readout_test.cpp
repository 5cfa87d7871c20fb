// The cursor read-out of the status bar and the legend's number cells.
#include "widgets/ChartReadout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CursorReadoutTest, WavelengthInMetresMillimetresOrFeetAndInches)
{
    struct Case
    {
        int view;
        double x, y;
        bool feet;
        const char* xText;
        const char* yText;
    };
    for (const Case& c : {
             Case{2, 1000, -3.5, false, "1000 Hz/0.331 m", "-3.5 dB"},
             Case{2, 5000, 0, false, "5000 Hz/66.2 mm", "0 dB"},
             Case{3, 3000, 45, false, "3000 Hz/0.11 m", "45"},
             Case{4, 100, 1.25, true, "100 Hz/10 ft 10.3 in", "1.25 ms"},
             Case{2, 5000, 1, true, "5000 Hz/2.61 in", "1 dB"},
             // Over time, the wavelength of the period under the pointer: 2 ms is 500 Hz.
             Case{0, 2, 0.5, false, "2 ms/0.662 m", "0.5"},
             Case{1, 2, 0.5, true, "2 ms/2 ft 2.06 in", "0.5"},
             Case{2, 0, 0, false, "0 Hz/", "0 dB"},
         }) {
        SCOPED_TRACE(c.xText);
        const CursorReadout readout = CursorReadoutText(c.view, c.x, c.y, c.feet);
        EXPECT_EQ(readout.x, c.xText);
        EXPECT_EQ(readout.y, c.yText);
    }
}

TEST(LegendCellTextTest, SmoothingInPercentAndScaleAsGain)
{
    EXPECT_EQ(SmoothingText(0.2f), "20%");
    EXPECT_EQ(SmoothingText(0.125f), "13%") << "half away from zero";
    EXPECT_EQ(SmoothingText(0), "0%");
    EXPECT_EQ(SmoothingPercent(0.335f), 34);
    EXPECT_EQ(ScaleText(ScaleFromGain(-6)), "-6.0 dB");
    EXPECT_EQ(ScaleText(1.0f), "0.0 dB");
    EXPECT_NEAR(ScaleFromGain(-6), 1.9953f, 1e-4) << "a cut of 6 dB halves";
    EXPECT_NEAR(ScaleFromGain(20), 0.1f, 1e-6);
}

TEST(LegendNameColumnTest, TakesWhatTheOtherColumnsLeave)
{
    // Base columns 40, 150, 30 and 40.
    EXPECT_EQ(LegendNameColumnWidth(400, 260, 150), 281);
    EXPECT_EQ(LegendNameColumnWidth(200, 260, 150), 150);
    EXPECT_EQ(LegendNameColumnWidth(269, 260, 150), 150) << "bound excluded";
    EXPECT_EQ(LegendNameColumnWidth(270, 260, 150), 151);
    // After a resize the name column's own width is part of the total.
    EXPECT_EQ(LegendNameColumnWidth(500, 391, 281), 381);
}

} // namespace
