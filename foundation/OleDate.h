// OLE automation dates (days since 1899-12-30 00:00, the time as the fraction of the day),
// in which GPS times and file times travel, to and from calendar times.
#pragma once

#include "platform/System.h"

#include <cstdint>

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);

// The date of a calendar time; milliseconds count.
double SystemTimeToVariantTime(const platform::SystemTime& time);
// The calendar time of a date, to the nearest millisecond; false for a date before
// 1899-12-30 or beyond the year 9999.
bool VariantTimeToSystemTime(double date, platform::SystemTime& time);
