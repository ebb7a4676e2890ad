#include "display/SunMonitors.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "foundation/SunPosition.h"
#include "foundation/TranslationDictionary.h"

#include <cmath>
#include <ctime>

namespace {

// Raises value by whole days until it is not below floor (one step at most for times of
// day; done in one go so that no value can keep it turning).
double RaiseToAtLeast(double value, double floor)
{
    if (value < floor)
        value += 24.0 * std::ceil((floor - value) / 24.0);
    return value;
}

} // namespace

void CSunMonitors::RegisterMonitors(const std::function<void(IMonitor&)>& addMonitor)
{
    m_Sunrise.SetName(L"Sunrise");
    m_Daytime.SetName(L"Daytime");
    m_Sunset.SetName(L"Sunset");
    if (!addMonitor)
        return;
    addMonitor(m_Sunrise);
    addMonitor(m_Daytime);
    addMonitor(m_Sunset);
}

bool CSunMonitors::GetOption(int id) const
{
    return m_Options ? m_Options(id) : GetOptions().Get(id);
}

void CSunMonitors::ExecuteCommand(int id)
{
    if (m_ExecuteCommand)
        m_ExecuteCommand(id);
    else
        GetOptions().Toggle(id);
}

void CSunMonitors::ResetMonitors()
{
    m_Sunrise.Reset();
    m_Sunset.Reset();
    m_Daytime.Reset();
    // A text monitor shows its text whatever its flag says: the empty state is the text too.
    m_Daytime.SetText(kNoValueText);
}

double CSunMonitors::GetAzimuth() const
{
    CGlobalLock lock;
    return m_Azimuth;
}

void CSunMonitors::Update(const CTimeMonitor& gpsTime, const GeoPoint& position)
{
    CGlobalLock lock;
    platform::SystemTime utc;
    if (!gpsTime.GetTime(utc) || utc.month < 1 || utc.month > 12 || utc.day < 1) {
        ResetMonitors();
        return;
    }

    std::tm record{};
    record.tm_sec = utc.second;
    record.tm_min = utc.minute;
    record.tm_hour = utc.hour;
    record.tm_mday = utc.day;
    record.tm_mon = utc.month - 1;
    record.tm_year = utc.year - 1900;
    const double now = utc.hour + utc.minute / 60.0 + utc.second / 3600.0;
    const double latitude = UnitsToDegrees(position.lat);
    const double longitude = UnitsToDegrees(position.lon);

    double rise = 0, set = 0;
    if (ComputeSunriseSunset(record, 0, latitude, longitude, rise, set, m_Azimuth) != kSunRiseAndSet) {
        ResetMonitors();
        return;
    }
    m_Sunrise.SetTimeOfDay(rise);
    m_Sunset.SetTimeOfDay(set);

    // Day runs from sunrise to the sunset after it, both taken on or after the sunrise.
    const double s = RaiseToAtLeast(set, rise);
    const double n = RaiseToAtLeast(now, rise);
    const bool night = !(n < s);
    m_Daytime.SetText(Translate(GetTranslationDictionary(), night ? L"Night" : L"Day"));
    m_Daytime.SetHasValue(true);

    // Low light follows the Sun only when day turns to night or back (and at the first
    // evaluation), so a choice made by hand holds until the next sunrise or sunset.
    if (!GetOption(optAutomaticLight))
        return;
    if (m_bLightEvaluated && night == m_bLastNight)
        return;
    m_bLightEvaluated = true;
    m_bLastNight = night;
    if (GetOption(optLowLight) == night)
        return;
    ExecuteCommand(optLowLight);
}
