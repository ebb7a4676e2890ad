// The sun monitors on fixes: times of day from the GPS date and position, day or night, the
// reset states, the year change, the automatic light through the command callback, the times
// shown in the zone of TZ, and the sun line drawn from the fix.
#include "display/SunLine.h"
#include "display/SunMonitors.h"
#include "foundation/Options.h"
#include "platform/LocalTime.h"
#include "platform/System.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/display/MonitorTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <string>
#include <vector>

using platform::SystemTime;

namespace {

// Sets TZ for one test and puts it back.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        if (const char* tz = std::getenv("TZ")) {
            had_ = true;
            saved_ = tz;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (had_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool had_ = false;
    std::string saved_;
};

std::wstring PaintedText(IMonitor& monitor)
{
    RecordingPainter painter;
    monitor.Paint(painter);
    return painter.cells.empty() ? L"<none>" : painter.Last().value;
}

SystemTime Utc(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    return SystemTime{year, month, day, hour, minute, second, 0};
}

// The minutes of the day a time monitor holds, or -1 while it holds none.
double MinutesOf(const CTimeMonitor& m)
{
    SystemTime t;
    if (!m.GetTime(t))
        return -1;
    return t.hour * 60 + t.minute + t.second / 60.0;
}

const GeoPoint kBerlin(13.4, 52.5);
const GeoPoint kWellington(174.8, -41.3);
const GeoPoint kTromso(20.0, 70.0);

// A sun with its options and the commands it ran; the low-light command flips the option as
// the dispatcher would.
struct SunFixture {
    CSunMonitors sun;
    CTimeMonitor gpsTime;
    std::map<int, bool> options;
    std::vector<int> commands;

    SunFixture()
    {
        sun.RegisterMonitors({});
        sun.SetOptionSource([this](int id) { return options[id]; });
        sun.SetCommandHandler([this](int id) {
            commands.push_back(id);
            options[id] = !options[id];
        });
    }
    void Fix(const SystemTime& utc, const GeoPoint& where)
    {
        gpsTime.SetTime(utc);
        sun.Update(gpsTime, where);
    }
    std::wstring Daytime() { return PaintedText(sun.GetDaytime()); }
};

} // namespace

TEST(SunMonitors, TimeOfDayIsTruncatedAndHasNoDate)
{
    struct Case {
        double hours;
        int h, m, s;
    } cases[] = {
        {5.2081, 5, 12, 29},  {0.0, 0, 0, 0},           {23.99999999, 23, 59, 59}, {12.5, 12, 30, 0},
        {-1.0, 23, 0, 0},     {24.0, 0, 0, 0},          {49.25, 1, 15, 0},         {-1e-18, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CTimeMonitor m;
        m.SetTimeOfDay(c.hours);
        SystemTime t;
        ASSERT_TRUE(m.GetTime(t)) << c.hours;
        EXPECT_EQ(t.hour, c.h) << c.hours;
        EXPECT_EQ(t.minute, c.m) << c.hours;
        EXPECT_EQ(t.second, c.s) << c.hours;
        EXPECT_EQ(t.year, 0);
        EXPECT_EQ(t.month, 0);
        EXPECT_EQ(t.day, 0);
        EXPECT_TRUE(m.HasValue());
    }
    CTimeMonitor m;
    m.SetTimeOfDay(7.0);
    m.SetTimeOfDay(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(m.IsValid());
    EXPECT_EQ(PaintedText(m), L"-");
}

TEST(SunMonitors, TimeOfDayIsShownInTheZoneOfTZ)
{
    CTimeMonitor m;
    m.SetTimeOfDay(5 + 8 / 60.0 + 30 / 3600.0 + 1e-9);
    {
        ZoneScope zone("<+0530>-5:30");
        EXPECT_EQ(PaintedText(m), L"10:38:30");
    }
    {
        ZoneScope zone("<-03>3");
        EXPECT_EQ(PaintedText(m), L"02:08:30");
    }
    {
        // A zone with daylight saving takes today's offset, never the local mean time that a
        // zone had before standard time (Berlin's was 53 minutes 28 seconds).
        ZoneScope zone("Europe/Berlin");
        int64_t offset = 0;
        ASSERT_TRUE(platform::LocalTimeOffset(static_cast<int64_t>(std::time(nullptr)), offset));
        if (offset != 3600 && offset != 7200)
            GTEST_SKIP() << "no time-zone data for Europe/Berlin";
        EXPECT_EQ(PaintedText(m), offset == 3600 ? L"06:08:30" : L"07:08:30");
    }
    // The date of a time of day is not shown as a date of the Gregorian calendar.
    m.SetShowDate(true);
    EXPECT_EQ(PaintedText(m), L"0000.00.00");
}

TEST(SunMonitors, RegistersItsThreeMonitorsInOrder)
{
    CSunMonitors sun;
    std::vector<std::wstring> ids;
    sun.RegisterMonitors([&](IMonitor& m) { ids.push_back(m.GetId()); });
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"Sunrise", L"Daytime", L"Sunset"}));
    EXPECT_EQ(sun.GetSunrise().GetLabel(), L"Sunrise");
    // Constructed empty.
    EXPECT_EQ(sun.GetAzimuth(), 0.0);
    EXPECT_EQ(PaintedText(sun.GetSunrise()), L"-");
    EXPECT_EQ(PaintedText(sun.GetSunset()), L"-");
}

TEST(SunMonitors, DayAndNightAtTheFix)
{
    ZoneScope zone("UTC0");
    SunFixture f;
    // Berlin at the March equinox: sunrise about 05:08 UTC, sunset about 17:19 UTC.
    struct Case {
        SystemTime utc;
        GeoPoint where;
        const wchar_t* expected;
    } cases[] = {
        {Utc(2024, 3, 20, 12), kBerlin, L"Day"},
        {Utc(2024, 3, 20, 20), kBerlin, L"Night"},
        {Utc(2024, 3, 20, 3), kBerlin, L"Night"},
        {Utc(2024, 3, 20, 5, 5), kBerlin, L"Night"},
        {Utc(2024, 3, 20, 5, 12), kBerlin, L"Day"},
        {Utc(2024, 3, 20, 17, 15), kBerlin, L"Day"},
        {Utc(2024, 3, 20, 17, 25), kBerlin, L"Night"},
        // Wellington: sunrise about 18:23 UTC (the evening before in UTC), sunset about 06:33.
        {Utc(2024, 3, 20, 0), kWellington, L"Day"},
        {Utc(2024, 3, 20, 6, 25), kWellington, L"Day"},
        {Utc(2024, 3, 20, 6, 45), kWellington, L"Night"},
        {Utc(2024, 3, 20, 12), kWellington, L"Night"},
        {Utc(2024, 3, 20, 18, 15), kWellington, L"Night"},
        {Utc(2024, 3, 20, 18, 35), kWellington, L"Day"},
    };
    for (const Case& c : cases) {
        f.Fix(c.utc, c.where);
        EXPECT_EQ(f.Daytime(), c.expected) << c.utc.hour << ":" << c.utc.minute << " at " << c.where.lat;
    }

    f.Fix(Utc(2024, 3, 20, 12), kBerlin);
    EXPECT_NEAR(MinutesOf(f.sun.GetSunrise()), 5 * 60 + 8.5, 2);
    EXPECT_NEAR(MinutesOf(f.sun.GetSunset()), 17 * 60 + 20, 2);
    EXPECT_EQ(PaintedText(f.sun.GetSunrise()).substr(0, 4), L"05:0");
    EXPECT_NEAR(f.sun.GetAzimuth(), 194.5, 0.5);
    f.Fix(Utc(2024, 3, 20, 12), kWellington);
    EXPECT_NEAR(MinutesOf(f.sun.GetSunrise()), 18 * 60 + 23, 2);
    EXPECT_NEAR(MinutesOf(f.sun.GetSunset()), 6 * 60 + 33, 2);
}

TEST(SunMonitors, NoDateAndPolarDaysLeaveTheMonitorsReset)
{
    ZoneScope zone("UTC0");
    SunFixture f;
    auto expectReset = [&](const char* what) {
        EXPECT_EQ(PaintedText(f.sun.GetSunrise()), L"-") << what;
        EXPECT_EQ(PaintedText(f.sun.GetSunset()), L"-") << what;
        EXPECT_EQ(f.Daytime(), L"-") << what;
        EXPECT_FALSE(f.sun.GetSunrise().IsValid()) << what;
        EXPECT_FALSE(f.sun.GetDaytime().HasValue()) << what;
    };

    f.Fix(Utc(2024, 3, 20, 12), kBerlin);
    ASSERT_EQ(f.Daytime(), L"Day");
    const double berlinAzimuth = f.sun.GetAzimuth();

    // A fix without a date: the GPS time holds none.
    f.gpsTime.Reset();
    f.sun.Update(f.gpsTime, kBerlin);
    expectReset("no date");
    EXPECT_EQ(f.sun.GetAzimuth(), berlinAzimuth);

    // Polar night and polar day: reset, while the azimuth follows the Sun.
    f.Fix(Utc(2024, 12, 21, 11), kTromso);
    expectReset("polar night");
    EXPECT_NEAR(f.sun.GetAzimuth(), 180, 10);
    f.Fix(Utc(2024, 6, 21, 23), kTromso);
    expectReset("polar day");
    EXPECT_NEAR(std::fmod(f.sun.GetAzimuth() + 360, 360), 0, 30);

    // The next ordinary day shows times again.
    f.Fix(Utc(2024, 3, 20, 12), kTromso);
    EXPECT_TRUE(f.sun.GetSunrise().IsValid());
    EXPECT_EQ(f.Daytime(), L"Day");
}

TEST(SunMonitors, AcrossTheYearChange)
{
    ZoneScope zone("UTC0");
    SunFixture f;
    // Berlin's night across the change of year, and Wellington's summer day across it.
    f.Fix(Utc(2024, 12, 31, 23, 59, 59), kBerlin);
    const double riseOld = MinutesOf(f.sun.GetSunrise());
    EXPECT_EQ(f.Daytime(), L"Night");
    f.Fix(Utc(2025, 1, 1, 0, 0, 1), kBerlin);
    EXPECT_EQ(f.Daytime(), L"Night");
    EXPECT_NEAR(MinutesOf(f.sun.GetSunrise()), riseOld, 1.0);
    EXPECT_NEAR(MinutesOf(f.sun.GetSunrise()), 7 * 60 + 17, 3); // 08:17 CET

    f.Fix(Utc(2024, 12, 31, 23, 59, 59), kWellington);
    EXPECT_EQ(f.Daytime(), L"Day");
    f.Fix(Utc(2025, 1, 1, 0, 0, 1), kWellington);
    EXPECT_EQ(f.Daytime(), L"Day");
    // Sunrise about 05:55 NZDT, the evening before in UTC.
    EXPECT_NEAR(MinutesOf(f.sun.GetSunrise()), 16 * 60 + 55, 4);
}

TEST(SunMonitors, AutomaticLightFollowsSunriseAndSunsetOnly)
{
    ZoneScope zone("UTC0");
    SunFixture f;

    // Off: nothing is switched.
    f.Fix(Utc(2024, 3, 20, 20), kBerlin);
    EXPECT_TRUE(f.commands.empty());

    // On during the day with low light off: the first evaluation finds nothing to change.
    f.options[optAutomaticLight] = true;
    f.Fix(Utc(2024, 3, 20, 12), kBerlin);
    EXPECT_TRUE(f.commands.empty());
    f.Fix(Utc(2024, 3, 20, 16), kBerlin);
    EXPECT_TRUE(f.commands.empty());

    // Sunset switches low light on, once.
    f.Fix(Utc(2024, 3, 20, 17, 30), kBerlin);
    EXPECT_EQ(f.commands, std::vector<int>{optLowLight});
    EXPECT_TRUE(f.options[optLowLight]);
    f.Fix(Utc(2024, 3, 20, 18), kBerlin);
    EXPECT_EQ(f.commands.size(), 1u);

    // Switched off by hand, it stays off through the night...
    f.options[optLowLight] = false;
    f.Fix(Utc(2024, 3, 20, 23), kBerlin);
    f.Fix(Utc(2024, 3, 21, 4), kBerlin);
    EXPECT_EQ(f.commands.size(), 1u);
    // ...sunrise finds it off already, and the next sunset switches it on again.
    f.Fix(Utc(2024, 3, 21, 6), kBerlin);
    EXPECT_EQ(f.commands.size(), 1u);
    f.Fix(Utc(2024, 3, 21, 18), kBerlin);
    EXPECT_EQ(f.commands.size(), 2u);
    EXPECT_TRUE(f.options[optLowLight]);
    // Sunrise switches it off.
    f.Fix(Utc(2024, 3, 22, 6), kBerlin);
    EXPECT_EQ(f.commands.size(), 3u);
    EXPECT_FALSE(f.options[optLowLight]);

    // A day without sunrise or sunset changes nothing.
    f.Fix(Utc(2024, 12, 21, 12), kTromso);
    EXPECT_EQ(f.commands.size(), 3u);
}

TEST(SunMonitors, AutomaticLightAtNightSwitchesAtOnce)
{
    ZoneScope zone("UTC0");
    SunFixture f;
    f.options[optAutomaticLight] = true;
    f.Fix(Utc(2024, 3, 20, 22), kBerlin);
    EXPECT_EQ(f.commands, std::vector<int>{optLowLight});
    EXPECT_TRUE(f.options[optLowLight]);
}

// --- The sun line -----------------------------------------------------------------------

class SunLineTest : public display_test::PainterTest {
protected:
    // Counts the drawn pixels along a ray from the screen centre, and those against it.
    void CountAlong(double azimuthOnScreen, int& along, int& against)
    {
        const platform::gdi::Color background = painter->GetScheme().m_BackgroundColor;
        const double a = azimuthOnScreen * 3.14159265358979323846 / 180.0;
        along = against = 0;
        for (int r = 20; r <= 90; r += 5) {
            const int dx = static_cast<int>(std::lround(r * std::sin(a)));
            const int dy = static_cast<int>(-std::lround(r * std::cos(a)));
            bool hit = false;
            for (int ox = -1; ox <= 1; ++ox)
                for (int oy = -1; oy <= 1; ++oy)
                    hit = hit || At(100 + dx + ox, 100 + dy + oy) != background;
            along += hit;
            hit = false;
            for (int ox = -1; ox <= 1; ++ox)
                for (int oy = -1; oy <= 1; ++oy)
                    hit = hit || At(100 - dx + ox, 100 - dy + oy) != background;
            against += hit;
        }
    }
};

TEST_F(SunLineTest, PointsFromTheFixTowardTheSunWithTheViewTurned)
{
    const GeoPoint centre(13.4, 52.5);
    PutCenter(centre);
    InitPainter();
    painter->LoadSchemeResources(false);
    // The line is yellow with white dashes over it: a dark background shows both.
    painter->ParseSchemeLine("0 00 00 80", L"");
    struct Case {
        double azimuth;
        int rotationTenths;
        double onScreen;
    } cases[] = {
        {90, 0, 90},       // east: to the right
        {194.5, 0, 194.5}, // south-south-west: down and a little left
        {-45, 0, 315},     // a negative azimuth is the same direction plus 360
        {90, 900, 0},      // the map turned by a course of 90: east is up
        {0, 1800, 180},
    };
    for (const Case& c : cases) {
        BeginPass(200, 200, c.rotationTenths);
        PaintSunAzimuth(*painter, centre, c.azimuth);
        painter->EndPaintPass();
        int along = 0, against = 0;
        CountAlong(c.onScreen, along, against);
        EXPECT_GE(along, 13) << c.azimuth << " turned " << c.rotationTenths;
        EXPECT_EQ(against, 0) << c.azimuth << " turned " << c.rotationTenths;
        // The line runs out of the view: the pixel near the edge in its direction is drawn.
        const double a = c.onScreen * 3.14159265358979323846 / 180.0;
        const int ex = 100 + static_cast<int>(std::lround(97 * std::sin(a)));
        const int ey = 100 - static_cast<int>(std::lround(97 * std::cos(a)));
        bool edge = false;
        for (int ox = -2; ox <= 2; ++ox)
            for (int oy = -2; oy <= 2; ++oy)
                edge = edge || At(std::clamp(ex + ox, 0, 199), std::clamp(ey + oy, 0, 199)) !=
                                   painter->GetScheme().m_BackgroundColor;
        EXPECT_TRUE(edge) << c.azimuth;
    }
    // A fix far off the view and an azimuth that is no number draw nothing harmful.
    BeginPass(200, 200);
    PaintSunAzimuth(*painter, GeoPoint(-170.0, -80.0), 45);
    PaintSunAzimuth(*painter, centre, std::numeric_limits<double>::quiet_NaN());
    painter->EndPaintPass();
}
