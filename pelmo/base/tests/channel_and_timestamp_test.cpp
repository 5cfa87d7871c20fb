/*
 * Tests the lookup of box output channels and the conversion of automation dates to calendar
 * fields and text. Both parts try ordinary values and then input outside the valid range, which
 * must give a fixed refusal.
 */
#include "pelmo/BoxOutputChannel.h"
#include "pelmo/Timestamp.h"

#include <gtest/gtest.h>

namespace {

TEST(BoxOutputChannel, TableAndBounds)
{
    EXPECT_EQ(MapBoxOutputChannel(2, 3, 1), 3);
    EXPECT_LT(MapBoxOutputChannel(0, 1, 0), 0);
    EXPECT_EQ(MapBoxOutputChannel(0, 3, 2), 5);
    EXPECT_EQ(MapBoxOutputChannel(1, 0, 0), 1);
    EXPECT_EQ(MapBoxOutputChannel(4, 2, 0), 5);
    EXPECT_EQ(MapBoxOutputChannel(3, 0, 1), kNoOutputChannel);
    // Every output 0-5 appears exactly once per stereo or tri-amp mode.
    for (LONG mode : {0, 1, 2}) {
        // Twelve combinations share six outputs, so half of them in each of these modes must have
        // none.
        int seen[6] = {};
        for (LONG p = 0; p < 4; ++p)
            for (LONG b = 0; b < 3; ++b)
                if (MapBoxOutputChannel(mode, p, b) >= 0)
                    ++seen[MapBoxOutputChannel(mode, p, b)];
        for (int n : seen)
            EXPECT_EQ(n, 1) << "mode " << mode;
    }
    // The smallest LONG is written as a subtraction because its hexadecimal literal would be
    // unsigned.
    const LONG outside[][3] = {{5, 0, 0}, {-1, 0, 0}, {0, 4, 0},          {0, -1, 0},
                               {0, 0, 3}, {0, 0, -1}, {0x7FFFFFFF, 0, 0}, {0, 0, -0x7FFFFFFF - 1}};
    for (const auto& o : outside)
        EXPECT_EQ(MapBoxOutputChannel(o[0], o[1], o[2]), kNoOutputChannel);
    const LONG layout[][2] = {{1, 1}, {4, 1}, {2, 2}, {3, 3}, {0, 0}, {5, 0}, {-1, 0}};
    for (const auto& l : layout)
        EXPECT_EQ(BoxModeLayoutIndex(l[0]), l[1]);
}

TEST(Timestamp, DateConversionsFollowTheAutomationEpoch)
{
    // The fraction counts forward from midnight even for negative dates: -1.25 is 29 December at
    // 06:00. A value just under 3 rounds up to midnight of day 3.
    const struct
    {
        DATE value;
        int y, mo, d, h, mi, s;
    } cases[] = {
        {0.0, 1899, 12, 30, 0, 0, 0},      {1.5, 1899, 12, 31, 12, 0, 0},
        {-1.25, 1899, 12, 29, 6, 0, 0},    {36526.0, 2000, 1, 1, 0, 0, 0},
        {46000.75, 2025, 12, 9, 18, 0, 0}, {2.999999999, 1900, 1, 2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CalendarTime t;
        ASSERT_TRUE(DateToCalendarTime(c.value, &t));
        EXPECT_EQ(t.year, c.y);
        EXPECT_EQ(t.month, c.mo);
        EXPECT_EQ(t.day, c.d);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.mi);
        EXPECT_EQ(t.second, c.s);
        // Only multiples of a quarter day are converted back, which leaves out the value that was
        // rounded.
        if (c.value == static_cast<double>(static_cast<long>(c.value * 4)) / 4) {
            EXPECT_DOUBLE_EQ(CalendarTimeToDate(t), c.value);
        }
    }
    CalendarTime t;
    EXPECT_FALSE(DateToCalendarTime(1e300, &t));
    EXPECT_FALSE(DateToCalendarTime(-1e7, &t));
}

TEST(Timestamp, TextForms)
{
    const DATE value = 46000.75 + 5.0 / 86400; // Tuesday 9 December 2025, 18:00:05
    // A flag of -1 leaves out that part; if both are present, a space joins them.
    const struct
    {
        LONG dateFlags, timeFlags;
        const char16_t* text;
    } cases[] = {
        {0, 0, u"12/9/2025 6:00:05 PM"},
        {DATE_LONGDATE, -1, u"Tuesday, December 9, 2025"},
        {-1, TIME_NOSECONDS, u"6:00 PM"},
        {-1, TIME_FORCE24HOURFORMAT, u"18:00:05"},
        {-1, TIME_NOMINUTESORSECONDS | TIME_NOTIMEMARKER, u"6"},
        {-1, -1, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dateFlags << "/" << c.timeFlags);
        EXPECT_EQ(FormatTimestamp(value, c.dateFlags, c.timeFlags), c.text);
    }
    // The longest long date still fits its 29 characters.
    CalendarTime wed{2025, 9, 24, 0, 0, 0, 0};
    EXPECT_EQ(FormatTimestamp(CalendarTimeToDate(wed), DATE_LONGDATE, -1),
              u"Wednesday, September 24, 2025");
    // Steps through roughly the years 257 to 9839; the limit allows 29 characters for each part
    // and one space.
    for (DATE d = -600000; d < 2900000; d += 12345.678)
        EXPECT_LE(FormatTimestamp(d, DATE_LONGDATE, 0).size(), 29u + 1 + 29u);
}

} // namespace
