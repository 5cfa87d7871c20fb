#pragma once

// A moment in whole seconds since 1970-01-01 00:00 UTC; taken apart and built in local time.
#include "mfc/String.h"

#include <compare>
#include <cstdint>
#include <ctime>

class CTime
{
public:
    CTime() = default;
    explicit CTime(std::int64_t seconds) : m_nTime(seconds) {}
    // From local date and time parts (daylight saving -1: let the system decide). Throws
    // CInvalidArgException for parts outside their ranges (month 1-12, day 1-31, hour 0-23,
    // minute and second 0-59, year 1900-3000) or a day the month does not have.
    CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);

    static CTime GetCurrentTime();

    std::int64_t GetTime() const { return m_nTime; }
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    // 1 = Sunday ... 7 = Saturday.
    int GetDayOfWeek() const;

    // strftime text of the local time.
    CString Format(const char* format) const;
    CString FormatGmt(const char* format) const;

    friend auto operator<=>(const CTime&, const CTime&) = default;
    friend bool operator==(const CTime&, const CTime&) = default;

private:
    std::tm Local() const;

    std::int64_t m_nTime = 0;
};
