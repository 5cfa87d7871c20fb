/*
 * Converts between SYSTEMTIME and the automation DATE, a double counting days from 30 December
 * 1899 with the time of day as its fraction. Both directions go through a day number counted from
 * 1970, shifted by kEpochOffset, and both work to whole seconds, so milliseconds are lost. The
 * clock functions fill a SYSTEMTIME, which CurrentLocalDate passes on to the conversion.
 */
#include "com/OleDate.h"

#include <cmath>
#include <ctime>

namespace {

constexpr double kMinDate = -657434.0;          // 1 January 100
constexpr double kMaxDate = 2958465.9999999999; // 31 December 9999, last instant

// Days from 1 January 1970 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as months 10 and 11 of the previous year, which puts the leap day
    // at the end of the year, where it shifts no other month.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Traced for 1 January 1970: y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March, so 0 to 9 are March to December, and 10 and 11 are January and
    // February, which belong to the next calendar year.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(unsigned y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(unsigned y, unsigned m)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// 30 December 1899 counted from 1 January 1970.
const std::int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

void FromTm(const std::tm& tm, long nanoseconds, SYSTEMTIME* time)
{
    time->wYear = static_cast<WORD>(tm.tm_year + 1900);
    time->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    time->wDay = static_cast<WORD>(tm.tm_mday);
    time->wHour = static_cast<WORD>(tm.tm_hour);
    time->wMinute = static_cast<WORD>(tm.tm_min);
    // A leap second can arrive as 60, which SystemTimeToVariantTime would refuse.
    time->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    time->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

// The current time, broken down as local time or as UTC.
void Now(SYSTEMTIME* time, std::tm* (*breakDown)(const std::time_t*, std::tm*)) noexcept
{
    if (time == nullptr)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    breakDown(&now.tv_sec, &tm);
    FromTm(tm, now.tv_nsec, time);
}

} // namespace

void GetLocalTime(SYSTEMTIME* time) noexcept
{
    Now(time, localtime_r);
}

void GetSystemTime(SYSTEMTIME* time) noexcept
{
    Now(time, gmtime_r);
}

INT SystemTimeToVariantTime(SYSTEMTIME* time, DOUBLE* date) noexcept
{
    if (time == nullptr || date == nullptr)
        return FALSE;
    const SYSTEMTIME& t = *time;
    // The month must be checked before DaysInMonth uses it as an index.
    if (t.wYear < 100 || t.wYear > 9999 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59)
        return FALSE;
    const std::int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kEpochOffset;
    // The fraction is applied away from zero, also for negative days: 29 December 1899, 06:00 has
    // days = -1 and fraction 0.25 and gives -1.25.
    const double fraction = (t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond) / 86400.0;
    *date = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return TRUE;
}

INT VariantTimeToSystemTime(DOUBLE date, SYSTEMTIME* time) noexcept
{
    // Written as a negated range test so that NaN is refused too.
    if (time == nullptr || !(date >= kMinDate && date <= kMaxDate))
        return FALSE;
    std::int64_t days = static_cast<std::int64_t>(std::trunc(date));
    const double fraction = std::fabs(date - std::trunc(date));
    auto seconds = static_cast<std::int64_t>(std::llround(fraction * 86400.0));
    // Rounding can reach a full day: -1.999999 has days -1 and 86400 seconds, which becomes day 0
    // at 00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days; // the next calendar day, before and after the epoch alike
    }
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days + kEpochOffset, &y, &m, &d);
    // The last half second of 9999 rounds up into year 10000.
    if (y > 9999)
        return FALSE;
    time->wYear = static_cast<WORD>(y);
    time->wMonth = static_cast<WORD>(m);
    time->wDay = static_cast<WORD>(d);
    // Day 0 was a Saturday, number 6. Adding 7 and reducing again repairs a negative remainder:
    // day -8 gives -2, then 5, a Friday.
    time->wDayOfWeek = static_cast<WORD>(((days + 6) % 7 + 7) % 7);
    time->wHour = static_cast<WORD>(seconds / 3600);
    time->wMinute = static_cast<WORD>(seconds / 60 % 60);
    time->wSecond = static_cast<WORD>(seconds % 60);
    time->wMilliseconds = 0;
    return TRUE;
}

namespace com {

DATE CurrentLocalDate() noexcept
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    DATE date = 0;
    SystemTimeToVariantTime(&now, &date);
    return date;
}

} // namespace com
