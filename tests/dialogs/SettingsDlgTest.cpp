// The settings dialog driven through its spinners and its proxy field: what Ok writes and
// applies (the GPS thread restart only for a new port or speed, the coordinate captions, the
// altitude correction, the proxy), what Cancel keeps, the UTM zone numbering, the serial
// devices offered, and the proxy password that never shows.
#include "dialogs/SettingsDlg.h"

#include "display/Monitors.h"
#include "foundation/FormatSettings.h"
#include "foundation/Formatting.h"
#include "foundation/RegBase.h"
#include "gps/Geoid.h"
#include "online/HttpRequest.h"
#include "platform/serial/SerialPort.h"
#include "tests/dialogs/SettingsTestSupport.h"
#include "tests/support/MessageBoxLog.h"
#include "tracks/TrackSettings.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <fstream>

using namespace dialogs_test;

namespace {

// Run is the centre of these tests: it gives the dialog a context of settings and callbacks, lets
// a driver act while the dialog is open, and counts the GPS restarts. Tests put values into the
// settings before a Run and read them back after it, so one test can chain several openings. The
// callbacks record in the fixture what the dialog applied.
class SettingsDlgTest : public SettingsValuesTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        InitSettings(L"/dev/ttyUSB1");
        ParseGeoidMode(L"Auto");
        lon_.SetName(L"Longitude");
        lat_.SetName(L"Latitude");
    }
    void TearDown() override
    {
        // The proxy and the geoid mode are reached through free functions and are not members of
        // the fixture. Without this reset a value applied by one test would still be in force in
        // the next.
        SetHttpProxy(L"");
        ParseGeoidMode(L"Auto");
        DialogTest::TearDown();
    }

    // Opens the dialog and lets `driver` act on it; returns the number of GPS restarts.
    int Run(std::function<void(CSettingsDlg&)> driver)
    {
        // One object serves every opening, so a test also shows that nothing of the last opening
        // is left over. The context refers to the local counter and to this fixture, which is why
        // each Run sets a new one before DoModal.
        static CSettingsDlg dialog;
        int restarts = 0;
        CSettingsDlg::Context context = SettingsContext();
        context.longitude = &lon_;
        context.latitude = &lat_;
        context.restartGPS = [&restarts] { ++restarts; };
        // The days are only noted here. The initial -1 is no age a test uses, so it tells "never
        // applied" from any real value.
        context.setOldTileDays = [this](int d) { tileStoreDays_ = d; };
        // A fixed list keeps the tests independent of the devices of the machine they run on.
        context.listPorts = [] { return std::vector<std::wstring>{L"/dev/ttyUSB0", L"/dev/ttyUSB1", L"/dev/rfcomm0"}; };
        dialog.SetContext(std::move(context));
        Drive(L"Settings", [&](HWND) { driver(dialog); });
        dialog.DoModal(nullptr);
        return restarts;
    }
    void Ok(CSettingsDlg& d) { PressSoftKey(d, CMADialog::kSoftKeyLeft); }
    void Cancel(CSettingsDlg& d) { PressSoftKey(d, CMADialog::kSoftKeyRight); }
    // Presets a default (a "...Def" value, never written by the program) of a 4-byte setting.
    void PutDefault(const std::wstring& name, int32_t value)
    {
        // The bytes are stored lowest first: 33 becomes 33, 0, 0, 0. Going through the unsigned
        // type gives a negative number its two's complement bytes, so -1 becomes four bytes of
        // 255.
        const uint32_t u = static_cast<uint32_t>(value);
        const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                                  static_cast<uint8_t>(u >> 24)};
        platform::RegSetValue(key_, name + L"Def", platform::REG_BINARY, bytes, 4);
    }
    bool Has(const wchar_t* name)
    {
        uint32_t size = 0;
        // Asking without a buffer is enough to learn whether the value exists. A preset under the
        // "Def" name does not count, as the name must match exactly.
        return platform::RegQueryValue(key_, name, nullptr, nullptr, &size) == platform::ERROR_SUCCESS;
    }
    static std::vector<std::wstring> Entries(const CCombo& combo)
    {
        std::vector<std::wstring> out;
        // The entries are read from the list box itself, so an extra entry for an odd stored value
        // is included at its place.
        for (int i = 0; i < platform::ListBoxGetCount(combo.GetWindow()); ++i)
            out.push_back(platform::ListBoxGetText(combo.GetWindow(), i));
        return out;
    }

    CDegreeMonitorLon lon_;
    CDegreeMonitorLat lat_;
    int tileStoreDays_ = -1;
};

} // namespace

TEST_F(SettingsDlgTest, OkUntouchedKeepsThePortAndRewritesTheNumbers)
{
    // The values come from presets, so nothing is stored under their own names yet.
    PutDefault(L"TrackStep", 10);
    PutDefault(L"OldTileDays", 30);
    PutDefault(L"UTMZone", 33);
    PutDefault(L"MetricSystem", 2);
    // The settings are bound again after the presets are in the key, so that they pick them up.
    // The last argument is the built-in default, which a preset overrides: TrackStep becomes 10
    // here, not 1.
    GetTrackSettings().TrackStep.Init(key_, L"TrackStep", 1);
    days_.Init(key_, L"OldTileDays", 90);
    GetFormatSettings().UTMZone.Init(key_, L"UTMZone", 0);
    GetFormatSettings().MetricSystem.Init(key_, L"MetricSystem", 0);
    // This must hold before the dialog opens. Only then do the later checks prove that it was Ok
    // that wrote the values. CoordinateFormat is in the list without a preset, as the one that
    // must stay unwritten.
    for (const wchar_t* name : {L"TrackStep", L"OldTileDays", L"UTMZone", L"MetricSystem", L"CoordinateFormat"})
        ASSERT_FALSE(Has(name));
    const int restarts = Run([&](CSettingsDlg& d) {
        EXPECT_EQ(d.GetPort().GetSelectedText(), L"/dev/ttyUSB1");
        EXPECT_EQ(d.GetSpeed().GetSelectedText(), L"4800");
        EXPECT_EQ(d.GetTrackStep().GetSelectedText(), L"10");
        EXPECT_EQ(d.GetTileAge().GetSelectedText(), L"30");
        EXPECT_EQ(d.GetUTMZone().GetSelection(), 33);
        EXPECT_EQ(d.GetMetricSystem().GetSelectedText(), L"Imperial");
        Grab(d.GetDialogWindow(), "settings");
        Ok(d);
    });
    // Ok with the same port and speed must not interrupt the GPS thread.
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(port_.Get(), L"/dev/ttyUSB1");
    EXPECT_EQ(speed_.Get(), L"4800");
    for (const wchar_t* name : {L"TrackStep", L"OldTileDays", L"UTMZone", L"MetricSystem"})
        EXPECT_TRUE(Has(name)) << platform::ToUtf8(name);
    EXPECT_FALSE(Has(L"CoordinateFormat")) << "an unchanged format is not written";
    EXPECT_EQ(GetTrackSettings().TrackStep.Get(), 10);
    EXPECT_EQ(days_.Get(), 30);
    // The age is handed to the tile store even though the person did not change it.
    EXPECT_EQ(tileStoreDays_, 30);
    EXPECT_EQ(GetFormatSettings().UTMZone.Get(), 33);
}

TEST_F(SettingsDlgTest, CancelKeepsEverySettingAfterSpinningThroughTheEntries)
{
    proxy_.Set(L"proxy.example:3128");
    const int restarts = Run([&](CSettingsDlg& d) {
        // The altitude spinner has a class of its own and is cast to the common base, because the
        // elements of the braced list must share one type.
        for (CCombo* c : {&d.GetPort(), &d.GetSpeed(), &d.GetTrackStep(), &d.GetCoordinateFormat(), &d.GetUTMZone(),
                          &d.GetMetricSystem(), static_cast<CCombo*>(&d.GetAltCorrection()), &d.GetTileAge()})
            platform::UpDownStep(c->GetUpDown(), 1);
        d.GetProxy().SetText(L"other:1");
        Cancel(d);
    });
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(port_.Get(), L"/dev/ttyUSB1");
    EXPECT_EQ(speed_.Get(), L"4800");
    EXPECT_EQ(proxy_.Get(), L"proxy.example:3128");
    EXPECT_EQ(geoid_.Get(), L"Auto");
    // These are the values the settings started with, since the steps above moved only the
    // spinners.
    EXPECT_EQ(GetTrackSettings().TrackStep.Get(), 1);
    EXPECT_EQ(GetFormatSettings().CoordinateFormat.Get(), 0);
    EXPECT_EQ(days_.Get(), 90);
    // Still -1: Cancel does not even call the callback with the old value.
    EXPECT_EQ(tileStoreDays_, -1);
}

TEST_F(SettingsDlgTest, ANewPortOrSpeedIsStoredAndRestartsTheGpsThreadOnce)
{
    int restarts = Run([&](CSettingsDlg& d) {
        EXPECT_EQ(Entries(d.GetPort()), (std::vector<std::wstring>{L"/dev/ttyUSB0", L"/dev/ttyUSB1", L"/dev/rfcomm0"}));
        EXPECT_EQ(Entries(d.GetSpeed()), (std::vector<std::wstring>{L"Default", L"2400", L"4800", L"9600", L"14400",
                                                                      L"19200", L"38400", L"57600", L"115200"}));
        // One step moves the port from index 1 to index 2, /dev/rfcomm0, and the speed from 4800
        // at index 2 to 9600 at index 3.
        platform::UpDownStep(d.GetPort().GetUpDown(), 1);
        platform::UpDownStep(d.GetSpeed().GetUpDown(), 1);
        Ok(d);
    });
    // Two changes in one Ok still make a single restart.
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(port_.Get(), L"/dev/rfcomm0");
    EXPECT_EQ(speed_.Get(), L"9600");

    // A receiver that is unplugged now keeps its port: it is offered first and stays selected.
    port_.Set(L"/dev/ttyACM3");
    restarts = Run([&](CSettingsDlg& d) {
        // The stored port is not among the three that listPorts returns, so it is put in front of
        // them and they move down by one.
        EXPECT_EQ(Entries(d.GetPort()).front(), L"/dev/ttyACM3");
        EXPECT_EQ(d.GetPort().GetSelectedText(), L"/dev/ttyACM3");
        Ok(d);
    });
    // The port has no device in the list, but it equals the stored one, and that comparison
    // decides about the restart.
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(port_.Get(), L"/dev/ttyACM3");

    // A speed that is no entry is kept as an extra entry, selected: Ok leaves it alone.
    speed_.Set(L"230400");
    restarts = Run([&](CSettingsDlg& d) {
        EXPECT_EQ(d.GetSpeed().GetSelectedText(), L"230400");
        Ok(d);
    });
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(speed_.Get(), L"230400");
}

// Every spinner with a stored value that is none of its entries: the value shows as an extra
// entry at its place, Ok without a touch keeps it, and picking a listed entry replaces it.
TEST_F(SettingsDlgTest, AStoredValueOutsideTheEntriesIsShownAndKeptUnlessAnotherIsPicked)
{
    // The settings differ in type and in the way they are reached, so each case carries functions
    // to store, find and read its value. The results are compared as text to let one loop serve
    // them all.
    struct Case {
        const char* what;
        std::function<void()> store;          // puts the odd value into the settings
        std::function<CCombo&(CSettingsDlg&)> spinner;
        const wchar_t* shown;                 // the selected entry on opening
        int place;                            // its index among the entries
        // The index counts the extra entry too. With an empty port stored at place 0, /dev/rfcomm0
        // moves from 2 to 3, so 3 picks it.
        int pick;                             // the listed entry chosen in the second round
        std::function<std::wstring()> stored; // the setting, as text
        const wchar_t* kept;                  // after Ok untouched
        const wchar_t* picked;                // after picking `pick`
    };
    auto num = [](int v) { return std::to_wstring(v); };
    // Numbers take their place by value: 31250 comes after 19200 at index 5 and so stands at 6,
    // and a track step of 500 follows the last entry, 100, at 7. A speed that is no number goes to
    // the end, at 9. An unknown port goes to the front, and an unknown UTM zone stands behind the
    // 121 listed ones.
    const Case cases[] = {
        {"port", [&] { port_.Set(L"/dev/ttyACM7"); }, [](CSettingsDlg& d) -> CCombo& { return d.GetPort(); },
         L"/dev/ttyACM7", 0, 1, [&] { return port_.Get(); }, L"/dev/ttyACM7", L"/dev/ttyUSB0"},
        {"empty port", [&] { port_.Set(L""); }, [](CSettingsDlg& d) -> CCombo& { return d.GetPort(); }, L"", 0, 3,
         [&] { return port_.Get(); }, L"", L"/dev/rfcomm0"},
        {"speed", [&] { speed_.Set(L"31250"); }, [](CSettingsDlg& d) -> CCombo& { return d.GetSpeed(); }, L"31250", 6,
         9, [&] { return speed_.Get(); }, L"31250", L"115200"},
        {"speed text", [&] { speed_.Set(L"fast"); }, [](CSettingsDlg& d) -> CCombo& { return d.GetSpeed(); }, L"fast",
         9, 0, [&] { return speed_.Get(); }, L"fast", L"Default"},
        {"track step", [&] { GetTrackSettings().TrackStep.Set(2); },
         [](CSettingsDlg& d) -> CCombo& { return d.GetTrackStep(); }, L"2", 1, 0,
         [&] { return num(GetTrackSettings().TrackStep.Get()); }, L"2", L"1"},
        {"track step above all", [&] { GetTrackSettings().TrackStep.Set(500); },
         [](CSettingsDlg& d) -> CCombo& { return d.GetTrackStep(); }, L"500", 7, 6,
         [&] { return num(GetTrackSettings().TrackStep.Get()); }, L"500", L"100"},
        {"tile age", [&] { days_.Set(14); }, [](CSettingsDlg& d) -> CCombo& { return d.GetTileAge(); }, L"14", 3, 0,
         [&] { return num(days_.Get()); }, L"14", L"1"},
        {"coordinate format", [&] { GetFormatSettings().CoordinateFormat.Set(9); },
         [](CSettingsDlg& d) -> CCombo& { return d.GetCoordinateFormat(); }, L"9", 6, 2,
         [&] { return num(GetFormatSettings().CoordinateFormat.Get()); }, L"9", L"2"},
        {"UTM zone", [&] { GetFormatSettings().UTMZone.Set(61); },
         [](CSettingsDlg& d) -> CCombo& { return d.GetUTMZone(); }, L"61", 121, 62,
         [&] { return num(GetFormatSettings().UTMZone.Get()); }, L"61", L"-2"},
        {"UTM zone south", [&] { GetFormatSettings().UTMZone.Set(-70); },
         [](CSettingsDlg& d) -> CCombo& { return d.GetUTMZone(); }, L"-70", 121, 5,
         [&] { return num(GetFormatSettings().UTMZone.Get()); }, L"-70", L"5"},
        {"metric system", [&] { GetFormatSettings().MetricSystem.Set(3); },
         [](CSettingsDlg& d) -> CCombo& { return d.GetMetricSystem(); }, L"3", 3, 1,
         [&] { return num(GetFormatSettings().MetricSystem.Get()); }, L"3", L"1"},
    };
    for (const Case& c : cases) {
        // Names the case in every failure below, also in those reported from inside the drivers.
        SCOPED_TRACE(c.what);
        c.store();
        int restarts = Run([&](CSettingsDlg& d) {
            CCombo& spinner = c.spinner(d);
            EXPECT_EQ(spinner.GetSelectedText(), c.shown);
            EXPECT_EQ(spinner.GetSelection(), c.place);
            // The selected entry must be the extra one itself, not a listed entry that happens to
            // stand at the same place.
            EXPECT_EQ(spinner.GetExtraIndex(), c.place);
            Ok(d);
        });
        EXPECT_EQ(c.stored(), c.kept);
        EXPECT_EQ(restarts, 0);
        // The spinner steps through the extra entry like any other, and a listed one replaces it.
        Run([&](CSettingsDlg& d) {
            CCombo& spinner = c.spinner(d);
            const int count = platform::ListBoxGetCount(spinner.GetWindow());
            platform::UpDownStep(spinner.GetUpDown(), 1);
            // The step wraps at the end. The odd UTM zone is at 121 of 122 entries, so (121 + 1) %
            // 122 leads to 0, while the odd speed at 6 of 10 leads to 7. The count has to include
            // the extra entry for this to hold.
            EXPECT_EQ(spinner.GetSelection(), (c.place + 1) % count);
            spinner.Select(c.pick);
            // Once a listed entry is selected, Ok must take its value and no longer the odd one.
            EXPECT_FALSE(spinner.IsExtraSelected());
            Ok(d);
        });
        EXPECT_EQ(c.stored(), c.picked);
        // Back to values that every spinner lists.
        port_.Set(L"/dev/ttyUSB1");
        speed_.Set(L"4800");
        GetTrackSettings().TrackStep.Set(1);
        days_.Set(90);
        GetFormatSettings().CoordinateFormat.Set(0);
        GetFormatSettings().UTMZone.Set(0);
        GetFormatSettings().MetricSystem.Set(0);
    }
    // A value that is listed gets no extra entry.
    Run([&](CSettingsDlg& d) {
        // This relies on the reset at the end of each case. The altitude spinner is left out,
        // because it adds its current text as a last entry even when that text is listed.
        for (CCombo* c : {&d.GetPort(), &d.GetSpeed(), &d.GetTrackStep(), &d.GetCoordinateFormat(), &d.GetUTMZone(),
                          &d.GetMetricSystem(), &d.GetTileAge()})
            EXPECT_EQ(c->GetExtraIndex(), -1);
        Cancel(d);
    });
}

// A receiver of today at 115200 baud can be chosen, and stays chosen.
TEST_F(SettingsDlgTest, TheFastestPortSpeedIsOffered)
{
    int restarts = Run([&](CSettingsDlg& d) {
        // Index 8 is the last of the nine listed speeds, counted from "Default" at 0.
        d.GetSpeed().Select(8);
        EXPECT_EQ(d.GetSpeed().GetSelectedText(), L"115200");
        Ok(d);
    });
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(speed_.Get(), L"115200");
    restarts = Run([&](CSettingsDlg& d) {
        EXPECT_EQ(d.GetSpeed().GetSelectedText(), L"115200");
        // The stored speed is found among the entries on the second opening, so no second 115200
        // is added.
        EXPECT_EQ(d.GetSpeed().GetExtraIndex(), -1);
        Ok(d);
    });
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(speed_.Get(), L"115200");
}

TEST_F(SettingsDlgTest, TheUtmZoneSpinnerHoldsNorthernThenSouthernZones)
{
    // Index 0 is the automatic zone, a northern zone n stands at n, and a southern zone -n at 60 +
    // n. So -1 is at 61, -33 at 93 and -60 at 120, which makes 1 + 60 + 60 = 121 entries.
    struct Case {
        int stored;
        int index;
    } cases[] = {{0, 0}, {1, 1}, {60, 60}, {-1, 61}, {-60, 120}};
    for (const Case& c : cases) {
        GetFormatSettings().UTMZone.Set(c.stored);
        Run([&](CSettingsDlg& d) {
            EXPECT_EQ(d.GetUTMZone().GetSelection(), c.index) << c.stored;
            EXPECT_EQ(platform::ListBoxGetCount(d.GetUTMZone().GetWindow()), 121);
            Ok(d);
        });
        // An untouched Ok turns the index back into the zone, so each case checks the mapping in
        // both directions.
        EXPECT_EQ(GetFormatSettings().UTMZone.Get(), c.stored);
    }
    Run([&](CSettingsDlg& d) {
        EXPECT_EQ(platform::ListBoxGetText(d.GetUTMZone().GetWindow(), 0), L"Automatic");
        EXPECT_EQ(platform::ListBoxGetText(d.GetUTMZone().GetWindow(), 33), FormatUTMZone(33));
        EXPECT_EQ(platform::ListBoxGetText(d.GetUTMZone().GetWindow(), 93), FormatUTMZone(-33));
        // The way back is also checked for a zone picked by hand: index 61 must be stored as -1,
        // not as 61.
        d.GetUTMZone().Select(61);
        Ok(d);
    });
    EXPECT_EQ(GetFormatSettings().UTMZone.Get(), -1);
}

TEST_F(SettingsDlgTest, SwitchingToUtmRenamesTheCoordinateMonitorsAtOnce)
{
    Run([&](CSettingsDlg& d) {
        // The texts below are read by index, so a wrong count ends the driver here.
        ASSERT_EQ(platform::ListBoxGetCount(d.GetCoordinateFormat().GetWindow()), 6);
        EXPECT_EQ(platform::ListBoxGetText(d.GetCoordinateFormat().GetWindow(), 0), L"N37\u00B027'35\"");
        EXPECT_EQ(platform::ListBoxGetText(d.GetCoordinateFormat().GetWindow(), 3), L"+37.278742");
        EXPECT_EQ(d.GetCoordinateFormat().GetSelection(), 0);
        d.GetCoordinateFormat().Select(5);
        EXPECT_EQ(d.GetCoordinateFormat().GetSelectedText(), L"UTM (experimental)");
        Ok(d);
    });
    EXPECT_EQ(GetFormatSettings().CoordinateFormat.Get(), 5);
    // The labels are read right after the dialog has closed, without any other step, so Ok itself
    // must have renamed the monitors.
    EXPECT_EQ(lon_.GetLabel(), L"UTM Easting, Zone");
    EXPECT_EQ(lat_.GetLabel(), L"UTM Northing");
    // Only the label follows the format. The id stays the same, whatever the monitor shows. The
    // conversion to a string makes this a comparison of texts.
    EXPECT_EQ(std::wstring(lon_.GetId()), L"Longitude");
    EXPECT_EQ(std::wstring(lat_.GetId()), L"Latitude");

    Run([&](CSettingsDlg& d) {
        // Any format other than UTM has to bring the plain names back, not just the one selected
        // before.
        d.GetCoordinateFormat().Select(1);
        Ok(d);
    });
    EXPECT_EQ(lon_.GetLabel(), L"Longitude");
    EXPECT_EQ(lat_.GetLabel(), L"Latitude");
}

TEST_F(SettingsDlgTest, TheAltitudeCorrectionOffersItsCurrentTextLastAndAppliesAChange)
{
    Run([&](CSettingsDlg& d) {
        // The three fixed modes come first and the current text is added behind them, here a
        // second "Auto". The selection is therefore 3 and not 0, and an untouched Ok writes back
        // the text as it was.
        EXPECT_EQ(Entries(d.GetAltCorrection()), (std::vector<std::wstring>{L"Auto", L"Always", L"Never", L"Auto"}));
        EXPECT_EQ(d.GetAltCorrection().GetSelection(), 3);
        d.GetAltCorrection().Select(2);
        Ok(d);
    });
    EXPECT_EQ(geoid_.Get(), L"Never");
    // Ok changes the mode in force as well as the stored text.
    EXPECT_EQ(GetGeoidMode(), gmNever);

    geoid_.Set(L"12");
    // Setting the text alone does not change the mode in force, so the test brings both to the
    // same state before it opens the dialog.
    ParseGeoidMode(L"12");
    Run([&](CSettingsDlg& d) {
        EXPECT_EQ(d.GetAltCorrection().GetSelectedText(), L"12");
        Ok(d);
    });
    EXPECT_EQ(geoid_.Get(), L"12");
    // A number is kept as the numeric value of the mode, outside the named ones.
    EXPECT_EQ(static_cast<int>(GetGeoidMode()), 12);
}

TEST_F(SettingsDlgTest, TheProxyPasswordNeverShowsAndIsKeptUnlessRetyped)
{
    proxy_.Set(L"anna:s3cr:t@proxy.example:3128");
    Run([&](CSettingsDlg& d) {
        // The password holds a colon itself, so the user name ends at the first colon and the rest
        // up to the '@' is hidden. The mask has eight characters for a password of six and so does
        // not tell its length.
        EXPECT_EQ(d.GetProxy().GetText(), L"anna:********@proxy.example:3128");
        Ok(d);
    });
    EXPECT_EQ(proxy_.Get(), L"anna:s3cr:t@proxy.example:3128");
    // This reads the proxy in force, which Ok must have set with the real password and not with
    // the mask.
    HttpProxyInfo info = GetHttpProxyInfo();
    EXPECT_EQ(info.host, "proxy.example");
    EXPECT_EQ(info.port, "3128");
    EXPECT_TRUE(info.hasCredentials);

    // A new host keeps the password; a new password replaces it; no login, no mask.
    Run([&](CSettingsDlg& d) {
        // The mask left in the text stands for the stored password, so only the host and the port
        // change.
        d.GetProxy().SetText(L"anna:********@other.example:8000");
        Ok(d);
    });
    EXPECT_EQ(proxy_.Get(), L"anna:s3cr:t@other.example:8000");
    EXPECT_EQ(GetHttpProxyInfo().host, "other.example");
    Run([&](CSettingsDlg& d) {
        d.GetProxy().SetText(L"bert:new@other.example:8000");
        Ok(d);
    });
    EXPECT_EQ(proxy_.Get(), L"bert:new@other.example:8000");
    Run([&](CSettingsDlg& d) {
        EXPECT_EQ(d.GetProxy().GetText(), L"bert:********@other.example:8000");
        // Without a login there is no place for the stored password, and it must disappear
        // together with the user name.
        d.GetProxy().SetText(L"plain.example");
        Ok(d);
    });
    EXPECT_EQ(proxy_.Get(), L"plain.example");
    info = GetHttpProxyInfo();
    EXPECT_EQ(info.host, "plain.example");
    // The text names no port, so 8080 is used.
    EXPECT_EQ(info.port, "8080");
    EXPECT_FALSE(info.hasCredentials);

    struct Case {
        const wchar_t* setting;
        const wchar_t* shown;
    } cases[] = {
        {L"", L""}, {L"host:1", L"host:1"}, {L"user@host:1", L"user@host:1"}, {L"user:@host", L"user:@host"},
        {L"@host:1", L"@host:1"}, {L"u:p@h:1", L"u:********@h:1"},
        // A user name or a password that holds '@' still hides the whole password.
        {L"anna@corp.example:s3cret@proxy:3128", L"anna@corp.example:********@proxy:3128"},
        {L"anna:p@ss@proxy:3128", L"anna:********@proxy:3128"},
        {L"a@b@host:1", L"a@b@host:1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSettingsDlg::MaskProxyPassword(c.setting), c.shown) << platform::ToUtf8(c.setting);
        // The text as shown, given back unedited, must restore the stored setting exactly. This is
        // what an untouched Ok depends on.
        EXPECT_EQ(CSettingsDlg::UnmaskProxyPassword(c.shown, c.setting), c.setting) << platform::ToUtf8(c.setting);
    }
}

// A typed proxy of more than 100 characters is refused with a message and the dialog stays
// open; a stored one of any length survives an Ok that did not touch it (a cut proxy would
// fail every download).
TEST_F(SettingsDlgTest, AnOverLongProxyIsRefusedWhenTypedAndKeptWhenStored)
{
    MessageBoxLog boxes;
    proxy_.Set(L"plain.example:3128");
    bool open = false;
    Run([&](CSettingsDlg& d) {
        d.GetProxy().SetText(std::wstring(150, L'x'));
        Ok(d);
        open = platform::IsDialogOpen(d.GetDialogWindow());
        // The focus is asked of the dialog's own window, which also works when that window is not
        // the active one of the desktop.
        EXPECT_EQ(platform::WidgetOf(d.GetDialogWindow())->focusWidget(), platform::WidgetOf(d.GetProxy().GetWindow())) << "the field to mend has the focus";
        // The second try goes on in the same open dialog, with exactly the longest text allowed,
        // so the limit itself must be accepted.
        d.GetProxy().SetText(std::wstring(100, L'y'));
        Ok(d);
        EXPECT_FALSE(platform::IsDialogOpen(d.GetDialogWindow()));
    });
    EXPECT_TRUE(open) << "an over-long text keeps the dialog open";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // An entry of the log is the caption and the text, joined by " | ".
    EXPECT_EQ(boxes.boxes[0], std::wstring(L"Settings | ") + CSettingsDlg::ProxyTooLongText());
    EXPECT_NE(boxes.boxes[0].find(L"100"), std::wstring::npos);
    EXPECT_EQ(proxy_.Get(), std::wstring(100, L'y')) << "100 characters fit";

    // The whole proxy has 60 + 1 + 40 + 1 + 30 + 5 = 137 characters. Masked, with 8 in place of
    // the 40, it still has 105, so the field itself opens with a text above the limit.
    const std::wstring user(60, L'u'), password(40, L'p'), host(30, L'h');
    const std::wstring longProxy = user + L":" + password + L"@" + host + L":8080";
    ASSERT_GT(longProxy.size(), CSettingsDlg::kMaxProxy);
    proxy_.Set(longProxy);
    Run([&](CSettingsDlg& d) {
        EXPECT_GT(d.GetProxy().GetText().size(), CSettingsDlg::kMaxProxy) << "shown whole";
        Ok(d);
    });
    // The one message is still that of the typed text above.
    EXPECT_EQ(boxes.boxes.size(), 1u) << "no message for a text nobody typed";
    EXPECT_EQ(proxy_.Get(), longProxy);
}

TEST_F(SettingsDlgTest, TheSerialDevicesAreListedByKindAndNumber)
{
    // A temporary folder takes the place of the device folder, and plain files serve as devices,
    // since the listing goes by their names.
    TempDir dev;
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyS0", "rfcomm0", "ttyACM0", "ttyUSB0", "tty0", "ttyUSBx",
                             "ttyS1a", "console", "ttyS10", "ttyS9"})
        std::ofstream(dev / name) << "";
    const std::string d = dev.path().string();
    // The kinds come in a fixed order, USB, ACM, rfcomm and ttyS, and the numbers within a kind
    // are compared as numbers: 2 comes before 10, which a comparison of texts would turn round. A
    // name needs digits and nothing else after its kind, so tty0, ttyUSBx, ttyS1a and console drop
    // out.
    EXPECT_EQ(platform::serial::ListSerialPorts(d),
              (std::vector<std::string>{d + "/ttyUSB0", d + "/ttyUSB2", d + "/ttyUSB10", d + "/ttyACM0",
                                        d + "/rfcomm0", d + "/ttyS0", d + "/ttyS9", d + "/ttyS10"}));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(platform::serial::ListSerialPorts(d + "/missing").empty());
}

// A number stored as text ("5", which as bytes would read as 53) or cut short (two bytes of
// "OldTileDays") is read as missing: the dialog shows the default, and Ok stores that, not a
// number that nobody chose.
TEST_F(SettingsDlgTest, ANumberStoredAsAnotherTypeShowsAndStoresItsDefault)
{
    const uint8_t text[] = {'5', 0, 0, 0};
    // Each value is wrong in one way only: the first has four bytes but the wrong type, this one
    // has the right type but two bytes. Both checks are needed to refuse them.
    const uint8_t shortDays[] = {30, 0};
    platform::RegSetValue(key_, L"TrackStep", platform::REG_SZ, text, sizeof text);
    platform::RegSetValue(key_, L"OldTileDays", platform::REG_BINARY, shortDays, sizeof shortDays);
    GetTrackSettings().TrackStep.Init(key_, L"TrackStep", 1);
    days_.Init(key_, L"OldTileDays", 90);
    Run([&](CSettingsDlg& d) {
        EXPECT_EQ(d.GetTrackStep().GetSelectedText(), L"1");
        EXPECT_EQ(d.GetTileAge().GetSelectedText(), L"90");
        EXPECT_EQ(d.GetTrackStep().GetExtraIndex(), -1) << "no odd value to keep";
        Ok(d);
    });
    uint32_t type = 0;
    uint8_t bytes[8] = {};
    // The size goes in as the room in the buffer and comes back as the length of the value. With
    // room for eight bytes, a value longer than four would show.
    uint32_t size = sizeof bytes;
    ASSERT_EQ(platform::RegQueryValue(key_, L"TrackStep", &type, bytes, &size), platform::ERROR_SUCCESS);
    // Ok has replaced the text by a binary number of four bytes with the default 1 in the lowest
    // one, so the next start reads it normally.
    EXPECT_EQ(type, platform::REG_BINARY);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(days_.Get(), 90);
    // The default is also what the tile store gets, not the 30 of the damaged value.
    EXPECT_EQ(tileStoreDays_, 90);
}

// What the screen shows is what Ok stores: swipes and wheel notches on the spinners step
// them a whole entry at a time, and the entry shown is the one written.
TEST_F(SettingsDlgTest, WhatASwipedOrWheeledSpinnerShowsIsWhatOkStores)
{
    GetTrackSettings().TrackStep.Set(3);
    speed_.Set(L"4800");
    int restarts = Run([&](CSettingsDlg& d) {
        auto* step = dynamic_cast<QListWidget*>(platform::WidgetOf(d.GetTrackStep().GetWindow()));
        ASSERT_NE(step, nullptr);
        QWidget* view = step->viewport();
        // The spinner shows one entry at a time, so the height of its view is the height of a row.
        const int row = view->height();
        const QPoint at = view->rect().center();
        auto mouse = [&](QEvent::Type type, Qt::MouseButtons buttons, QPoint p) {
            // The last but one argument holds the buttons still down after the event. That is why
            // the release passes none, although the left button is the one that caused it.
            QMouseEvent e(type, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &e);
        };
        // 24 pixels (less than a row): still "3"; then a swipe of a row and a half: "5".
        for (int dy : {row - 1, row + row / 2}) {
            mouse(QEvent::MouseButtonPress, Qt::LeftButton, at);
            // The finger moves up in three parts, the last of which reaches the full distance. For
            // a row of 25 pixels the first swipe is 24, moved as 8, 16 and 24, and the second is
            // 25 + 12 = 37.
            for (int i = 1; i <= 3; ++i)
                mouse(QEvent::MouseMove, Qt::LeftButton, at - QPoint(0, dy * i / 3));
            mouse(QEvent::MouseButtonRelease, Qt::NoButton, at - QPoint(0, dy));
        }
        // The item in the middle of the view is what the person sees, while GetSelectedText is
        // what Ok will take. Both are checked, because a list can be scrolled without its
        // selection moving.
        QListWidgetItem* shown = step->itemAt(view->rect().center());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), QStringLiteral("5"));
        EXPECT_EQ(d.GetTrackStep().GetSelectedText(), L"5");

        // The speed: one notch back from 4800 shows 2400, and that is what is stored.
        auto* speed = dynamic_cast<QListWidget*>(platform::WidgetOf(d.GetSpeed().GetWindow()));
        // An angle of 120 is one notch of a usual wheel, and a positive one turns away from the
        // person, which steps to the entry before.
        QWheelEvent wheel(QPointF(at), QPointF(speed->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(speed->viewport(), &wheel);
        EXPECT_EQ(speed->itemAt(speed->viewport()->rect().center())->text(), QStringLiteral("2400"));
        Ok(d);
    });
    EXPECT_EQ(GetTrackSettings().TrackStep.Get(), 5);
    EXPECT_EQ(speed_.Get(), L"2400");
    // The restart comes from the new speed; the track step is stored without one.
    EXPECT_EQ(restarts, 1);
}
