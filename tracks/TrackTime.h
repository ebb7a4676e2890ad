// OLE automation dates (days since 1899-12-30 00:00, the fraction of the day as time) as the
// track code uses them: the current time, calendar fields, and local time back to UTC.
#pragma once

#include <cstdint>

// 1970-01-01 00:00 as an OLE date.
constexpr double kOleUnixEpoch = 25569.0;

double CurrentUtcOleDate();

struct CCivilTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Calendar fields of an OLE date rounded to the nearest millisecond (so a time never shows
// 60 seconds). Dates outside years 1..9999 are clamped to those bounds.
CCivilTime OleDateToCivil(double date);

// Local time to UTC by the time zone rules in force at that moment (the reverse of
// UTCToLocalTime). False (and 0.0) when the system cannot convert.
bool LocalToUtcOleDate(double local, double& utc);
