/*
 * Converts between a DATE and calendar fields and formats a DATE as English text. A DATE counts
 * days from 1899-12-30 with the time of day as its fraction; the calendar arithmetic counts from
 * 1970-01-01, and kEpochDays shifts between the two. FormatTimestamp splits the value with
 * DateToCalendarTime and joins the date and time texts, while CurrentLocalDate goes the other way
 * through CalendarTimeToDate.
 */
#include "pelmo/Timestamp.h"

#include <cmath>
#include <ctime>

namespace {

constexpr long kMaxTextLength = 29; // what fits a 30-character buffer with its terminator

// Days from 0001-03-01 style civil algorithm (proleptic Gregorian).
long DaysFromCivil(long y, long m, long d) noexcept
{
    // Years run from March here, which puts 29 February last; January and February belong to the
    // year before.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are moved down first to land in
    // the right 400-year era.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int* year, int* month, int* day) noexcept
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // The corrections take out leap days and keep the year within 0 to 399: the era's last day,
    // 146096, gives 145999 / 365 = 399.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp + (mp < 10 ? 3 : -9);
    *year = static_cast<int>(yoe + era * 400 + (m <= 2));
    *month = static_cast<int>(m);
    *day = static_cast<int>(d);
}

// Comes to -25569, the days from 1970-01-01 back to 1899-12-30.
const long kEpochDays = DaysFromCivil(1899, 12, 30);

std::u16string Widen(const std::string& text)
{
    std::u16string wide;
    // The cut applies to the date and the time separately. "Wednesday, September 30, 2020" has
    // exactly 29 characters and just fits.
    const std::size_t n = text.size() < kMaxTextLength ? text.size() : kMaxTextLength;
    for (std::size_t i = 0; i < n; ++i)
        wide += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    return wide;
}

std::string FormatDate(const CalendarTime& t, LONG flags)
{
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    // Sunday is 0, matching dayOfWeek: day 0 gives 11 % 7 = 4, Thursday.
    static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    if (flags & DATE_LONGDATE)
        return std::string(kDays[t.dayOfWeek]) + ", " + kMonths[t.month - 1] + " " +
               std::to_string(t.day) + ", " + std::to_string(t.year);
    return std::to_string(t.month) + "/" + std::to_string(t.day) + "/" + std::to_string(t.year);
}

std::string TwoDigits(int value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string FormatTime(const CalendarTime& t, LONG flags)
{
    const bool force24 = (flags & TIME_FORCE24HOURFORMAT) != 0;
    int hour = t.hour;
    if (!force24) {
        // Hours 0 and 12 both show as 12, and 13 shows as 1; the marker below therefore tests
        // t.hour, not the reduced hour.
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    std::string text = std::to_string(hour);
    if (!(flags & TIME_NOMINUTESORSECONDS)) {
        text += ":" + TwoDigits(t.minute);
        if (!(flags & TIME_NOSECONDS))
            text += ":" + TwoDigits(t.second);
    }
    if (!force24 && !(flags & TIME_NOTIMEMARKER))
        text += t.hour < 12 ? " AM" : " PM";
    return text;
}

} // namespace

bool DateToCalendarTime(DATE value, CalendarTime* out) noexcept
{
    // The platform's range: 100-01-01 to 9999-12-31.
    if (!out || !std::isfinite(value) || value < -657434.0 || value >= 2958466.0)
        return false;
    double whole = std::trunc(value);
    // The fraction runs forward in the day even for negative dates: -1.25 is 06:00 on 1899-12-29,
    // not 18:00 the day before.
    double fraction = std::fabs(value - whole);
    long seconds = std::lround(fraction * 86400.0);
    if (seconds >= 86400) {
        // Rounding carried into the next day, which lies further from zero for negative dates.
        seconds -= 86400;
        // For example, 2.999999 rounds to 86400 seconds and becomes day 3 at 0:00, while -2.999999
        // becomes day -3.
        whole += value < 0 ? -1.0 : 1.0;
    }
    const long days = static_cast<long>(whole) + kEpochDays;
    CivilFromDays(days, &out->year, &out->month, &out->day);
    out->hour = static_cast<int>(seconds / 3600);
    out->minute = static_cast<int>(seconds / 60 % 60);
    out->second = static_cast<int>(seconds % 60);
    // 1970-01-01 (day 0) was a Thursday.
    out->dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);
    return true;
}

DATE CalendarTimeToDate(const CalendarTime& t) noexcept
{
    const double days = static_cast<double>(DaysFromCivil(t.year, t.month, t.day) - kEpochDays);
    const double fraction = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
    // Before day 0 the time is subtracted, the mirror of DateToCalendarTime: day -1 at 06:00 gives
    // -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

DATE CurrentLocalDate() noexcept
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    CalendarTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    return CalendarTimeToDate(t);
}

// A negative flags value leaves that part out. The text is empty when both are negative or the
// value is out of range.
std::u16string FormatTimestamp(DATE value, LONG dateFlags, LONG timeFlags)
{
    if (dateFlags < 0 && timeFlags < 0)
        return std::u16string();
    CalendarTime t;
    if (!DateToCalendarTime(value, &t))
        return std::u16string();
    std::u16string text;
    if (dateFlags >= 0)
        text = Widen(FormatDate(t, dateFlags));
    if (timeFlags >= 0) {
        if (!text.empty())
            text += u' ';
        text += Widen(FormatTime(t, timeFlags));
    }
    return text;
}
