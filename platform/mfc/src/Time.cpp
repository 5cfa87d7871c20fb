/*
 * Converts between calendar fields and seconds since 1970, held in m_nTime. The constructor turns
 * local time into seconds with mktime, and the getters and Format go back through Local, so both
 * directions depend on the time zone of the process; FormatGmt uses UTC instead. Times that cannot
 * be converted raise CInvalidArgException.
 */
#include "mfc/Time.h"

#include "mfc/Exception.h"

#include <chrono>

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst)
{
    // The day is held only against 31 here; whether the month has that day shows after mktime.
    if (year < 1900 || year > 3000 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw CInvalidArgException();
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // Passed on to mktime: positive means summer time, zero standard time, and a negative value
    // lets mktime decide.
    parts.tm_isdst = dst;
    const std::time_t time = std::mktime(&parts);
    if (time == static_cast<std::time_t>(-1)) {
        // -1 is also one second before 1970 in UTC; anything else is a failure.
        std::tm check{};
        if (localtime_r(&time, &check) == nullptr || check.tm_year != year - 1900 ||
            check.tm_mon != month - 1 || check.tm_mday != day || check.tm_hour != hour ||
            check.tm_min != minute || check.tm_sec != second)
            throw CInvalidArgException();
    }
    // mktime moves 31 April to 1 May; such a day is refused instead.
    if (parts.tm_mday != day || parts.tm_mon != month - 1)
        throw CInvalidArgException();
    m_nTime = static_cast<std::int64_t>(time);
}

CTime CTime::GetCurrentTime()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return CTime(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::tm CTime::Local() const
{
    const auto time = static_cast<std::time_t>(m_nTime);
    std::tm parts{};
    // The conversion fails when the year does not fit into the int tm_year.
    if (localtime_r(&time, &parts) == nullptr)
        throw CInvalidArgException();
    return parts;
}

int CTime::GetYear() const
{
    return Local().tm_year + 1900;
}

int CTime::GetMonth() const
{
    return Local().tm_mon + 1;
}

int CTime::GetDay() const
{
    return Local().tm_mday;
}

int CTime::GetHour() const
{
    return Local().tm_hour;
}

int CTime::GetMinute() const
{
    return Local().tm_min;
}

int CTime::GetSecond() const
{
    return Local().tm_sec;
}

int CTime::GetDayOfWeek() const
{
    // tm_wday starts at 0 for Sunday, so Sunday becomes 1 and Saturday 7.
    return Local().tm_wday + 1;
}

namespace {

CString FormatParts(const std::tm& parts, const char* format)
{
    if (format == nullptr || *format == '\0')
        return CString();
    char text[256];
    // strftime returns 0 when the result and its terminator do not fit into the 256 bytes, and the
    // caller then gets an empty string.
    const std::size_t length = std::strftime(text, sizeof text, format, &parts);
    return CString(text, static_cast<int>(length));
}

} // namespace

CString CTime::Format(const char* format) const
{
    return FormatParts(Local(), format);
}

CString CTime::FormatGmt(const char* format) const
{
    const auto time = static_cast<std::time_t>(m_nTime);
    std::tm parts{};
    if (gmtime_r(&time, &parts) == nullptr)
        throw CInvalidArgException();
    return FormatParts(parts, format);
}
