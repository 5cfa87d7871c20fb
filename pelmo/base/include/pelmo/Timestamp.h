#pragma once

// Timestamps are OLE automation dates: days since 1899-12-30 as a double, the fraction being
// the time of day (for negative dates the fraction still counts forward from midnight).
#include "win/WinTypes.h"

#include <string>

using DATE = double;

// Flags of the date and time texts (the Windows values, so that callers may pass them on).
inline constexpr LONG DATE_SHORTDATE = 0x1;
inline constexpr LONG DATE_LONGDATE = 0x2;
inline constexpr LONG TIME_NOMINUTESORSECONDS = 0x1;
inline constexpr LONG TIME_NOSECONDS = 0x2;
inline constexpr LONG TIME_NOTIMEMARKER = 0x4;
inline constexpr LONG TIME_FORCE24HOURFORMAT = 0x8;

struct CalendarTime
{
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    int dayOfWeek = 6; // 0 = Sunday
};

// False when the value is outside the dates the platform accepts (years 100 to 9999).
bool DateToCalendarTime(DATE value, CalendarTime* out) noexcept;
DATE CalendarTimeToDate(const CalendarTime& time) noexcept;

// The current local time as an OLE date.
DATE CurrentLocalDate() noexcept;

// The display text of a timestamp in the program's fixed United States English form: the date
// text, a space, the time text; a negative flag word leaves its half out. Each half is at most
// 29 characters.
std::u16string FormatTimestamp(DATE value, LONG dateFlags, LONG timeFlags);
