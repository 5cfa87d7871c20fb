/*
 * Checks the text and time helpers: conversion between the ANSI code page, UTF-8 and UTF-16, the
 * CString members, and CTime. The conversion tests use byte escapes, so they don't depend on the
 * encoding of the source. The time tests run under a fixed time zone, which their fixture sets and
 * later puts back.
 */
#include "mfc/Ansi.h"
#include "mfc/Exception.h"
#include "mfc/String.h"
#include "mfc/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Goes through all 256 values, including zero and those with no character assigned in the code
// page, so that no byte is lost on the way out and back.
TEST(AnsiTest, EveryByteRoundTripsThroughUtf8)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = AnsiToUtf8(all);
    EXPECT_EQ(Utf8ToAnsi(utf8), all);
    // Byte 0x80 is the euro sign, U+20AC, which takes three bytes in UTF-8; the other three
    // characters take two each.
    EXPECT_EQ(AnsiToUtf8("\x80\x8A\x9C\xA3"), "\xE2\x82\xAC\xC5\xA0\xC5\x93\xC2\xA3");
}

TEST(AnsiTest, TextOutsideTheCodePageDoesNotFitAndBadBytesAreTakenAsAnsi)
{
    EXPECT_EQ(Utf8ToAnsi("\xCE\xA9"), std::nullopt);
    EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80"), std::nullopt);
    // 0xE9 would open a three-byte sequence, but 'z' can't continue it, so the text is kept as
    // ANSI.
    EXPECT_EQ(Utf8ToAnsi("a\xE9z"), "a\xE9z") << "a lone 0xE9 is not UTF-8";
    EXPECT_EQ(Utf8ToAnsi("\xC0\x80"), "\xC0\x80") << "an overlong form is not UTF-8";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("A\xCE\xA9\xF0\x9F\x98\x80")), "A\xCE\xA9\xF0\x9F\x98\x80");
    // Beyond U+FFFF a surrogate pair is needed: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits
    // give 0xD83D and lower ten 0xDE00.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
}

TEST(StringTest, FrameworkMembersBehaveAsCallersExpect)
{
    CString text("  Kwt Firmware  ");
    text.Trim();
    EXPECT_EQ(text, "Kwt Firmware");
    EXPECT_EQ(text.GetLength(), 12);
    EXPECT_EQ(text.Left(3), "Kwt");
    EXPECT_EQ(text.Mid(4), "Firmware");
    EXPECT_EQ(text.Mid(4, 4), "Firm");
    EXPECT_EQ(text.Right(4), "ware");
    // Counts and positions out of range are clamped: a negative count gives nothing, a start past
    // the end gives nothing, and too large a count gives the whole text.
    EXPECT_EQ(text.Left(-1), "");
    EXPECT_EQ(text.Mid(50), "");
    EXPECT_EQ(text.Right(50), text);
    EXPECT_EQ(text.Find('F'), 4);
    EXPECT_EQ(text.Find("ware"), 8);
    EXPECT_EQ(text.Find("none"), -1);
    EXPECT_EQ(text.Find('K', 99), -1);
    EXPECT_EQ(text.ReverseFind('r'), 10);
    EXPECT_EQ(text.CompareNoCase("KWT FIRMWARE"), 0);
    EXPECT_LT(text.Compare("Kwu"), 0);
    EXPECT_EQ(text.GetAt(99), '\0');

    CString path("C:\\Data\\Room.pqd");
    EXPECT_EQ(path.Replace("\\", "/"), 2);
    EXPECT_EQ(path, "C:/Data/Room.pqd");
    EXPECT_EQ(path.Remove('/'), 2);

    CString formatted;
    formatted.Format("%s V%d", "Halvane", 5);
    EXPECT_EQ(formatted, "Halvane V5");
    formatted.AppendFormat(" %g", 1e-05);
    EXPECT_EQ(formatted, "Halvane V5 1e-05");
    EXPECT_EQ(CString("a") + "b" + CString('c', 2) + 'd', "abccd");
    EXPECT_STREQ(static_cast<const char*>(formatted), "Halvane V5 1e-05");
}

class TimeTest : public ::testing::Test
{
protected:
    // Local time depends on TZ, so it is fixed here; tzset makes the C library take up the change.
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            m_previous = tz;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (m_previous.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", m_previous.c_str(), 1);
        ::tzset();
    }
    std::string m_previous;
};

TEST_F(TimeTest, PartsAreLocalAndRoundTrip)
{
    const CTime summer(2026, 7, 1, 12, 30, 15);
    EXPECT_EQ(summer.GetTime(), 1782901815) << "12:30:15 CEST is 10:30:15 UTC";
    EXPECT_EQ(summer.GetYear(), 2026);
    EXPECT_EQ(summer.GetMonth(), 7);
    EXPECT_EQ(summer.GetDay(), 1);
    EXPECT_EQ(summer.GetHour(), 12);
    EXPECT_EQ(summer.GetMinute(), 30);
    EXPECT_EQ(summer.GetSecond(), 15);
    // Days count from Sunday as 1, so this Wednesday is 4.
    EXPECT_EQ(summer.GetDayOfWeek(), 4);
    EXPECT_EQ(summer.Format("%Y-%m-%d %H:%M:%S"), "2026-07-01 12:30:15");
    EXPECT_EQ(summer.FormatGmt("%H:%M"), "10:30");
    // Winter time is one hour ahead of UTC, so local midnight is 23:00 UTC on 31 December.
    EXPECT_EQ(CTime(2026, 1, 1, 0, 0, 0).GetTime(), 1767222000);
}

// mktime would quietly turn 31 April into 1 May; these parts must throw instead. Each row breaks
// one limit, and the last line shows that a real leap day passes.
TEST_F(TimeTest, ImpossibleDatesAreRefused)
{
    struct Parts
    {
        int year, month, day, hour, minute, second;
    };
    for (const Parts& p :
         {Parts{2026, 4, 31, 0, 0, 0}, Parts{2026, 2, 29, 0, 0, 0}, Parts{2026, 13, 1, 0, 0, 0},
          Parts{2026, 0, 1, 0, 0, 0}, Parts{2026, 1, 1, 24, 0, 0}, Parts{2026, 1, 1, 0, 60, 0},
          Parts{1899, 1, 1, 0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(p.year) + "-" + std::to_string(p.month) + "-" +
                     std::to_string(p.day));
        EXPECT_THROW(CTime(p.year, p.month, p.day, p.hour, p.minute, p.second),
                     CInvalidArgException);
    }
    EXPECT_NO_THROW(CTime(2024, 2, 29, 23, 59, 59));
}

} // namespace
