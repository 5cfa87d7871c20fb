#pragma once

// OLE Automation dates: days since 30 December 1899 00:00, the time of day as the fraction.
// Before that day the whole part counts back while the fraction still counts forward:
// -1.25 is 29 December 1899, 06:00.
#include "com/ComTypes.h"

#ifndef SORVAN_SYSTEMTIME_DEFINED
#define SORVAN_SYSTEMTIME_DEFINED
struct SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;
#endif

void GetLocalTime(SYSTEMTIME* time) noexcept;
void GetSystemTime(SYSTEMTIME* time) noexcept;

// Years 100 to 9999; milliseconds are ignored. FALSE for a field out of range.
INT SystemTimeToVariantTime(SYSTEMTIME* time, DOUBLE* date) noexcept;
// Rounded to the second. FALSE outside 1 January 100 to 31 December 9999.
INT VariantTimeToSystemTime(DOUBLE date, SYSTEMTIME* time) noexcept;

namespace com {

// The current local time as an OLE date (whole seconds).
DATE CurrentLocalDate() noexcept;

} // namespace com
