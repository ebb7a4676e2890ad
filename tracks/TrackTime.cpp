#include "tracks/TrackTime.h"

#include "platform/LocalTime.h"

#include <chrono>
#include <cmath>

namespace {

// Years 1 to 9999, as milliseconds from the OLE epoch.
constexpr double kMinOleDays = -693593.0;  // 0001-01-01
constexpr double kMaxOleDays = 2958465.0;  // 9999-12-31
constexpr int64_t kMsPerDay = 86400000;

int64_t OleDateToMs(double date)
{
    if (std::isnan(date))
        return 0;
    if (date < kMinOleDays)
        date = kMinOleDays;
    if (date > kMaxOleDays + 0.99999)
        date = kMaxOleDays + 0.99999;
    return std::llround(date * static_cast<double>(kMsPerDay));
}

bool OffsetAtOle(double utc, int64_t& offset)
{
    if (std::isnan(utc) || utc < kMinOleDays || utc > kMaxOleDays)
        return false;
    const int64_t unixSeconds = std::llround((utc - kOleUnixEpoch) * 86400.0);
    return platform::LocalTimeOffset(unixSeconds, offset);
}

} // namespace

double CurrentUtcOleDate()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double ms = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    return kOleUnixEpoch + ms / static_cast<double>(kMsPerDay);
}

CCivilTime OleDateToCivil(double date)
{
    using namespace std::chrono;
    const int64_t ms = OleDateToMs(date);
    int64_t days = ms / kMsPerDay;
    int64_t rest = ms % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    const sys_days epoch = sys_days(year(1899) / December / 30);
    const year_month_day ymd(epoch + std::chrono::days(days));
    CCivilTime c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    c.hour = static_cast<int>(rest / 3600000);
    c.minute = static_cast<int>(rest / 60000 % 60);
    c.second = static_cast<int>(rest / 1000 % 60);
    c.millisecond = static_cast<int>(rest % 1000);
    return c;
}

bool LocalToUtcOleDate(double local, double& utc)
{
    // The offset belongs to the UTC instant we are looking for: guess with the offset at the
    // local reading, then correct once with the offset at the guess (this settles the hours
    // next to a change of daylight saving time).
    int64_t offset = 0;
    if (!OffsetAtOle(local, offset)) {
        utc = 0.0;
        return false;
    }
    double guess = local - static_cast<double>(offset) / 86400.0;
    int64_t offset2 = 0;
    if (!OffsetAtOle(guess, offset2)) {
        utc = 0.0;
        return false;
    }
    if (offset2 != offset)
        guess = local - static_cast<double>(offset2) / 86400.0;
    utc = guess;
    return true;
}
