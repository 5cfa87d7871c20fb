/*
 * Checks the conversion between OLE dates, which are doubles counting days from 30 December 1899,
 * and SYSTEMTIME fields. A table of known dates is converted to fields and back, covering both
 * ends of the range and days before zero. Further tests cover rounding, refused input and the
 * current local time.
 */
#include "com/OleDate.h"

#include <gtest/gtest.h>

namespace {

struct DateCase
{
    double date;
    WORD year, month, day, hour, minute, second, dayOfWeek;
};

// Day numbers worked out from the calendar: 30 December 1899 is day 0, a Saturday.
const DateCase kDates[] = {
    {0.0, 1899, 12, 30, 0, 0, 0, 6},       {2.0, 1900, 1, 1, 0, 0, 0, 1},
    {36526.0, 2000, 1, 1, 0, 0, 0, 6},     {36526.75, 2000, 1, 1, 18, 0, 0, 6},
    {46372.5, 2026, 12, 16, 12, 0, 0, 3},  {-1.25, 1899, 12, 29, 6, 0, 0, 5},
    {-36463.5, 1800, 3, 1, 12, 0, 0, 6},   {-657434.0, 100, 1, 1, 0, 0, 0, 5},
    {2958465.0, 9999, 12, 31, 0, 0, 0, 5},
};

TEST(OleDate, CalendarFieldsBothWays)
{
    for (const DateCase& c : kDates) {
        SCOPED_TRACE(c.date);
        SYSTEMTIME t{};
        ASSERT_EQ(VariantTimeToSystemTime(c.date, &t), TRUE);
        EXPECT_EQ(t.wYear, c.year);
        EXPECT_EQ(t.wMonth, c.month);
        EXPECT_EQ(t.wDay, c.day);
        EXPECT_EQ(t.wHour, c.hour);
        EXPECT_EQ(t.wMinute, c.minute);
        EXPECT_EQ(t.wSecond, c.second);
        EXPECT_EQ(t.wDayOfWeek, c.dayOfWeek);
        double back = 0;
        ASSERT_EQ(SystemTimeToVariantTime(&t, &back), TRUE);
        // For negative dates the fraction still counts forward from midnight: -1.25 is day -1, 29
        // December 1899, plus a quarter day, so 06:00. The round trip must restore that form.
        EXPECT_DOUBLE_EQ(back, c.date);
    }
}

TEST(OleDate, RoundsToTheSecondAcrossMidnight)
{
    SYSTEMTIME t{};
    // A tenth of a second before midnight rounds up to 00:00:00, and the carry must reach the day,
    // month and year.
    ASSERT_EQ(VariantTimeToSystemTime(36526.0 - 0.1 / 86400, &t), TRUE);
    EXPECT_EQ(t.wYear, 2000);
    EXPECT_EQ(t.wDay, 1);
    EXPECT_EQ(t.wHour, 0);
    // 12345 seconds are 3 * 3600 + 25 * 60 + 45, hence 03:25:45.
    ASSERT_EQ(VariantTimeToSystemTime(36526.0 + 12345.0 / 86400, &t), TRUE);
    EXPECT_EQ(t.wHour, 3);
    EXPECT_EQ(t.wMinute, 25);
    EXPECT_EQ(t.wSecond, 45);
}

TEST(OleDate, RefusesFieldsAndDatesOutOfRange)
{
    // The third field is the day of the week and the fourth the day, so {2001, 2, 0, 29} is 29
    // February in a common year.
    const SYSTEMTIME bad[] = {
        {99, 12, 0, 31, 0, 0, 0, 0},  {10000, 1, 0, 1, 0, 0, 0, 0}, {2001, 2, 0, 29, 0, 0, 0, 0},
        {2000, 13, 0, 1, 0, 0, 0, 0}, {2000, 1, 0, 0, 0, 0, 0, 0},  {2000, 1, 0, 1, 24, 0, 0, 0},
        {2000, 1, 0, 1, 0, 60, 0, 0}, {2000, 1, 0, 1, 0, 0, 60, 0},
    };
    for (SYSTEMTIME t : bad) {
        double date = 0;
        EXPECT_EQ(SystemTimeToVariantTime(&t, &date), FALSE) << t.wYear << "-" << t.wMonth;
    }
    SYSTEMTIME leap{2000, 2, 0, 29, 0, 0, 0, 0};
    double date = 0;
    EXPECT_EQ(SystemTimeToVariantTime(&leap, &date), TRUE);
    SYSTEMTIME t{};
    // One day before the first and one day after the last date in kDates.
    EXPECT_EQ(VariantTimeToSystemTime(-657435.0, &t), FALSE);
    EXPECT_EQ(VariantTimeToSystemTime(2958466.0, &t), FALSE);
}

TEST(OleDate, CurrentLocalDateMatchesTheLocalClock)
{
    SYSTEMTIME before{};
    GetLocalTime(&before);
    const DATE now = com::CurrentLocalDate();
    SYSTEMTIME t{};
    ASSERT_EQ(VariantTimeToSystemTime(now, &t), TRUE);
    EXPECT_EQ(t.wYear, before.wYear);
    // The two readings are moments apart; allow the day to turn between them.
    EXPECT_TRUE(t.wDay == before.wDay || t.wHour == 0);
}

} // namespace
