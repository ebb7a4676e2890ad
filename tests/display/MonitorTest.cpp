// The monitor family through a recording painter and menu: texts of present and absent
// values, the changed flag, menus and their commands, persistence, times and satellite bars.
#include "display/Monitors.h"
#include "foundation/FormatSettings.h"
#include "foundation/GlobalLock.h"
#include "platform/Clipboard.h"
#include "platform/gdi/GuiApplication.h"
#include "tests/display/MonitorTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

using platform::SetTimeResult;
using platform::SystemTime;
using platform::gdi::Rect;

namespace {

// Sets TZ for one test and puts it back.
class ZoneScope {
public:
    // The old value is copied because setenv may invalidate the pointer from getenv. The C library
    // picks up the new zone at tzset.
    explicit ZoneScope(const char* zone)
    {
        if (const char* tz = std::getenv("TZ")) {
            had_ = true;
            saved_ = tz;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A variable that was not set before is removed again; an empty TZ would not mean the same as
    // a missing one.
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

// Paints into a fresh recorder and returns the last value shown. The paint also updates the text
// the monitor remembers for its changed flag.
std::wstring PaintedText(IMonitor& monitor)
{
    RecordingPainter painter;
    monitor.Paint(painter);
    return painter.cells.empty() ? L"<none>" : painter.Last().value;
}

} // namespace

// The two resets differ: the menu command sets the value to 0, which shows as 0.0, while Reset
// removes the value and shows a dash. The menu command has an effect only on a resettable monitor.
TEST(Monitors, DoubleMonitorAbsentResetToZeroAndAbsentAgain)
{
    CDoubleMonitor m;
    m.SetName(L"Odo 1");
    m.SetResettable(true);
    EXPECT_EQ(PaintedText(m), L"-");
    m.ProcessMenuCommand(kMonitorCmdReset);
    EXPECT_TRUE(m.HasValue());
    EXPECT_EQ(PaintedText(m), L"0.0");
    m.SetValue(12.345);
    m.SetPrecision(2);
    EXPECT_EQ(PaintedText(m), L"12.35");
    m.Reset();
    EXPECT_EQ(PaintedText(m), L"-");

    RecordingMenu menu;
    m.PrepareContextMenu(menu);
    EXPECT_EQ(menu.Ids(), std::vector<int>{kMonitorCmdReset});
    CDoubleMonitor plain;
    RecordingMenu none;
    plain.PrepareContextMenu(none);
    EXPECT_TRUE(none.items.empty());
    plain.ProcessMenuCommand(kMonitorCmdReset); // not resettable: nothing
    EXPECT_FALSE(plain.HasValue());
}

// The changed flag compares the painted text, not the number. 18.52 and 18.54 both give 18.5kmh,
// so the fourth paint reports no change, while the first one does because nothing was painted
// before it.
TEST(Monitors, ChangedOnlyWhenTheTextChangesAndCopiesShareTheBitmap)
{
    CSpeedMonitor m;
    m.SetName(L"Speed");
    RecordingPainter painter;
    m.Paint(painter); // "-" after nothing: changed
    m.Paint(painter);
    m.SetValue(18.52);
    m.Paint(painter);
    m.SetValue(18.54); // the same text at one decimal
    m.Paint(painter);
    ASSERT_EQ(painter.cells.size(), 4u);
    EXPECT_EQ(painter.cells[0].value, L"-");
    EXPECT_TRUE(painter.cells[0].changed);
    EXPECT_FALSE(painter.cells[1].changed);
    EXPECT_EQ(painter.cells[2].value, L"18.5kmh");
    EXPECT_TRUE(painter.cells[2].changed);
    EXPECT_FALSE(painter.cells[3].changed);
    EXPECT_EQ(painter.cells[0].label, L"Speed");

    platform::gdi::EnsureGuiApplication();
    // The bitmap has to exist before the monitor is copied, so that there is a record for both to
    // share; the count of 2 stands for the original and the copy.
    painter.cells[0].bitmap->Ensure(CSharedDCPtr(), 20, 10);
    CSpeedMonitor copy = m;
    EXPECT_EQ(std::wstring(copy.GetId()), L"Speed");
    RecordingPainter other;
    copy.Paint(other);
    EXPECT_FALSE(other.Last().changed); // the previous text came along
    EXPECT_EQ(other.Last().bitmap->GetRecord(), painter.cells[0].bitmap->GetRecord());
    EXPECT_EQ(other.Last().bitmap->GetRecord()->RefCount(), 2);
}

TEST(Monitors, UnitMonitorsFollowTheSettings)
{
    CDistanceMonitor distance;
    CHeightMonitor height;
    CDegreeMonitorLon lon;
    CDegreeMonitorLat lat;
    lon.SetCompanion(&lat);
    lat.SetCompanion(&lon);
    distance.SetValue(1999.6);
    height.SetValue(100.4);
    lon.SetValue(-122.5);
    // 0.459901 degrees are 27.594 minutes, and 0.594 minutes are 35.6 seconds, shown rounded as
    // 36.
    lat.SetValue(37.459901);
    EXPECT_EQ(PaintedText(distance), L"2000m");
    EXPECT_EQ(PaintedText(height), L"100m");
    EXPECT_EQ(PaintedText(lon), L"W122\u00B030'0\"");
    EXPECT_EQ(PaintedText(lat), L"N37\u00B027'36\"");

    CAzimuthMonitor course;
    CPercentMonitor battery;
    CMemoryMonitor memory;
    EXPECT_EQ(PaintedText(course), L"-");
    course.SetValue(275);
    battery.SetValue(80);
    memory.AddValue(100); // no value yet: the counter does not start by itself
    EXPECT_EQ(PaintedText(memory), L"-");
    // 1023 plus 1 makes 1024, the first value shown in K.
    memory.SetValue(1023);
    memory.AddValue(1);
    EXPECT_EQ(PaintedText(course), L"275\u00B0");
    EXPECT_EQ(PaintedText(battery), L"80%");
    EXPECT_EQ(PaintedText(memory), L"1.0K");
}

// The setting is the eight raw bytes of a double. MakePersistent reads it, and SetValue writes it
// back at once, as the test reads the key without any flush. The key is declared first and so
// outlives the monitors bound to it.
TEST(Monitors, PersistentValueIsReadAndWritten)
{
    SettingsKey key;
    double stored = 1234.5;
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &stored, 8);
    key.Put(L"OdometerTotal", bytes);

    CDistanceMonitor odo;
    odo.MakePersistent(key.get(), L"OdometerTotal", 0.0);
    EXPECT_TRUE(odo.HasValue());
    EXPECT_DOUBLE_EQ(odo.GetValue(), 1234.5);
    odo.SetValue(2000.25);
    uint32_t type = 0;
    const std::vector<uint8_t> written = key.Stored(L"OdometerTotal", &type);
    ASSERT_EQ(written.size(), 8u);
    EXPECT_EQ(type, platform::REG_BINARY);
    double back = 0;
    std::memcpy(&back, written.data(), 8);
    EXPECT_DOUBLE_EQ(back, 2000.25);

    CDistanceMonitor fresh; // a missing setting starts at the default, shown at once
    fresh.MakePersistent(key.get(), L"Odometer1", 0.0);
    EXPECT_EQ(PaintedText(fresh), L"0.0m");
}

TEST(Monitors, TimeShowsLocalTimeOrTheUtcDate)
{
    // POSIX zone strings count westwards, so UTC-2 lies east of Greenwich. The scope has to be in
    // place before the first time is formatted.
    ZoneScope zone("UTC-2"); // two hours east of UTC, no daylight saving: Bias -120
    CTimeMonitor t;
    EXPECT_EQ(PaintedText(t), L"-");
    t.SetTime(SystemTime{2011, 12, 31, 23, 30, 15, 0});
    // 23:30:15 UTC plus two hours passes midnight, and only the time of day is shown.
    EXPECT_EQ(PaintedText(t), L"01:30:15");
    t.ProcessMenuCommand(kMonitorCmdToggleShowDate);
    EXPECT_EQ(PaintedText(t), L"2011.12.31"); // the UTC date, past local midnight
    t.Reset();
    EXPECT_EQ(PaintedText(t), L"-");

    // The bias arithmetic for zones west and half-hour zones too.
    EXPECT_EQ(CTimeMonitor::FormatLocalTime(0, 10, 5, 300), L"19:10:05");
    EXPECT_EQ(CTimeMonitor::FormatLocalTime(23, 50, 0, -330), L"05:20:00");
    EXPECT_EQ(CTimeMonitor::FormatLocalTime(12, 0, 59, 0), L"12:00:59");
}

namespace {

SystemTime g_ClockSetTo;
int g_ClockCalls = 0;
SetTimeResult g_ClockAnswer = SetTimeResult::Ok;

// Stands in for the system clock, so no test changes the real one. It is a plain function without
// captures, hence the globals for what it was given and what it answers.
SetTimeResult FakeClock(const SystemTime& t)
{
    g_ClockSetTo = t;
    ++g_ClockCalls;
    return g_ClockAnswer;
}

} // namespace

// The menu offers to set the clock only while the monitor has a time, and the command checks this
// again by itself. Success is silent; a refusal brings one message.
TEST(Monitors, SetTimeOnlyWithATimeAndARefusalIsShown)
{
    platform::SetClockSetterForTesting(&FakeClock);
    std::vector<std::wstring> messages;
    CMonitorBase::SetMessageHandler([&](const std::wstring& text, const std::wstring& caption) {
        messages.push_back(caption + L": " + text);
    });
    // The counter is global and would keep its value if the test ran again in the same process.
    g_ClockCalls = 0;

    CTimeMonitor t;
    RecordingMenu empty;
    t.PrepareContextMenu(empty);
    EXPECT_EQ(empty.Ids(), std::vector<int>{kMonitorCmdToggleShowDate});
    t.ProcessMenuCommand(kMonitorCmdSetTime); // no time: the clock is not touched
    EXPECT_EQ(g_ClockCalls, 0);

    t.SetTime(SystemTime{2012, 1, 1, 0, 0, 1, 999});
    RecordingMenu menu;
    t.PrepareContextMenu(menu);
    EXPECT_EQ(menu.Ids(), (std::vector<int>{kMonitorCmdSetTime, kMonitorCmdToggleShowDate}));

    g_ClockAnswer = SetTimeResult::Ok;
    t.ProcessMenuCommand(kMonitorCmdSetTime);
    EXPECT_EQ(g_ClockCalls, 1);
    EXPECT_EQ(g_ClockSetTo.year, 2012);
    EXPECT_EQ(g_ClockSetTo.second, 1);
    // The 999 milliseconds are cut off, not rounded up: the second stays 1.
    EXPECT_EQ(g_ClockSetTo.milliseconds, 0);
    EXPECT_TRUE(messages.empty());

    g_ClockAnswer = SetTimeResult::NotPermitted;
    t.ProcessMenuCommand(kMonitorCmdSetTime);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"Set time: "), std::wstring::npos);
    EXPECT_NE(messages[0].find(L"not allowed"), std::wstring::npos);

    // The handler refers to the local messages, so it has to go before they do; a null setter
    // takes the fake clock out as well.
    CMonitorBase::SetMessageHandler(nullptr);
    platform::SetClockSetterForTesting(nullptr);
}

TEST(Monitors, UrlMonitorCopiesTheCurrentAddress)
{
    platform::gdi::EnsureGuiApplication();
    std::string url;
    CTextMonitor m;
    m.SetName(L"Download");
    // The monitor asks for the address through this function, so assigning to url changes what it
    // sees next.
    m.SetUrlKind([&] { return url; });
    m.SetText(L"3 tiles");
    EXPECT_EQ(PaintedText(m), L"3 tiles");

    RecordingMenu none;
    m.PrepareContextMenu(none);
    EXPECT_TRUE(none.items.empty()); // no address yet

    url = "https://tile.example.org/9/270/180.png";
    RecordingMenu menu;
    m.PrepareContextMenu(menu);
    ASSERT_EQ(menu.Ids(), std::vector<int>{kMonitorCmdCopyUrl});
    EXPECT_EQ(menu.items[0].first, L"Copy URL");
    // The command copies the address fetched when the menu was prepared. A download that moves on
    // while the menu is open does not change what the user gets.
    url = "changed after the menu opened";
    m.ProcessMenuCommand(kMonitorCmdCopyUrl);
    EXPECT_EQ(platform::GetClipboardText(), "https://tile.example.org/9/270/180.png");

    CTextMonitor plain;
    RecordingMenu plainMenu;
    plain.PrepareContextMenu(plainMenu);
    EXPECT_TRUE(plainMenu.items.empty());
    EXPECT_EQ(PaintedText(plain), L"-");
}

namespace {

// The index is checked by at, so a monitor that asks for a satellite beyond the count fails with
// an exception.
struct Satellites : ISatelliteData {
    std::vector<int> snr;
    int GetSatellitesInView() const override { return static_cast<int>(snr.size()); }
    int GetSignalStrength(int i) const override { return snr.at(static_cast<size_t>(i)); }
};

} // namespace

// Five satellites still get slots of a twelfth: 120 / 12 = 10 pixels, 9 of them filled. Strength
// 50 takes 20 of the 40 pixels, so its top is 42 - 20 = 22. With fourteen satellites the width is
// split by fourteen, 140 / 14 = 10, and the last bar starts at 2 + 13 * 10 = 132. A strength of
// 250 is drawn like 99, with its top at 2.
TEST(Monitors, SatelliteBarsTakeAtLeastTwelveSlots)
{
    Satellites five;
    five.snr = {50, 0, 25, 99, 40};
    CSatellitesMonitor m;
    m.SetName(L"Satellites");
    m.SetData(&five);
    RecordingPainter painter; // 122 by 44: W = 120, H = 40
    painter.size = {122, 44};
    m.Paint(painter);
    ASSERT_EQ(painter.lines, std::vector<std::wstring>{L"Satellites"});
    ASSERT_EQ(painter.bars.size(), 5u);
    EXPECT_EQ(painter.bars[0], (Rect{2, 22, 11, 43}));   // 1/12 of the width, half the height
    EXPECT_EQ(painter.bars[1], (Rect{12, 42, 21, 43}));  // SNR 0: top = H + 2
    EXPECT_EQ(painter.bars[3], (Rect{32, 2, 41, 43}));   // SNR 99
    EXPECT_TRUE(painter.cells.empty());

    Satellites fourteen;
    fourteen.snr.assign(14, 30);
    fourteen.snr[13] = 250; // out of range: kept inside the cell
    m.SetData(&fourteen);
    RecordingPainter narrow;
    narrow.size = {142, 44};
    m.Paint(narrow);
    ASSERT_EQ(narrow.bars.size(), 14u);
    EXPECT_EQ(narrow.bars[0], (Rect{2, 30, 11, 43}));
    EXPECT_EQ(narrow.bars[13], (Rect{132, 2, 141, 43}));
}
