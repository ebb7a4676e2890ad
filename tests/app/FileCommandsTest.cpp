// The file commands of the running program, with the file dialog answered as a person would:
// paths from a command line opened by their extension, maps, map folders, tracks, waypoint
// files, colour schemes, translations, the track and tile folders, NMEA replay and dump, and
// the current route kept beside the tiles.
#include "app/MapApp.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/TranslationDictionary.h"
#include "platform/Paths.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/menu/MenuBar.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"
#include "tracks/TrackSettings.h"
#include "ui/FileDlg.h"
#include "ui/MADialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using app_test::PumpUntil;

namespace {

struct Box {
    std::wstring text, caption;
    unsigned type;
};

std::wstring W(const fs::path& p) { return platform::FromUtf8(p.string()); }

void WriteAll(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A .plt track: one point per (lat, lon) pair.
std::string Plt(const std::vector<std::pair<double, double>>& points)
{
    std::string text = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n"
                       "0,2,255,Test,0,0,2,8421376\r\n" +
                       std::to_string(points.size()) + "\r\n";
    bool first = true;
    for (auto [lat, lon] : points) {
        char line[128];
        std::snprintf(line, sizeof line, "%.6f,%.6f,%d,-777,45000.0,,\r\n", lat, lon, first ? 1 : 0);
        text += line;
        first = false;
    }
    return text;
}

// The latitude and longitude of each point line of a .plt file, as written.
std::vector<std::pair<double, double>> PltPoints(const fs::path& path)
{
    std::vector<std::pair<double, double>> points;
    std::istringstream in(ReadAll(path));
    int n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        double lat, lon;
        if (n >= 6 && std::sscanf(line.c_str(), "%lf,%lf", &lat, &lon) == 2)
            points.emplace_back(lat, lon);
    }
    return points;
}

// Each point within a millionth of a degree of the expected one.
void ExpectPoints(const std::vector<std::pair<double, double>>& actual,
                  const std::vector<std::pair<double, double>>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-6) << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-6) << i;
    }
}

std::string Wpt(const std::vector<std::string>& lines)
{
    std::string text = "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n";
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

void WriteSetting(const wchar_t* name, const std::wstring& value)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, CMapApp::kRegistryKey, &key),
              platform::ERROR_SUCCESS);
    CRegString s;
    s.Init(key, name);
    s.Set(value);
    platform::RegCloseKey(key);
}

std::wstring ReadSetting(CMapApp& app, const wchar_t* name)
{
    CRegString s;
    s.Init(app.GetRegistryKey(), name);
    return s.Get();
}

// The names of the maps in the atlas, in its order.
std::vector<std::string> MapNames(CMapApp& app)
{
    std::vector<std::string> names;
    for (const auto& entry : app.GetAtlas().GetEntries())
        names.push_back(fs::path(platform::ToUtf8(entry.file.GetFileName())).filename().string());
    return names;
}

class FileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::gdi::EnsureGuiApplication();
        app_test::WriteView(48.1, 9.2, 1200);
        platform::SetMessageBoxHandler([this](const std::wstring& text, const std::wstring& caption, unsigned type) {
            boxes_.push_back({text, caption, type});
            return (type & 0xF) == platform::MB_YESNO ? platform::IDYES : platform::IDOK;
        });
    }
    void TearDown() override
    {
        Stop();
        platform::SetDialogDriver(nullptr);
        platform::SetMessageBoxHandler(nullptr);
        platform::RegShutdown();
    }

    CMapApp& Start(const std::vector<std::wstring>& commandLine = {})
    {
        app_ = std::make_unique<CMapApp>();
        app_->SetCommandLine(commandLine);
        window_ = std::make_unique<platform::window::CMainWindow>(L"Tolmo", *app_);
        EXPECT_TRUE(window_->Create());
        app_->GetGPSPort().Stop(); // the tests play the receiver
        window_->Show();
        EXPECT_TRUE(PumpUntil([&] { return app_->GetPaintCount() > 0; }));
        return *app_;
    }
    // The view's centre after a paint, which takes over a pending move. A dialog took the
    // activation away; the window manager gives it back when the dialog closes.
    GeoPoint PaintedCenter()
    {
        app_->OnActivate(true);
        EXPECT_TRUE(app_test::Repaint(*app_));
        return app_->GetPainter().GetCenter();
    }
    void Stop()
    {
        if (app_)
            app_->StopThreads();
        window_.reset();
        app_.reset();
    }

    static CFileDlg& Dlg(platform::HWND w) { return *dynamic_cast<CFileDlg*>(g_DialogWindows.at(w)); }
    static void PressOpen(platform::HWND w)
    {
        platform::MenuBarPressButton(Dlg(w).GetMenuBar(), CMADialog::kSoftKeyLeft);
    }
    // The next dialog is answered with the path typed into its name field.
    void AnswerWith(const std::wstring& path)
    {
        platform::SetDialogDriver([this, path](platform::HWND w) {
            ++dialogs_;
            suggested_ = Dlg(w).GetNameField().GetText();
            Dlg(w).GetNameField().SetText(path);
            PressOpen(w);
        });
    }
    // The next folder dialog is answered with the folder, as if the person had gone there.
    void AnswerWithFolder(const fs::path& folder)
    {
        CRegString current;
        current.Init(app_->GetRegistryKey(), L"");
        current.Set(W(folder));
        platform::SetDialogDriver([this](platform::HWND w) {
            ++dialogs_;
            PressOpen(w);
        });
    }
    // The next dialog is closed without a choice.
    void Cancel()
    {
        platform::SetDialogDriver([this](platform::HWND) { ++dialogs_; });
    }

    TempHome home_;
    TempDir dir_;
    std::unique_ptr<CMapApp> app_;
    std::unique_ptr<platform::window::CMainWindow> window_;
    std::vector<Box> boxes_;
    int dialogs_ = 0;
    std::wstring suggested_;
};

} // namespace

TEST(CommandLine, SplitsAtBlanksAndKeepsQuotedPathsWhole)
{
    using V = std::vector<std::wstring>;
    struct Case {
        const wchar_t* text;
        V paths;
    } cases[] = {
        {L"\"/maps/my maps/town.img\" /tracks/a.plt", {L"/maps/my maps/town.img", L"/tracks/a.plt"}},
        {L"  a.img\t\tb.plt \r\n c.wpt  ", {L"a.img", L"b.plt", L"c.wpt"}},
        {L"a.img \"/no end/of quote.plt", {L"a.img", L"/no end/of quote.plt"}},
        {L"\"a b\"\"c d\"e", {L"a b", L"c d", L"e"}},
        {L"x\"y z\"", {L"x\"y", L"z\""}}, // a quote inside a path is part of it
        {L"\"\" a", {L"", L"a"}},
        {L"\"", {L""}},
        {L"", {}},
        {L"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMapApp::SplitCommandLine(c.text), c.paths) << platform::ToUtf8(c.text);
    EXPECT_EQ(CMapApp::SplitCommandLine(nullptr), V{});
}

TEST_F(FileCommandsTest, CommandLinePathsOpenByTheirExtensionInAnyCase)
{
    const fs::path map = dir_ / "my maps" / "TOWN.IMG";
    fs::create_directories(map.parent_path());
    fs::copy_file(fs::path(TOLMO_TEST_DATA) / "img" / "town.img", map);
    const fs::path track = dir_ / "Walk.PlT";
    WriteAll(track, Plt({{48.20, 9.30}, {48.21, 9.31}}));
    const fs::path points = dir_ / "more.wpt";
    WriteAll(points, Wpt({"1,Mill,48.5,9.5,,0,1,3,0,65535,,0,0,7,-777"}));
    const fs::path scheme = dir_ / "red.QXC";
    WriteAll(scheme, "80 1 BF 01 02\n");
    const fs::path gpx = dir_ / "walk.gpx";
    WriteAll(gpx, "<gpx/>");

    const std::wstring line = L"\"" + W(map) + L"\" " + W(track) + L" " + W(points) + L" " + W(scheme) + L" " +
                              W(gpx) + L" ab  notes.txt";
    CMapApp& app = Start(CMapApp::SplitCommandLine(line.c_str()));

    EXPECT_EQ(MapNames(app), std::vector<std::string>{"TOWN.IMG"});
    ASSERT_EQ(app.GetTrackList().GetTrackCount(), 1);
    EXPECT_EQ(app.GetTrackList().GetTrack(0).GetPointCount(), 2);
    {
        CGlobalLock lock;
        EXPECT_EQ(app.GetWaypoints().GetPointCount(), 1);
    }
    EXPECT_EQ(app.GetPainter().GetScheme().FindArea(1)->brush->GetColor(), platform::gdi::Rgb(0xBF, 1, 2));
    EXPECT_TRUE(ReadSetting(app, L"ToolsFile").empty()) << "a scheme from the command line is not kept";

    // The paths it does not open are named, once, when the timer comes; the others are not.
    const std::wstring message = app.GetPendingMessage();
    EXPECT_NE(message.find(W(gpx)), std::wstring::npos);
    EXPECT_NE(message.find(L"\nab"), std::wstring::npos);
    EXPECT_NE(message.find(L"notes.txt"), std::wstring::npos);
    for (const fs::path& opened : {map, track, points, scheme})
        EXPECT_EQ(message.find(W(opened)), std::wstring::npos) << opened;

    // A later start hands over a path with a blank in it: the track's end becomes the view's centre.
    const fs::path second = dir_ / "second walk.plt";
    WriteAll(second, Plt({{48.30, 9.40}, {48.31, 9.41}}));
    app.OpenFiles((L"\"" + W(second) + L"\"").c_str());
    ASSERT_EQ(app.GetTrackList().GetTrackCount(), 2);
    const GeoPoint end{DegreesToUnits(9.41), DegreesToUnits(48.31)};
    const GeoPoint center = PaintedCenter();
    EXPECT_LE(std::abs(center.lon - end.lon), 2);
    EXPECT_LE(std::abs(center.lat - end.lat), 2);

    // Waypoints already in the list are not added twice.
    app.OpenFiles(std::vector<std::wstring>{W(points)});
    CGlobalLock lock;
    EXPECT_EQ(app.GetWaypoints().GetPointCount(), 1);
}

TEST_F(FileCommandsTest, MapsComeFromTheDialogOrFromEveryImgFileOfAFolder)
{
    CMapApp& app = Start();
    Cancel();
    app.OpenMapFile();
    EXPECT_EQ(dialogs_, 1);
    EXPECT_TRUE(MapNames(app).empty());

    const fs::path folder = dir_ / "maps";
    fs::create_directories(folder / "inner.img"); // a folder, not a map
    fs::copy_file(fs::path(TOLMO_TEST_DATA) / "img" / "town-route.img", folder / "b.IMG");
    fs::copy_file(fs::path(TOLMO_TEST_DATA) / "img" / "grid.img", folder / "a.img");
    WriteAll(folder / "notes.txt", "x");
    WriteAll(folder / "broken.img", "not a map");
    {
        // A sound IMG file that holds only type definitions: header, one directory entry and
        // its block of 512 bytes.
        std::string typ(0xA00, '\0');
        typ.replace(0x10, 6, "DSKIMG");
        typ.replace(0x41, 6, "GARMIN");
        typ[0x61] = 9;
        typ[0x40D] = 0x08; // the data start at 0x800
        typ[0x600] = 1;
        typ.replace(0x609, 3, "TYP");
        typ[0x60D] = 0x02; // 512 bytes
        for (int slot = 0; slot < 240; ++slot)
            typ[0x620 + 2 * slot] = typ[0x621 + 2 * slot] = static_cast<char>(0xFF);
        typ[0x620] = 4;
        typ[0x621] = 0;
        typ.replace(0x802, 10, "GARMIN TYP");
        WriteAll(folder / "styles.img", typ);
    }

    AnswerWith(W(fs::path(TOLMO_TEST_DATA) / "img" / "town.img"));
    app.OpenMapFile();
    EXPECT_EQ(MapNames(app), std::vector<std::string>{"town.img"});

    AnswerWithFolder(folder);
    app.OpenMapFolder();
    EXPECT_EQ(MapNames(app), (std::vector<std::string>{"town.img", "a.img", "b.IMG"}));
    // The file without a map is named, the damaged one left as before.
    const std::wstring refused = L"This file holds no map:\n" + W(folder / "styles.img");
    EXPECT_EQ(app.GetPendingMessage(), refused);
    // Chosen alone, it leaves the view where it was.
    const GeoPoint before = PaintedCenter();
    AnswerWith(W(folder / "styles.img"));
    app.OpenMapFile();
    EXPECT_EQ(MapNames(app).size(), 3u);
    EXPECT_EQ(PaintedCenter(), before);
    EXPECT_EQ(app.GetPendingMessage(), refused + L"\n" + refused);

    // A folder without maps adds nothing; a cancelled choice neither.
    AnswerWithFolder(dir_.path());
    app.OpenMapFolder();
    Cancel();
    app.OpenMapFolder();
    EXPECT_EQ(MapNames(app).size(), 3u);
}

TEST_F(FileCommandsTest, OpenTrackLoadsTheFileAndCentresOnItsEnd)
{
    CMapApp& app = Start();
    const GeoPoint before = PaintedCenter();
    Cancel();
    app.OpenTrackFile();
    EXPECT_EQ(app.GetTrackList().GetTrackCount(), 0);
    EXPECT_EQ(PaintedCenter(), before);

    // A file without points is no track and moves nothing.
    const fs::path empty = dir_ / "empty.plt";
    WriteAll(empty, Plt({}));
    AnswerWith(W(empty));
    app.OpenTrackFile();
    EXPECT_EQ(app.GetTrackList().GetTrackCount(), 0);
    EXPECT_EQ(PaintedCenter(), before);

    const fs::path track = dir_ / "walk.gpx";
    WriteAll(track, "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"x\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                    "<trk><name>w</name><trkseg><trkpt lat=\"48.0\" lon=\"9.0\"/><trkpt lat=\"48.05\" lon=\"9.07\"/>"
                    "</trkseg></trk></gpx>");
    AnswerWith(W(track));
    app.OpenTrackFile();
    ASSERT_EQ(app.GetTrackList().GetTrackCount(), 1);
    const GeoPoint end{DegreesToUnits(9.07), DegreesToUnits(48.05)};
    const GeoPoint center = PaintedCenter();
    EXPECT_LE(std::abs(center.lon - end.lon), 2);
    EXPECT_LE(std::abs(center.lat - end.lat), 2);
    EXPECT_GT(app.GetPainter().GetFollowHold(), 0) << "a manual move";
}

TEST_F(FileCommandsTest, OnlyTheProgramsOwnWaypointFilesBecomeTheWaypointsFile)
{
    const fs::path own = dir_ / "own.wpt";
    WriteAll(own, Wpt({"1,Mill,48.5,9.5,,0,1,3,0,65535,,0,0,7,-777", "2,Bridge,48.6,9.6,,0,1,3,0,65535,,0,0,7,-777"}));
    WriteSetting(L"WaypointsFile", W(own));
    CMapApp& app = Start();
    auto count = [&] {
        CGlobalLock lock;
        return app.GetWaypoints().GetPointCount();
    };
    ASSERT_EQ(count(), 2);

    // Another program's GPX file: refused with a warning, the previous file is back.
    const fs::path foreign = dir_ / "foreign.gpx";
    WriteAll(foreign, "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"other\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1.0\" lon=\"2.0\"><name>X</name></wpt></gpx>");
    const std::string foreignBefore = ReadAll(foreign);
    AnswerWith(W(foreign));
    app.SelectWaypointsFile();
    EXPECT_EQ(suggested_, W(own)) << "the dialog starts with the current file";
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, L"Not a Tolmo file");
    EXPECT_EQ(boxes_[0].text, L"This isn't a tolmo file. Please use the import function.");
    EXPECT_EQ(boxes_[0].type & 0xF0, platform::MB_ICONWARNING);
    EXPECT_EQ(ReadSetting(app, L"WaypointsFile"), W(own));
    EXPECT_EQ(app.GetWaypoints().GetFileName(), W(own));
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(ReadAll(foreign), foreignBefore);

    // A waypoint file of the program's own format is taken.
    const fs::path other = dir_ / "trip.wpt";
    WriteAll(other, Wpt({"1,Summit,47.5,10.5,,0,1,3,0,65535,,0,0,7,-777"}));
    AnswerWith(W(other));
    app.SelectWaypointsFile();
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(ReadSetting(app, L"WaypointsFile"), W(other));
    EXPECT_EQ(count(), 1);

    Cancel();
    app.SelectWaypointsFile();
    EXPECT_EQ(ReadSetting(app, L"WaypointsFile"), W(other));
    EXPECT_EQ(count(), 1);
}

TEST_F(FileCommandsTest, ColourSchemeFileIsKeptUntilClosed)
{
    CMapApp& app = Start();
    const auto area1 = [&] { return app.GetPainter().GetScheme().FindArea(1)->brush->GetColor(); };
    const platform::gdi::Color builtIn = area1();
    const fs::path scheme = dir_ / "mine.qxc";
    WriteAll(scheme, "80 1 12 34 56\n");

    Cancel();
    app.OpenColorScheme();
    EXPECT_EQ(area1(), builtIn);
    EXPECT_TRUE(ReadSetting(app, L"ToolsFile").empty());

    AnswerWith(W(scheme));
    app.OpenColorScheme();
    EXPECT_EQ(area1(), platform::gdi::Rgb(0x12, 0x34, 0x56));
    EXPECT_EQ(ReadSetting(app, L"ToolsFile"), W(scheme));

    app.CloseColorScheme();
    EXPECT_EQ(area1(), builtIn);
    EXPECT_TRUE(ReadSetting(app, L"ToolsFile").empty());
}

TEST_F(FileCommandsTest, TranslationAppliesAtTheNextStart)
{
    // "Language settings" in German, UTF-16LE.
    const fs::path file = dir_ / "de.qxl";
    {
        const std::u16string text = u"[Language settings][Spracheinstellungen]\n";
        std::string bytes;
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        WriteAll(file, bytes);
    }
    {
        CMapApp& app = Start();
        AnswerWith(W(file));
        app.OpenTranslation();
        EXPECT_EQ(ReadSetting(app, L"TranslationFile"), W(file));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].caption, L"Language settings") << "the texts in use do not change";
        EXPECT_EQ(boxes_[0].text, L"Language settings will be applied after restart");
        EXPECT_EQ(boxes_[0].type & 0xF0, platform::MB_ICONINFORMATION);
        Stop();
    }
    {
        CMapApp& app = Start();
        app.CloseTranslation();
        EXPECT_TRUE(ReadSetting(app, L"TranslationFile").empty());
        ASSERT_EQ(boxes_.size(), 2u);
        EXPECT_EQ(boxes_[1].caption, L"Spracheinstellungen");
        EXPECT_EQ(dialogs_, 1) << "closing asks for no file";
    }
}

TEST_F(FileCommandsTest, TrackFolderNamesTheNextRecording)
{
    CMapApp& app = Start();
    const fs::path folder = dir_ / "tracks";
    fs::create_directories(folder);
    Cancel();
    app.SetTrackFolder();
    EXPECT_TRUE(ReadSetting(app, L"TrackFolder").empty());

    AnswerWithFolder(folder);
    app.SetTrackFolder();
    EXPECT_EQ(ReadSetting(app, L"TrackFolder"), W(folder));
    CGlobalLock lock;
    CTrack& track = app.GetTrackList().GetCurrentTrack();
    track.RestartFileHeader();
    EXPECT_EQ(fs::path(platform::ToUtf8(track.GetFileName())).parent_path(), folder);
}

TEST_F(FileCommandsTest, NmeaReplayFileIsReplayedByTheReceiverThread)
{
    CMapApp& app = Start();
    Cancel();
    app.ReplayNmeaFile();
    EXPECT_TRUE(app.GetNMEAReplayFile().empty());

    const fs::path nmea = fs::path(TOLMO_TEST_DATA) / "nmea" / "drive.nmea";
    AnswerWith(W(nmea));
    app.ReplayNmeaFile();
    EXPECT_EQ(app.GetNMEAReplayFile(), W(nmea));
    // The port thread replays it at the start of its next pass: the first fix of the drive.
    app.GetGPSPort().Start();
    const GeoPoint first{DegreesToUnits(11.0 + 34.5229 / 60), DegreesToUnits(48.0 + 8.2292 / 60)};
    EXPECT_TRUE(PumpUntil([&] {
        CGlobalLock lock;
        return app.IsFixShown() && std::abs(app.GetLastFix().lon - first.lon) < 2000 &&
               std::abs(app.GetLastFix().lat - first.lat) < 2000;
    }));
    app.GetGPSPort().Stop();
}

TEST_F(FileCommandsTest, NmeaDumpTogglesBetweenAChosenFileAndNone)
{
    CMapApp& app = Start();
    auto dump = [&] {
        CGlobalLock lock;
        return app.GetGPSData().GetDumpFile();
    };
    Cancel();
    app.ToggleNmeaDump();
    EXPECT_EQ(dialogs_, 1);
    EXPECT_TRUE(dump().empty());

    // An existing file is only taken after the question (and then appended to).
    const fs::path file = dir_ / "dump.nmea";
    WriteAll(file, "kept\n");
    AnswerWith(W(file));
    app.ToggleNmeaDump();
    EXPECT_EQ(dump(), W(file));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, L"File exists. Overwrite?");

    // Set: the command stops the dump without asking for a file.
    app.ToggleNmeaDump();
    EXPECT_TRUE(dump().empty());
    EXPECT_EQ(dialogs_, 2);
    EXPECT_EQ(ReadAll(file), "kept\n");
}

TEST_F(FileCommandsTest, CurrentRouteIsLoadedAtStartAndSavedBesideTheTiles)
{
    const fs::path tiles = dir_ / "tiles";
    const fs::path routeFile = tiles / "route.plt";
    const std::vector<std::pair<double, double>> route{{48.10, 9.20}, {48.11, 9.22}, {48.13, 9.25}};
    WriteAll(routeFile, Plt(route));
    WriteSetting(L"RasterMapFolder", W(tiles));
    CMapApp& app = Start();
    EXPECT_EQ(app.GetCurrentRouteFile(), W(routeFile));
    EXPECT_EQ(app.GetTrackList().GetTrackCount(), 0) << "the file is not left in the track list";

    // What was loaded is what is saved.
    fs::remove(routeFile);
    app.SaveCurrentRoute();
    ExpectPoints(PltPoints(routeFile), route);
    EXPECT_FALSE(fs::exists(tiles / "route.plt.part"));

    // A save that runs out of room leaves the last route as it was: here files may not grow
    // past the header while it runs, as on a full card.
    const std::string saved = ReadAll(routeFile);
    {
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 120;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        app.SaveCurrentRoute();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(ReadAll(routeFile), saved);
    EXPECT_FALSE(fs::exists(tiles / "route.plt.part"));
    EXPECT_NE(app.GetPendingMessage().find(W(tiles / "route.plt.part")), std::wstring::npos)
        << "the failure is reported";

    // Another tile folder: the route goes there from now on.
    const fs::path other = dir_ / "other tiles";
    fs::create_directories(other);
    AnswerWithFolder(other);
    app.SetRasterCacheFolder();
    EXPECT_EQ(ReadSetting(app, L"RasterMapFolder"), W(other));
    app.SaveCurrentRoute();
    ExpectPoints(PltPoints(other / "route.plt"), route);
}

TEST_F(FileCommandsTest, NoTileFolderMeansNoCurrentRouteAndNoRouteMeansNoFile)
{
    // Without a tile folder nothing is read or written, wherever a route file lies.
    WriteAll(home_.path() / "route.plt", Plt({{48.1, 9.2}, {48.2, 9.3}}));
    {
        CMapApp& app = Start();
        EXPECT_TRUE(app.GetCurrentRouteFile().empty());
        app.SaveCurrentRoute();
        Stop();
    }
    // With a tile folder and no route file, the route is empty; saving it removes a file that
    // appeared meanwhile.
    const fs::path tiles = dir_ / "tiles";
    fs::create_directories(tiles);
    WriteSetting(L"RasterMapFolder", W(tiles));
    CMapApp& app = Start();
    WriteAll(tiles / "route.plt", Plt({{48.1, 9.2}}));
    app.SaveCurrentRoute();
    EXPECT_FALSE(fs::exists(tiles / "route.plt"));
    EXPECT_EQ(app.GetTrackList().GetTrackCount(), 0);
}

TEST_F(FileCommandsTest, FilesOfOtherProgramsOpenByExtensionOrAreNamed)
{
    const fs::path shared = TOLMO_SHARED_TESTDATA;
    if (!fs::is_directory(shared))
        GTEST_SKIP() << "no shared test data";
    std::vector<std::wstring> paths;
    size_t tracks = 0, others = 0;
    for (const auto& entry : fs::recursive_directory_iterator(shared)) {
        if (!entry.is_regular_file())
            continue;
        paths.push_back(W(entry.path()));
        const std::string ext = entry.path().extension().string();
        if (ext == ".plt")
            ++tracks;
        else if (ext != ".img" && ext != ".wpt" && ext != ".qxc")
            ++others;
    }
    CMapApp& app = Start();
    app.OpenFiles(paths);
    EXPECT_GT(app.GetTrackList().GetTrackCount(), 0);
    EXPECT_LE(static_cast<size_t>(app.GetTrackList().GetTrackCount()), tracks);
    // Ten of them are named, the rest counted.
    const std::wstring message = app.GetPendingMessage();
    EXPECT_EQ(static_cast<size_t>(std::count(message.begin(), message.end(), L'\n')),
              std::min<size_t>(others, 10) + (others > 10 ? 1 : 0));
    if (others > 10) {
        EXPECT_NE(message.find(L"\nand " + std::to_wstring(others - 10) + L" more"), std::wstring::npos) << message;
    }
    PaintedCenter(); // whatever was loaded draws
}

// Named on the command line or handed over: a FIFO, a folder or a path that is not there is
// never read (a FIFO would hold the interface for good) and each is named with its reason.
TEST_F(FileCommandsTest, PathsThatAreNoRegularFilesAreNamedNotRead)
{
    std::vector<std::wstring> paths, reasons;
    for (const char* name : {"pipe.plt", "pipe.wpt", "pipe.img", "pipe.qxc"}) {
        ASSERT_EQ(::mkfifo((dir_ / name).c_str(), 0600), 0);
        paths.push_back(W(dir_ / name));
        reasons.push_back(W(dir_ / name) + L": is a pipe (FIFO), not a file");
    }
    fs::create_directory(dir_ / "maps.img");
    paths.push_back(W(dir_ / "maps.img"));
    reasons.push_back(W(dir_ / "maps.img") + L": is a folder, not a file");
    paths.push_back(W(dir_ / "gone.PLT"));
    reasons.push_back(W(dir_ / "gone.PLT") + L": No such file or directory");
    CMapApp& app = Start();
    const int tracks = app.GetTrackList().GetTrackCount();
    const int waypoints = app.GetWaypoints().GetPointCount();
    app.OpenFiles(paths);
    std::wstring expected = L"These files cannot be opened:";
    for (const std::wstring& reason : reasons)
        expected += L"\n" + reason;
    EXPECT_EQ(app.GetPendingMessage(), expected);
    EXPECT_EQ(app.GetTrackList().GetTrackCount(), tracks);
    EXPECT_EQ(app.GetWaypoints().GetPointCount(), waypoints);
    EXPECT_TRUE(app.GetAtlas().GetEntries().empty());
    EXPECT_TRUE(boxes_.empty()); // told by the timer, not while handing over
}

// 4 MB of paths of no known type: the message names the first ten, each cut to a readable
// length, and counts the rest.
TEST_F(FileCommandsTest, TheListOfFilesOfNoKnownTypeIsBounded)
{
    std::vector<std::wstring> paths;
    paths.push_back(L"/tmp/" + std::wstring(5000, L'a') + L".txt");
    for (int i = 1; i < 20000; ++i)
        paths.push_back(L"/tmp/file-" + std::to_wstring(i) + L".doc" + std::wstring(180, L'x'));
    CMapApp& app = Start();
    app.OpenFiles(paths);
    const std::wstring message = app.GetPendingMessage();
    std::vector<std::wstring> lines;
    for (size_t start = 0, end; start <= message.size(); start = end + 1) {
        end = message.find(L'\n', start);
        if (end == std::wstring::npos)
            end = message.size();
        lines.push_back(message.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 12u) << message.size();
    EXPECT_EQ(lines[0], L"These files are not of a type that Tolmo opens:");
    EXPECT_EQ(lines[1], L"/tmp/" + std::wstring(195, L'a') + L"\u2026");
    EXPECT_EQ(lines[2], paths[1]);
    EXPECT_EQ(lines[10], paths[9]);
    EXPECT_EQ(lines[11], L"and 19990 more");
}

// The readers' messages come with the lock free (a debug build stops at a box under the lock):
// a broken track file chosen in Open track, a broken GPX file chosen as the waypoints file.
TEST_F(FileCommandsTest, ReadErrorsAreToldWithTheLockFree)
{
    CMapApp& app = Start();
    const fs::path broken = dir_ / "broken.gpx";
    WriteAll(broken, "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"></trkseg></gpx>");
    AnswerWith(W(broken));
    app.OpenTrackFile();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, L"GPX read error");
    EXPECT_EQ(boxes_[0].text.rfind(L"Error while reading track: ", 0), 0u) << boxes_[0].text;

    boxes_.clear();
    const std::wstring working = ReadSetting(app, L"WaypointsFile");
    AnswerWith(W(broken));
    app.SelectWaypointsFile();
    // The read error alone, naming the file: a broken file is no file of another program.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, L"GPX read error");
    EXPECT_EQ(boxes_[0].text.rfind(L"Error while reading waypoints: " + W(broken), 0), 0u) << boxes_[0].text;
    EXPECT_EQ(ReadSetting(app, L"WaypointsFile"), working);
    EXPECT_EQ(app.GetWaypoints().GetFileName(), working);
}

// A localised desktop keeps its documents in another folder, named in user-dirs.dirs: the
// program finds it, makes its folders there, and the working file is written (for the
// person's eyes only). Where nothing can be written, the first change says so, once.
TEST_F(FileCommandsTest, TheDocumentsFolderIsFoundAsTheDesktopFindsIt)
{
    WriteAll(home_.path() / ".config" / "user-dirs.dirs",
             "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
             "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    {
        CMapApp& app = Start();
        const fs::path working = home_.path() / "Dokumente" / "Waypoints.wpt";
        EXPECT_EQ(ReadSetting(app, L"WaypointsFile"), W(working));
        EXPECT_TRUE(fs::is_directory(home_.path() / "Dokumente" / "Corvexa"));
        app.GetWaypoints().AddPoint(DegreesToUnits(9.2), DegreesToUnits(48.1), -777, L"Kept", 0);
        struct stat st {};
        ASSERT_EQ(::stat(working.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(boxes_.empty());
        Stop();
    }
    // The working file's folder cannot be made: a file stands in its way.
    platform::RegShutdown();
    fs::remove_all(home_.path() / ".config");
    fs::create_directories(home_.path() / ".config");
    WriteAll(home_.path() / "Documents", "not a folder");
    CMapApp& app = Start();
    for (int i = 0; i < 3; ++i)
        app.GetWaypoints().AddPoint(DegreesToUnits(9.2 + i), DegreesToUnits(48.1), -777, L"Lost?", 0);
    // Told at the start, and the changes that stay in memory once.
    const std::wstring path = W(home_.path() / "Documents" / "Waypoints.wpt");
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].caption, L"WPT read error");
    EXPECT_EQ(boxes_[0].text, L"Error while reading waypoints: " + path + L": the folder of the file does not exist");
    EXPECT_EQ(boxes_[1].caption, L"Waypoints not saved");
    EXPECT_EQ(boxes_[1].text.rfind(path + L": the folder of the file does not exist\n", 0), 0u) << boxes_[1].text;
}

// Points kept in memory for a working file that was refused are in no file: choosing another
// waypoints file asks first, and a No keeps them.
TEST_F(FileCommandsTest, SelectingAnotherFileAsksBeforeUnsavedWaypointsGo)
{
    const fs::path card = dir_ / "card";
    WriteSetting(L"WaypointsFile", W(card / "Waypoints.wpt"));
    CMapApp& app = Start();
    app.GetWaypoints().AddPoint(DegreesToUnits(9.2), DegreesToUnits(48.1), -777, L"Only here", 0);
    auto count = [&] {
        CGlobalLock lock;
        return app.GetWaypoints().GetPointCount();
    };
    ASSERT_EQ(count(), 1);
    const fs::path other = dir_ / "trip.wpt";
    WriteAll(other, Wpt({"1,Summit,47.5,10.5,,0,1,3,0,65535,,0,0,7,-777", "2,Hut,47.6,10.6,,0,1,3,0,65535,,0,0,7,-777"}));

    boxes_.clear();
    platform::SetMessageBoxHandler([this](const std::wstring& text, const std::wstring& caption, unsigned type) {
        boxes_.push_back({text, caption, type});
        return platform::IDNO;
    });
    AnswerWith(W(other));
    app.SelectWaypointsFile();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, L"Waypoints not saved");
    EXPECT_EQ(boxes_[0].type & 0xF, platform::MB_YESNO);
    EXPECT_NE(boxes_[0].text.find(W(card / "Waypoints.wpt")), std::wstring::npos) << boxes_[0].text;
    EXPECT_EQ(count(), 1) << "No keeps the points";
    EXPECT_EQ(app.GetWaypoints().GetFileName(), W(card / "Waypoints.wpt"));

    // Yes takes the other file; a file of the program's with nothing unsaved asks nothing.
    boxes_.clear();
    platform::SetMessageBoxHandler([this](const std::wstring& text, const std::wstring& caption, unsigned type) {
        boxes_.push_back({text, caption, type});
        return (type & 0xF) == platform::MB_YESNO ? platform::IDYES : platform::IDOK;
    });
    AnswerWith(W(other));
    app.SelectWaypointsFile();
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(ReadSetting(app, L"WaypointsFile"), W(other));
    AnswerWith(W(other));
    app.SelectWaypointsFile();
    EXPECT_EQ(boxes_.size(), 1u);
}
