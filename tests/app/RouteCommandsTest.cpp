// The route commands of the application inside its main window: editing on and off, a track
// file imported as the route, the route exported under a chosen name, and the route's and the
// competition's part in fixes, painting and navigation.
#include "app/MapApp.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "platform/Paths.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/menu/MenuBar.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"
#include "tracks/TrackSettings.h"
#include "ui/FileDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using app_test::PumpUntil;

namespace {

// Base point in degrees; the view in SetUp and the places made by At are laid out around it.
const double kLat = 48.1;
const double kLon = 9.2;

GeoPoint At(double northMetres, double eastMetres = 0)
{
    return GeoPoint(kLon + eastMetres / 74300.0, kLat + northMetres / 111320.0);
}

std::vector<GeoPoint> Points(const CTrack& track)
{
    std::vector<GeoPoint> points;
    for (int i = 0; i < track.GetPointCount(); ++i)
        points.push_back(track.GetPoint(i));
    return points;
}

// The size check comes first because the loop indexes both vectors by the same number. A failed
// ASSERT leaves only this helper; the calling test goes on.
void ExpectSamePlaces(const std::vector<GeoPoint>& read, const std::vector<GeoPoint>& written)
{
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        // One coordinate unit of slack allows for rounding when a place is written to a file and
        // read back.
        EXPECT_NEAR(read[i].lon, written[i].lon, 1) << i;
        EXPECT_NEAR(read[i].lat, written[i].lat, 1) << i;
    }
}

// A file that cannot be opened gives an empty string, so a missing export shows up as a failed
// content check.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// "Route-YYYY-MM-DD-hh-mm" and the extension.
bool IsRouteName(const std::wstring& name, const std::wstring& extension)
{
    // A 'd' in the pattern stands for one digit and other characters stand for themselves, so the
    // extension passed in must not contain a 'd'.
    const std::wstring pattern = L"Route-dddd-dd-dd-dd-dd" + extension;
    if (name.size() != pattern.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (pattern[i] == L'd' ? !(name[i] >= L'0' && name[i] <= L'9') : name[i] != pattern[i])
            return false;
    return true;
}

class RouteCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The members app_ and window_ are already constructed here, but the window is created
        // only after the GUI application exists and the view is stored. If creation fails, the
        // test body is skipped.
        platform::gdi::EnsureGuiApplication();
        app_test::WriteView(kLat, kLon, 1200);
        ASSERT_TRUE(window_.Create());
        app_.GetGPSPort().Stop(); // the test plays the receiver
    }
    void TearDown() override
    {
        app_test::CloseApp(app_);
    }

    void Paint()
    {
        ASSERT_TRUE(app_test::Repaint(app_));
    }

    // The next file chooser gets this path typed and confirmed (empty: it is cancelled);
    // `suggested` receives the name it offered.
    void ChooseFile(const std::wstring& path, std::wstring* suggested = nullptr)
    {
        // The driver runs later, when the chooser opens, so the path is captured by value. Only
        // the pointer to `suggested` is kept: the caller's string must live until the command has
        // returned.
        platform::SetDialogDriver([path, suggested](HWND w) {
            auto* dialog = dynamic_cast<CFileDlg*>(g_DialogWindows.at(w));
            ASSERT_NE(dialog, nullptr);
            // Read before the text is replaced and before the cancel branch, so a cancelled
            // chooser reports its suggestion too.
            if (suggested)
                *suggested = dialog->GetNameField().GetText();
            if (path.empty())
                return; // closing the chooser cancels it
            dialog->GetNameField().SetText(path);
            platform::MenuBarPressButton(dialog->GetMenuBar(), CMADialog::kSoftKeyLeft);
        });
    }

    void MakeRoute(const std::vector<GeoPoint>& points)
    {
        // The route is changed under the global lock, which is released on return, before the test
        // runs a command or paints.
        CGlobalLock lock;
        for (const GeoPoint& p : points)
            app_.GetTrackList().GetRouteEditor().AppendPoint(p);
    }

    // The order matters: the temporary home is in place before the application is constructed and
    // outlives it, and window_ refers to app_, so it is declared after it and destroyed before it.
    TempHome home_;
    TempDir dir_;
    CMapApp app_;
    platform::window::CMainWindow window_{L"Tolmo", app_};
};

} // namespace

TEST_F(RouteCommandsTest, EditRouteStartsTheNearestSegmentModeAndStopsIt)
{
    EXPECT_FALSE(app_.IsEditingRoute());
    MakeRoute({At(0), At(100), At(200)});
    app_.StartEditingRoute();
    EXPECT_TRUE(app_.IsEditingRoute());
    EXPECT_EQ(app_.GetTrackList().GetRouteEditor().GetMode(), CRouteEditor::modeNearestSegment);

    // While editing, each paint gives the editor the map point under the screen cursor.
    Paint();
    EXPECT_EQ(app_.GetTrackList().GetRouteEditor().GetCursor(), app_.GetPainter().GetCursorGeo());

    // Leaves the editor in another mode with a place between the second and third points, so that
    // the checks below show stopping clears both cursors to -1 and keeps all three points.
    app_.GetTrackList().GetRouteEditor().SetMode(CRouteEditor::modeForwards, At(150));
    app_.StopEditingRoute();
    EXPECT_FALSE(app_.IsEditingRoute());
    EXPECT_EQ(app_.GetTrackList().GetRoute().GetStartCursor(), -1);
    EXPECT_EQ(app_.GetTrackList().GetRoute().GetEndCursor(), -1);
    EXPECT_EQ(app_.GetTrackList().GetRoute().GetPointCount(), 3);
}

TEST_F(RouteCommandsTest, ImportMakesATrackFileTheRouteAndCentresOnItsEnd)
{
    const std::vector<GeoPoint> walk{At(0), At(300), At(600, 200)};
    const std::wstring path = platform::FromUtf8((dir_ / "walk.plt").string());
    {
        // A separate list writes the file, so the application's own route stays empty until the
        // import.
        CTrackList scratch;
        for (const GeoPoint& p : walk)
            scratch.GetRoute().AddPoint(p, 0.0, 1.0);
        scratch.SaveRoute(path, false, false);
    }
    ChooseFile(L"");
    app_.ImportRouteFromTrack();
    EXPECT_EQ(app_.GetTrackList().GetRoute().GetPointCount(), 0); // cancelled

    // Editing is switched on first to show that a successful import ends it.
    app_.StartEditingRoute();
    ChooseFile(path);
    app_.ImportRouteFromTrack();
    CTrackList& list = app_.GetTrackList();
    EXPECT_FALSE(app_.IsEditingRoute());
    ExpectSamePlaces(Points(list.GetRoute()), walk);
    EXPECT_EQ(list.GetTrackCount(), 0); // the loaded entry went again
    EXPECT_FALSE(list.GetRouteEditor().IsModified());
    Paint();
    // Compared with the route's own last point, not with walk.back(), because the file may have
    // rounded the coordinates.
    EXPECT_EQ(app_.GetPainter().GetCenter(), list.GetRoute().GetLastPosition());

    // A file that holds no track leaves the route alone.
    std::ofstream(dir_ / "empty.plt") << "not a track\n";
    ChooseFile(platform::FromUtf8((dir_ / "empty.plt").string()));
    app_.ImportRouteFromTrack();
    EXPECT_EQ(list.GetRoute().GetPointCount(), 3);
}

TEST_F(RouteCommandsTest, ExportSavesUnderTheChosenNameWithTheFormatsExtension)
{
    MakeRoute({At(0), At(100), At(200)});
    // Format 0 gives .plt and format 1 .gpx, as the checks below show.
    GetTrackSettings().TrackFormat.Set(0);
    const auto file = [&](const char* name) { return platform::FromUtf8((dir_ / name).string()); };
    // An extension of another format counts as part of the name: with .plt chosen, walk.gpx
    // becomes walk.gpx.plt.
    struct Case {
        std::wstring typed;
        std::wstring saved;
    } cases[] = {
        {file("walk"), file("walk.plt")},
        {file("WALK.PLT"), file("WALK.PLT")}, // the extension in capitals is kept
        {file("walk.gpx"), file("walk.gpx.plt")},
    };
    for (const Case& c : cases) {
        std::wstring suggested;
        ChooseFile(c.typed, &suggested);
        app_.StartEditingRoute();
        {
            CGlobalLock lock;
            // Set by hand so that the check after the export can see the flag being cleared.
            app_.GetTrackList().GetRouteEditor().SetModified(true);
        }
        EXPECT_EQ(app_.ExportRouteAsTrack(), 1);
        EXPECT_TRUE(IsRouteName(suggested, L".plt")) << platform::ToUtf8(suggested);
        EXPECT_FALSE(app_.IsEditingRoute());
        CTrackList& list = app_.GetTrackList();
        ASSERT_GE(list.GetTrackCount(), 1);
        // The exported tracks pile up in the list over the cases, so the newest is the last one.
        EXPECT_EQ(list.GetTrack(list.GetTrackCount() - 1).GetName(), c.saved); // listed as a loaded track
        EXPECT_FALSE(list.GetRouteEditor().IsModified());
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(ReadText(platform::ToUtf8(c.saved)).rfind("OziExplorer Track Point File", 0), 0u);
    }

    // GPX as the track format: the suggested name and the appended extension follow it.
    GetTrackSettings().TrackFormat.Set(1);
    std::wstring suggested;
    ChooseFile(file("hike"), &suggested);
    EXPECT_EQ(app_.ExportRouteAsTrack(), 1);
    EXPECT_TRUE(IsRouteName(suggested, L".gpx")) << platform::ToUtf8(suggested);
    EXPECT_NE(ReadText(dir_ / "hike.gpx").find("<trkpt"), std::string::npos);
    // The settings are not part of the fixture, so the format is put back here.
    GetTrackSettings().TrackFormat.Set(0);

    ChooseFile(L"");
    EXPECT_EQ(app_.ExportRouteAsTrack(), 0);
}

TEST_F(RouteCommandsTest, ExportAsksBeforeItReplacesAFileUnderTheAppendedExtension)
{
    MakeRoute({At(0), At(100), At(200)});
    GetTrackSettings().TrackFormat.Set(0);
    const auto old = dir_ / "old.plt";
    std::ofstream(old) << "someone's track\n";
    // The typed name has no extension and no such file exists; the clash appears only once .plt is
    // appended.
    const std::wstring typed = platform::FromUtf8((dir_ / "old").string());

    std::vector<std::wstring> asked;
    platform::SetMessageBoxHandler([&](const std::wstring& text, const std::wstring&, unsigned) {
        asked.push_back(text);
        return platform::IDNO;
    });
    ChooseFile(typed);
    // Answering No counts as a cancelled export: the result is 0, the old file keeps its text and
    // no track is listed.
    EXPECT_EQ(app_.ExportRouteAsTrack(), 0);
    EXPECT_EQ(asked, std::vector<std::wstring>{L"File exists. Overwrite?"});
    EXPECT_EQ(ReadText(old), "someone's track\n");
    EXPECT_EQ(app_.GetTrackList().GetTrackCount(), 0);

    platform::SetMessageBoxHandler([](const std::wstring&, const std::wstring&, unsigned) { return platform::IDYES; });
    ChooseFile(typed);
    EXPECT_EQ(app_.ExportRouteAsTrack(), 1);
    EXPECT_EQ(ReadText(old).rfind("OziExplorer", 0), 0u);
}

TEST_F(RouteCommandsTest, FixesTimeTheCompetitionAndPaintingShowsItsMarks)
{
    CTrackCompetition& competition = app_.GetCompetition();
    // Timing begins with a fix near the start place: 500 m away does not count, 10 m does, and
    // moving off again does not stop it.
    competition.Start(At(0));
    app_.Fix(At(500), 0.0, 1.0);
    EXPECT_FALSE(competition.IsTiming());
    app_.Fix(At(10), 0.0, 1.0);
    EXPECT_TRUE(competition.IsTiming());
    app_.Fix(At(500), 0.0, 1.0);
    EXPECT_TRUE(competition.IsTiming());
    // A paint with the competition timing refreshes the loaded tracks' passes.
    const int index = [&] {
        // The lock lives only inside the lambda, so it is released before the paint.
        CGlobalLock lock;
        CTrackList& list = app_.GetTrackList();
        const int i = list.AddTrack(L"earlier");
        // Ten points 40 m and one second apart (times are in days) run from -100 m to 260 m. They
        // cross the start once, between -20 m and 20 m, hence the single pass expected below.
        for (int s = 0; s < 10; ++s)
            list.GetTrack(i).AddPoint(At(-100 + 40.0 * s), 46174.5 + s / 86400.0, 1.0);
        return i;
    }();
    Paint();
    CGlobalLock lock;
    EXPECT_EQ(app_.GetTrackList().GetTrack(index).GetCompetitionPassTimes().size(), 1u);
}

TEST_F(RouteCommandsTest, AlongTheRouteTheNextPointBecomesTheTarget)
{
    MakeRoute({At(0), At(1000), At(2000)});
    // Halfway along the second segment and 30 m to its side: the next point is index 2, about 501
    // m away.
    const GeoPoint fix = At(1500, 30);
    app_.Fix(fix, 0.0, 1.0);
    app_.SetNavigation(CMapApp::navRoute, GeoPoint{0, 0});
    // The first update picks the next route point as the target; the distance monitor is checked
    // against it after a second update.
    app_.UpdateMonitors();
    ASSERT_TRUE(app_.GetRouteDistanceMonitor().HasValue());
    EXPECT_NEAR(app_.GetRouteDistanceMonitor().GetValue(), GetGreatCircleDistance(fix, At(2000)), 0.5);
    const CTrack& route = app_.GetTrackList().GetRoute();
    EXPECT_EQ(route.GetStartCursor(), 2); // the part passed is painted as such
    EXPECT_EQ(route.GetEndCursor(), -1);
    // The target is now the next route point.
    app_.UpdateMonitors();
    EXPECT_NEAR(app_.GetDistanceMonitor().GetValue(), GetGreatCircleDistance(At(2000), fix), 0.5);

    app_.SetNavigation(CMapApp::navPoint, At(0));
    app_.UpdateMonitors();
    EXPECT_FALSE(app_.GetRouteDistanceMonitor().HasValue());
    EXPECT_EQ(route.GetStartCursor(), 0);
    EXPECT_EQ(route.GetEndCursor(), 0);

    // The fix is dropped before route navigation resumes, so no position is left to split the
    // route into passed and coming parts.
    app_.NoFix();
    app_.SetNavigation(CMapApp::navRoute, At(0));
    app_.UpdateMonitors();
    EXPECT_EQ(route.GetStartCursor(), -1); // no fix: the whole route lies ahead
}
