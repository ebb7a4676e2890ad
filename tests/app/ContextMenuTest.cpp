// The pop-up menus of a tap and hold on the map, inside the running application over the town
// map that mkgmap compiled: what the map context menu offers for what lies at the tap (map
// objects, waypoints, tracks, the state of navigation, following and the competition), what
// each of its items does, and the route-edit menu that takes its place while the route is
// edited. The pop-ups are answered in code, by the texts a person would pick.
#include "app/MapApp.h"

#include "foundation/Formatting.h"
#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "platform/Paths.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/menu/Menu.h"
#include "platform/menu/MenuBar.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"
#include "ui/FileDlg.h"
#include "ui/MADialog.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using app_test::PumpUntil;
using platform::gdi::Point;

namespace {

namespace fs = std::filesystem;

// Places of the town map (its OSM source is tests/data/img/town.osm).
const GeoPoint kCafe(9.5060, 47.1012);        // "Café Rosa", a restaurant on Main Street
const GeoPoint kRoseGarden(9.5035, 47.09775); // inside the park "Rose Garden", away from roads
// The constructor takes longitude first, in degrees, while the lon and lat members hold other
// units; that is why the tests pass them through UnitsToDegrees before calculating with them.
const GeoPoint kCentre(9.5050, 47.0995);

// One item of a pop-up menu as the person sees it.
struct Entry {
    // An id of 0 is what a greyed label carries, and it is also the answer that chooses nothing.
    unsigned id = 0;
    std::wstring text;
    bool grayed = false;
    bool checked = false;
    bool popup = false;
    // Filled for popups; for a plain item it stays empty, so a path that tries to go on below a
    // command finds nothing.
    std::vector<Entry> children;
};

// Copies the whole tree while the popup is open, so the tests can look at it after the menu itself
// has gone.
std::vector<Entry> Snapshot(platform::HMENU menu)
{
    std::vector<Entry> items;
    for (int i = 0; i < platform::GetMenuItemCount(menu); ++i) {
        platform::MenuItemInfo info;
        platform::GetMenuItem(menu, i, &info);
        // The values are matched by position, so their order has to follow the members of Entry.
        Entry e{info.id, info.text, info.grayed, info.checked, info.kind == platform::MenuItemInfo::Popup, {}};
        if (e.popup)
            e.children = Snapshot(info.popup);
        items.push_back(std::move(e));
    }
    return items;
}

// The item at a path of texts (submenus, then the item), or null.
const Entry* Find(const std::vector<Entry>& menu, const std::vector<std::wstring>& path)
{
    // The result points into the menu passed in, so the caller has to keep that vector alive and
    // unchanged while using it. An empty path does not enter the loop and gives null.
    const std::vector<Entry>* level = &menu;
    const Entry* found = nullptr;
    for (const std::wstring& text : path) {
        if (!level)
            return nullptr;
        found = nullptr;
        for (const Entry& e : *level)
            if (e.text == text) {
                // The first entry with the text wins where two on one level read alike.
                found = &e;
                break;
            }
        if (!found)
            return nullptr;
        level = &found->children;
    }
    return found;
}

// The texts of one level, a "~" before a greyed one and a ">" before a submenu.
std::vector<std::wstring> Texts(const std::vector<Entry>& level)
{
    // Both marks can stand together, the "~" first. "~Undo" is a greyed item, ">Insert mode" a
    // submenu that can be opened.
    std::vector<std::wstring> out;
    for (const Entry& e : level)
        out.push_back((e.grayed ? L"~" : L"") + std::wstring(e.popup ? L">" : L"") + e.text);
    return out;
}

using Texts_t = std::vector<std::wstring>;

// Answers the pop-ups in turn: each gets the next path of texts (an empty one dismisses),
// and every menu seen is kept.
class MenuScript {
public:
    // Takes the place of the popup chooser for the life of the object. The lambda holds a pointer
    // to it, so the object must not move. The menus are answered while the call that opens them is
    // still running, so paths has to be filled beforehand.
    MenuScript()
    {
        old_ = platform::SetPopupMenuChooser([this](platform::HMENU menu, Point) -> unsigned {
            // Kept before the answer is worked out, so a dismissed menu or one whose path is
            // missing is recorded too.
            seen.push_back(Snapshot(menu));
            if (paths.empty())
                return 0;
            // A copy, because pop_front destroys the element that front refers to.
            const std::vector<std::wstring> path = paths.front();
            paths.pop_front();
            if (path.empty())
                return 0;
            const Entry* e = Find(seen.back(), path);
            if (!e) {
                // Records the failure without leaving the test; the menu is then closed as if
                // dismissed, so the running application can return from it.
                ADD_FAILURE() << "no item " << platform::ToUtf8(path.back());
                return 0;
            }
            // e points into the copy just added to seen, so it is read before the next popup can
            // make the vector grow.
            return e->id;
        });
    }
    ~MenuScript() { platform::SetPopupMenuChooser(old_); }

    std::deque<std::vector<std::wstring>> paths;
    std::vector<std::vector<Entry>> seen;

private:
    platform::PopupMenuChooser old_;
};

// Answers every message box and remembers what it showed.
struct Boxes {
    struct Box {
        std::wstring text, caption;
        unsigned type;
    };
    std::vector<Box> shown;
    // Read when a box appears and not when the handler is installed, so a test may change it
    // between two taps.
    int answer = platform::IDYES;
};

class ContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The steps build on each other: the box handler is in place before the window is created,
        // the map is loaded before the view is shown, and the first paint comes last. A failed
        // ASSERT here makes the test framework skip the test body.
        platform::gdi::EnsureGuiApplication();
        // This takes the latitude first, the other way round from GeoPoint.
        app_test::WriteView(UnitsToDegrees(kCentre.lat), UnitsToDegrees(kCentre.lon), 1000);
        platform::SetMessageBoxHandler([this](const std::wstring& text, const std::wstring& caption, unsigned type) {
            boxes_.shown.push_back({text, caption, type});
            return boxes_.answer;
        });
        ASSERT_TRUE(window_.Create());
        app_.GetGPSPort().Stop(); // the test plays the receiver
        // Fixes must not move the view under the taps.
        GetOptions().Set(optFollowCursor, false);
        GetOptions().Set(optShowGarminMaps, true);
        GetOptions().Set(optDebugMode, false);
        GetOptions().Set(optFullScreen, false);
        // The build of the town whose labels keep their accents.
        const fs::path img = fs::path(TOLMO_TEST_DATA) / "img" / "town-cp1252.img";
        ASSERT_TRUE(app_.GetAtlas().AddMap(platform::FromUtf8(img.string()), app_.GetPainter()));
        // The false marks this as no manual move, unlike the calls with true further down, which
        // hold the view against following.
        app_.GetPainter().SetCenter(kCentre, false);
        window_.Show();
        Paint();
    }
    void TearDown() override
    {
        app_test::CloseApp(app_);
    }

    // A new centre or scale takes effect with the next paint, so the tests call this after moving
    // the view and before converting positions again. A failure leaves just this helper, not the
    // test.
    void Paint()
    {
        ASSERT_TRUE(app_test::Repaint(app_));
    }

    // Holds for the view of the moment. After a pan, a zoom or a change to full screen a point
    // computed earlier no longer lies at the same place.
    Point At(const GeoPoint& p) { return app_.GetPainter().GeoToScreen(p); }

    // A tap and hold at the point with the pop-ups answered by the paths; the menus seen.
    std::vector<std::vector<Entry>> Tap(Point point, std::deque<std::vector<std::wstring>> paths = {})
    {
        // OnTapAndHold returns after the popups have been answered, so the script can live in this
        // function, and seen is complete when it is copied out. It is empty if no menu opened.
        MenuScript script;
        script.paths = std::move(paths);
        app_.OnTapAndHold(point);
        return script.seen;
    }
    std::vector<Entry> Menu(Point point)
    {
        // Without paths the menu is dismissed, so looking at it does not run a command.
        auto seen = Tap(point);
        return seen.empty() ? std::vector<Entry>{} : seen.front();
    }
    // A copy of the item at the path in the menu at the point; none when it is missing.
    std::optional<Entry> ItemAt(Point point, const std::vector<std::wstring>& path)
    {
        // Find returns a pointer into this local vector, so the entry is copied, children
        // included, before the vector goes.
        const std::vector<Entry> menu = Menu(point);
        const Entry* e = Find(menu, path);
        return e ? std::optional<Entry>(*e) : std::nullopt;
    }
    void Choose(Point point, std::vector<std::wstring> path)
    {
        // Demands exactly one popup. A choice that opens a second menu therefore needs Tap with
        // two paths.
        auto seen = Tap(point, {std::move(path)});
        ASSERT_EQ(seen.size(), 1u);
    }

    // Every dialog that opens ends at once with the result; their captions are kept.
    void EndDialogsWith(intptr_t result)
    {
        // Stays in force until it is replaced, so a test that wants another result calls this
        // again. In these tests 0 stands for cancelling and 1 for confirming. The captions pile up
        // in dialogs_ over several calls, and the caption is read before the dialog ends.
        platform::SetDialogDriver([this, result](HWND w) {
            dialogs_.push_back(platform::GetWindowText(w));
            platform::EndDialog(w, result);
        });
    }

    int AddWaypoint(const GeoPoint& p, const std::wstring& name, int altitude = 512)
    {
        return app_.GetWaypoints().AddPoint(p.lon, p.lat, altitude, name, 0);
    }

    // A .plt track of three points 100 m apart going east from the point, loaded.
    int LoadTrack(const GeoPoint& from, const std::string& name)
    {
        const fs::path path = dir_.path() / (name + ".plt");
        {
            CTrack track;
            track.StartFile(platform::FromUtf8(path.string()));
            // A degree of longitude is about 75800 m long at this latitude, so 100 m are about
            // 0.00132 degrees. The times are in days: adding i / 86400 puts the points one second
            // apart.
            for (int i = 0; i < 3; ++i)
                track.AddPoint(GeoPoint(UnitsToDegrees(from.lon) + i * 100.0 / 75800.0, UnitsToDegrees(from.lat)),
                               45000.0 + i / 86400.0, 1.0);
            track.EnableFileWriting(false);
        }
        // The writing track has gone out of scope by now; its file has to be finished before it is
        // read back.
        WaitForTrackFiles();
        return app_.GetTrackList().LoadTrackFile(platform::FromUtf8(path.string()));
    }

    // The order of these members matters: the temporary home exists before the application is
    // constructed, and on the way out the window goes before app_, which it refers to, and the
    // folders go last.
    TempHome home_;
    TempDir dir_;
    CMapApp app_;
    platform::window::CMainWindow window_{L"Tolmo", app_};
    Boxes boxes_;
    std::vector<std::wstring> dialogs_;
};

} // namespace

TEST_F(ContextMenuTest, ShowsWhatLiesAtTheTap)
{
    {
        const std::vector<Entry> menu = Menu(At(kCafe));
        // Compares the top level in full and in order. Other tests pick entries by position, 1 for
        // the waypoint and 4 for full screen, so an entry inserted here shifts them as well.
        EXPECT_EQ(Texts(menu), (Texts_t{L">Garmin map", L"~No waypoints near", L"Add point here", L">Navigate here",
                                        L"Full screen", L"~Restore follow cursor", L"Start track competition here",
                                        L">Nearest track: current"}));
        const Entry* garmin = Find(menu, {L"Garmin map"});
        ASSERT_TRUE(garmin);
        EXPECT_EQ(Texts(garmin->children), (Texts_t{L">POI: Café Rosa", L"Line: Main Street", L"~No area here"}));
        EXPECT_EQ(Texts(Find(menu, {L"Garmin map", L"POI: Café Rosa"})->children),
                  (Texts_t{L"Center", L"Navigate", L"Info"}));
        EXPECT_EQ(Texts(Find(menu, {L"Navigate here"})->children),
                  (Texts_t{L"Navigate to point", L"New route to here", L"Center route target", L"Edit current route",
                           L"Stop navigating"}));
        EXPECT_EQ(Texts(Find(menu, {L"Nearest track: current"})->children),
                  (Texts_t{L"Information", L"Set start cursor", L"Set end cursor", L"Reset cursors",
                           L"~Follow as route"}));
        // Greyed labels carry no command.
        EXPECT_EQ(Find(menu, {L"No waypoints near"})->id, 0u);
        EXPECT_EQ(Find(menu, {L"Nearest track: current", L"Follow as route"})->id, 0u);
    }
    {
        // Nothing but the park lies within reach at this place, so the first two entries turn into
        // greyed labels instead of disappearing.
        const std::optional<Entry> garmin = ItemAt(At(kRoseGarden), {L"Garmin map"});
        ASSERT_TRUE(garmin);
        EXPECT_EQ(Texts(garmin->children), (Texts_t{L"~No POI near", L"~No polyline near", L"Area: Rose Garden"}));
    }
}

TEST_F(ContextMenuTest, TheSearchReachesFartherAtALargerScale)
{
    // 30 m north of the café: beyond the 19 m of the scale 1000, within the 39 m of 2000.
    const GeoPoint north(UnitsToDegrees(kCafe.lon), UnitsToDegrees(kCafe.lat) + 30.0 / 111200.0);
    const std::optional<Entry> garmin = ItemAt(At(north), {L"Garmin map"});
    ASSERT_TRUE(garmin);
    EXPECT_EQ(garmin->children.front().text, L"No POI near");

    // Twice the scale gives about twice the reach, from 19 m to 39 m, so the same 30 m now lie
    // within it. The position on the screen changes with the zoom, which is why At is asked again.
    app_.GetPainter().ZoomOut();
    Paint();
    ASSERT_EQ(app_.GetPainter().GetScaleD(), 2000);
    const std::optional<Entry> wider = ItemAt(At(north), {L"Garmin map"});
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->children.front().text, L"POI: Café Rosa");
}

TEST_F(ContextMenuTest, WithGarminMapsOffTheFirstEntryIsAGreyedLabel)
{
    // Changed after the window was created: the popup is put together anew at each tap, so the
    // option counts for the next one.
    GetOptions().Set(optShowGarminMaps, false);
    const std::vector<Entry> menu = Menu(At(kCafe));
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(Texts(menu).front(), L"~Garmin maps disabled");
    EXPECT_EQ(Find(menu, {L"Garmin map"}), nullptr);
}

TEST_F(ContextMenuTest, MapObjectInformation)
{
    // The three boxes are shown in this order, and the checks below index them by it. A line or an
    // area shows its information directly, while a point object has a submenu with its own item
    // for it.
    Choose(At(kCafe), {L"Garmin map", L"POI: Café Rosa", L"Info"});
    Choose(At(kCafe), {L"Garmin map", L"Line: Main Street"});
    Choose(At(kRoseGarden), {L"Garmin map", L"Area: Rose Garden"});
    ASSERT_EQ(boxes_.shown.size(), 3u);
    for (const Boxes::Box& box : boxes_.shown)
        EXPECT_EQ(box.type, platform::MB_ICONINFORMATION | platform::MB_OK);

    EXPECT_EQ(boxes_.shown[0].caption, L"Point info");
    // The café as the map stores it: within a few metres of its OSM position.
    const std::wstring& text = boxes_.shown[0].text;
    // Cuts the text before the coordinates, which differ slightly from the source. If the latitude
    // line were missing, find would give npos, substr the whole text, and the comparison would
    // still decide on the full contents.
    EXPECT_EQ(text.substr(0, text.find(L"\nLatitude: ")), L"Name: Café Rosa\nType: Dining(Other)\nCode: 2a00");
    EXPECT_NE(text.find(L"\nLatitude: N47"), std::wstring::npos) << platform::ToUtf8(text);
    EXPECT_NE(text.find(L"\nLongitude: E9"), std::wstring::npos) << platform::ToUtf8(text);

    EXPECT_EQ(boxes_.shown[1].caption, L"Line info");
    // 24 is the length of the expected start: 6 for "Name: ", 11 for the street, 1 for the line
    // break and 6 for "Type: ". "Rose Garden" has 11 letters too, so the same number serves below.
    EXPECT_EQ(boxes_.shown[1].text.substr(0, 24), L"Name: Main Street\nType: ");
    EXPECT_EQ(boxes_.shown[2].caption, L"Area info");
    EXPECT_EQ(boxes_.shown[2].text.substr(0, 24), L"Name: Rose Garden\nType: ");
}

TEST_F(ContextMenuTest, PointObjectCentreAndNavigation)
{
    Choose(At(kCafe), {L"Garmin map", L"POI: Café Rosa", L"Center"});
    Paint();
    // The centre is now the position stored in the map, which may lie up to 5 m from the constant.
    // The later check can compare with it exactly, because navigating uses the same stored
    // position.
    const GeoPoint cafe = app_.GetPainter().GetCenter();
    EXPECT_LT(GetFlatDistance(cafe, kCafe), 5);
    Paint();

    Choose(At(kCafe), {L"Garmin map", L"POI: Café Rosa", L"Navigate"});
    EXPECT_EQ(app_.GetNavigateMode(), CMapApp::navPoint);
    EXPECT_EQ(app_.GetNavigatePoint(), cafe);
    // A chosen target is also put at the front of the recent points, under the name of the map
    // object.
    ASSERT_FALSE(app_.GetRecentPoints().GetEntries().empty());
    EXPECT_EQ(app_.GetRecentPoints().GetEntries().front().name, L"Café Rosa");
}

TEST_F(ContextMenuTest, NavigateHere)
{
    const Point tap = At(kRoseGarden);
    // The tap is a whole pixel, so converting it back need not give kRoseGarden again. The
    // application sees this point, and so the test compares with it.
    const GeoPoint p = app_.GetPainter().ScreenToGeo(tap);
    Choose(tap, {L"Navigate here", L"Navigate to point"});
    EXPECT_EQ(app_.GetNavigateMode(), CMapApp::navPoint);
    EXPECT_EQ(app_.GetNavigatePoint(), p);
    EXPECT_EQ(app_.GetRecentPoints().GetEntries().front().name, L"Screen");

    // The view has not moved since the first choice, so the same tap can be used again.
    Choose(tap, {L"Navigate here", L"Stop navigating"});
    EXPECT_EQ(app_.GetNavigateMode(), CMapApp::navNone);

    Choose(tap, {L"Navigate here", L"Edit current route"});
    EXPECT_TRUE(app_.IsEditingRoute());
    app_.StopEditingRoute();
}

TEST_F(ContextMenuTest, NewRouteToHereStartsAtTheLastFix)
{
    const Point tap = At(kRoseGarden);
    const GeoPoint p = app_.GetPainter().ScreenToGeo(tap);
    // Without a fix the route is the tapped point alone.
    Choose(tap, {L"Navigate here", L"New route to here"});
    {
        // Held just while the route is read. The block ends before the next tap, which runs
        // application code.
        CGlobalLock lock;
        const CTrack& route = app_.GetTrackList().GetRoute();
        ASSERT_EQ(route.GetPointCount(), 1);
        EXPECT_EQ(route.GetPoint(0), p);
    }
    EXPECT_TRUE(app_.IsEditingRoute());
    EXPECT_EQ(app_.GetNavigateMode(), CMapApp::navRoute);

    // Refusing to drop the unsaved route keeps it as it is.
    app_.StopEditingRoute();
    {
        CGlobalLock lock;
        // Marked as changed so that starting a new route has to ask first. Editing was stopped
        // before, because during editing a tap would open the route-edit menu and not this one.
        app_.GetTrackList().GetRouteEditor().SetModified(true);
    }
    boxes_.answer = platform::IDCANCEL;
    Choose(At(kCafe), {L"Navigate here", L"New route to here"});
    EXPECT_FALSE(app_.IsEditingRoute());
    {
        CGlobalLock lock;
        // The refusal keeps the single point of the first route, and editing does not start
        // either.
        EXPECT_EQ(app_.GetTrackList().GetRoute().GetPointCount(), 1);
    }

    // With a fix it runs from there.
    boxes_.answer = platform::IDYES;
    // Gives the application a last position, so the next new route has two points: the fix first
    // and the tapped point as the target.
    app_.Fix(kCafe, 0.0, 1.0);
    Choose(tap, {L"Navigate here", L"New route to here"});
    {
        CGlobalLock lock;
        const CTrack& route = app_.GetTrackList().GetRoute();
        ASSERT_EQ(route.GetPointCount(), 2);
        EXPECT_EQ(route.GetPoint(0), kCafe);
        EXPECT_EQ(route.GetPoint(1), p);
    }

    app_.StopEditingRoute();
    // Moves the view away first, so that centring on the target, the last point of the route, has
    // something to change.
    app_.GetPainter().SetCenter(kCentre, true);
    Choose(tap, {L"Navigate here", L"Center route target"});
    Paint();
    EXPECT_EQ(app_.GetPainter().GetCenter(), p);
}

TEST_F(ContextMenuTest, AddPointHereKeepsOnlyAConfirmedPoint)
{
    const Point tap = At(kRoseGarden);
    // The dialog ends with 0, so it is opened once and the point is thrown away; with 1 below the
    // point stays.
    EndDialogsWith(0);
    Choose(tap, {L"Add point here"});
    EXPECT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(app_.GetWaypoints().GetPointCount(), 0);

    EndDialogsWith(1);
    Choose(tap, {L"Add point here"});
    ASSERT_EQ(app_.GetWaypoints().GetPointCount(), 1);
    const CWaypoints::CPoint& added = app_.GetWaypoints().GetPoints().front();
    // The dialog was confirmed without typing, so the suggested name remains, which is built from
    // the time. No altitude is known for a tapped point, hence -777.
    EXPECT_TRUE(CWaypoints::IsTimestampName(added.GetName())) << platform::ToUtf8(added.GetName());
    EXPECT_EQ(added.m_iAltitude, -777);
    EXPECT_EQ(added.m_iRadius, 0);
    EXPECT_LT(GetFlatDistance(added.m_Position, app_.GetPainter().ScreenToGeo(tap)), 1);
}

TEST_F(ContextMenuTest, TheNearestWaypointAndWhatItsItemsDo)
{
    // 5 m east of the tap, near enough to be found, but far enough that centring and moving the
    // waypoint have a visible effect.
    const GeoPoint hut(UnitsToDegrees(kRoseGarden.lon) + 5.0 / 75800.0, UnitsToDegrees(kRoseGarden.lat));
    const int id = AddWaypoint(hut, L"Hut");
    const Point tap = At(kRoseGarden);

    const std::vector<Entry> menu = Menu(tap);
    ASSERT_TRUE(Find(menu, {L"Hut"}));
    EXPECT_EQ(Texts(menu)[1], L">Hut");
    EXPECT_EQ(Texts(Find(menu, {L"Hut"})->children), (Texts_t{L"Properties", L"Center", L"Delete", L"Navigate",
                                                              L"Info", L"Move here", L"Export"}));

    Choose(tap, {L"Hut", L"Info"});
    ASSERT_EQ(boxes_.shown.size(), 1u);
    std::wstring lon, lat;
    // A reference to the stored record, not a copy: it is last used before "Move here" changes the
    // position and well before the point is deleted.
    const CWaypoints::CPoint& record = app_.GetWaypoints().GetPoint(id);
    FormatCoordinates(record.m_dLon, record.m_dLat, lon, lat);
    EXPECT_EQ(boxes_.shown[0].caption, L"Waypoint info");
    // The coordinates are put together with the program's own formatter, so the test checks the
    // layout of the box and not the number format. The whole altitude 512 appears with one
    // decimal.
    EXPECT_EQ(boxes_.shown[0].text,
              L"Name: Hut\nLatitude: " + lat + L"\nLongitude: " + lon + L"\nAltitude: 512.0");
    EXPECT_EQ(boxes_.shown[0].type, platform::MB_ICONINFORMATION | platform::MB_OK);

    Choose(tap, {L"Hut", L"Center"});
    Paint();
    EXPECT_EQ(app_.GetPainter().GetCenter(), record.m_Position);
    Paint();
    const Point tap2 = At(kRoseGarden); // the view moved by a few metres
    const GeoPoint p2 = app_.GetPainter().ScreenToGeo(tap2);

    Choose(tap2, {L"Hut", L"Navigate"});
    EXPECT_EQ(app_.GetNavigateMode(), CMapApp::navPoint);
    EXPECT_EQ(app_.GetNavigatePoint(), record.m_Position);
    EXPECT_EQ(app_.GetRecentPoints().GetEntries().front().name, L"Hut");

    Choose(tap2, {L"Hut", L"Move here"});
    EXPECT_LT(GetFlatDistance(app_.GetWaypoints().GetPointPosition(id), p2), 1);

    EndDialogsWith(0);
    Choose(tap2, {L"Hut", L"Properties"});
    EXPECT_EQ(dialogs_.size(), 1u);

    // The information box from above is still in the list, so it is emptied before counting the
    // question of the deletion.
    boxes_.shown.clear();
    // Refusing leaves the waypoint in place; the second try answers yes and removes it, after
    // which the entry becomes the greyed label again.
    boxes_.answer = platform::IDNO;
    Choose(tap2, {L"Hut", L"Delete"});
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].caption, L"Delete waypoint");
    EXPECT_EQ(boxes_.shown[0].text, L"Are you sure");
    EXPECT_EQ(boxes_.shown[0].type, platform::MB_ICONWARNING | platform::MB_YESNO);
    EXPECT_EQ(app_.GetWaypoints().GetPointCount(), 1);
    boxes_.answer = platform::IDYES;
    Choose(tap2, {L"Hut", L"Delete"});
    EXPECT_EQ(app_.GetWaypoints().GetPointCount(), 0);
    EXPECT_EQ(Texts(Menu(tap2))[1], L"~No waypoints near");
}

TEST_F(ContextMenuTest, ExportOfTheNearestWaypoint)
{
    AddWaypoint(kRoseGarden, L"Hut");
    const fs::path target = dir_.path() / "one.wpt";
    int choosers = 0;
    // Works the file dialog as a person would: it finds the dialog object by its window, types the
    // path and presses the left soft key to accept. The lambda refers to locals of this test, and
    // Choose returns after the dialog has closed.
    platform::SetDialogDriver([&](HWND w) {
        ++choosers;
        auto* dialog = dynamic_cast<CFileDlg*>(g_DialogWindows.at(w));
        ASSERT_NE(dialog, nullptr);
        dialog->GetNameField().SetText(platform::FromUtf8(target.string()));
        platform::MenuBarPressButton(dialog->GetMenuBar(), CMADialog::kSoftKeyLeft);
    });
    Choose(At(kRoseGarden), {L"Hut", L"Export"});
    EXPECT_EQ(choosers, 1);
    std::ifstream in(target);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find("Hut"), std::string::npos);
}

TEST_F(ContextMenuTest, DisplayTogglesFollowingAndTheCompetition)
{
    const Point tap = At(kRoseGarden);
    Choose(tap, {L"Full screen"});
    EXPECT_TRUE(GetOptions().Get(optFullScreen));
    // Switching full screen changes the area of the map, so the place is painted and converted
    // again before the next tap, and tap is not used any more.
    Paint();
    EXPECT_EQ(Texts(Menu(At(kRoseGarden)))[4], L"Full screen off");
    Choose(At(kRoseGarden), {L"Full screen off"});
    EXPECT_FALSE(GetOptions().Get(optFullScreen));
    Paint();

    // "Restore follow cursor" needs following on, a manual move holding the view and a fix.
    struct Case {
        bool follow, hold, fix, enabled;
    };
    // The first row meets the three conditions, and each of the others drops one of them, so every
    // condition is shown to matter on its own.
    for (const Case& c : {Case{true, true, true, true}, Case{false, true, true, false}, Case{true, false, true, false},
                          Case{true, true, false, false}}) {
        // Clears what the former case left. Following is off while the fix arrives, so the fix
        // does not move the view.
        GetOptions().Set(optFollowCursor, false);
        app_.GetPainter().ClearFollowHold();
        if (c.fix)
            app_.Fix(kCafe, 0.0, 1.0);
        else
            app_.NoFix();
        // On during the manual move, so that the move counts as one that interrupts following;
        // just afterwards the option gets the value of the case.
        GetOptions().Set(optFollowCursor, true);
        if (c.hold)
            app_.GetPainter().SetCenter(kCentre, true); // a manual move
        GetOptions().Set(optFollowCursor, c.follow);
        Paint();
        const std::optional<Entry> item = ItemAt(At(kRoseGarden), {L"Restore follow cursor"});
        ASSERT_TRUE(item);
        EXPECT_EQ(!item->grayed, c.enabled) << c.follow << c.hold << c.fix;
        if (c.enabled) {
            Choose(At(kRoseGarden), {L"Restore follow cursor"});
            // Choosing the item ends the hold at once, so the next fix may move the view again.
            EXPECT_EQ(app_.GetPainter().GetFollowHold(), 0);
        }
    }
    GetOptions().Set(optFollowCursor, false);
    app_.GetPainter().SetCenter(kCentre, true);
    Paint();

    const Point tap2 = At(kRoseGarden);
    const GeoPoint p2 = app_.GetPainter().ScreenToGeo(tap2);
    Choose(tap2, {L"Start track competition here"});
    EXPECT_TRUE(app_.GetCompetition().IsActive());
    EXPECT_EQ(app_.GetCompetition().GetStartPoint(), p2);
    // While a competition runs, the same place in the menu offers to stop it, so the second choice
    // uses the other text.
    Choose(tap2, {L"Stop track competition"});
    EXPECT_FALSE(app_.GetCompetition().IsActive());
}

TEST_F(ContextMenuTest, DebugModeOffersACursorAtTheTap)
{
    const Point tap = At(kRoseGarden);
    const GeoPoint p = app_.GetPainter().ScreenToGeo(tap);
    EXPECT_FALSE(ItemAt(tap, {L"Debug: cursor here"}));
    GetOptions().Set(optDebugMode, true);
    const std::vector<Entry> menu = Menu(tap);
    // Comes directly before the nearest track, which moves from place 7 to 8; the entries before
    // it keep their places.
    EXPECT_EQ(Texts(menu)[7], L"Debug: cursor here");
    Choose(tap, {L"Debug: cursor here"});
    // The item acts like a fix at the tap: the position is taken over exactly and the HDOP monitor
    // gets a value of 100.
    EXPECT_TRUE(app_.IsFixShown());
    EXPECT_EQ(app_.GetLastFix(), p);
    EXPECT_TRUE(app_.GetHDOPMonitor().HasValue());
    EXPECT_EQ(app_.GetHDOPMonitor().GetValue(), 100.0);
}

TEST_F(ContextMenuTest, TheNearestTrackAndItsCursors)
{
    // A loaded track runs east from the park; the tap is at its middle point.
    const int index = LoadTrack(kRoseGarden, "walk");
    ASSERT_GE(index, 0);
    CTrack& track = app_.GetTrackList().GetTrack(index);
    // Read back from the loaded track and not calculated again, since the position has gone
    // through the file on the way.
    const GeoPoint middle = track.GetPoint(1);
    const Point tap = At(middle);
    const std::wstring title = track.GetName();
    ASSERT_FALSE(title.empty());

    const std::vector<Entry> menu = Menu(tap);
    const Entry* sub = Find(menu, {title});
    ASSERT_TRUE(sub) << platform::ToUtf8(title);
    EXPECT_EQ(Texts(sub->children), (Texts_t{L"Information", L"Set start cursor", L"Set end cursor",
                                             L"Reset cursors", L"Follow as route"}));

    Choose(tap, {title, L"Set start cursor"});
    // The cursors are indexes of the point nearest to the tap: the tap at the middle gives 1, the
    // one at the last point 2. -1 means that no cursor is set.
    EXPECT_EQ(track.GetStartCursor(), 1);
    Choose(At(track.GetPoint(2)), {title, L"Set end cursor"});
    EXPECT_EQ(track.GetEndCursor(), 2);
    Choose(tap, {title, L"Reset cursors"});
    EXPECT_EQ(track.GetStartCursor(), -1);
    EXPECT_EQ(track.GetEndCursor(), -1);

    EndDialogsWith(0);
    Choose(tap, {title, L"Information"});
    EXPECT_EQ(dialogs_, (std::vector<std::wstring>{L"Track info"}));

    Choose(tap, {title, L"Follow as route"});
    EXPECT_EQ(app_.GetNavigateMode(), CMapApp::navRoute);
    {
        CGlobalLock lock;
        // The three points of the track become the route that is now followed.
        EXPECT_EQ(app_.GetTrackList().GetRoute().GetPointCount(), 3);
    }

    // The recording track nearer than the others is offered without "Follow as route".
    {
        CGlobalLock lock;
        // Lies right at the tap, so the recording track is now nearer than the loaded one.
        app_.GetTrackList().GetCurrentTrack().AddPoint(kCafe, 0.0, 1.0);
    }
    const std::optional<Entry> current = ItemAt(At(kCafe), {L"Nearest track: current"});
    ASSERT_TRUE(current);
    // "Follow as route" is the last entry of this submenu and is greyed for the track being
    // recorded.
    EXPECT_TRUE(current->children.back().grayed);
}

TEST_F(ContextMenuTest, NoMenuOutsideTheMapOrWithoutAChoice)
{
    const platform::gdi::Rect client = app_.GetPainter().GetClientRect();
    EXPECT_TRUE(Tap(Point{client.right + 1, client.top}).empty());
    EXPECT_TRUE(Tap(Point{client.left - 1, client.top}).empty());
    // The bounds themselves belong to the map.
    EXPECT_EQ(Tap(Point{client.right, client.bottom}).size(), 1u);
    // Called directly, the menus look at the point themselves.
    {
        // Installed by hand, because these calls go past Tap. The script has no paths, and seen
        // would have an entry if either menu had opened.
        MenuScript script;
        app_.ShowMapContextMenu(Point{client.left, client.bottom + 1});
        app_.ShowRouteEditMenu(Point{client.right + 1, client.bottom});
        EXPECT_TRUE(script.seen.empty());
    }
    // A dismissed menu changes nothing.
    Tap(At(kRoseGarden), {{}});
    // The single empty path dismisses the menu, so neither a waypoint, nor a navigation, nor a
    // message box may come of it.
    EXPECT_EQ(app_.GetWaypoints().GetPointCount(), 0);
    EXPECT_EQ(app_.GetNavigateMode(), CMapApp::navNone);
    EXPECT_TRUE(boxes_.shown.empty());
}

// ---------------------------------------------------------------------------------------
// The route-edit menu

class RouteEditMenuTest : public ContextMenuTest {
protected:
    // A route west to east across the view, being edited.
    void SetUp() override
    {
        // The base creates the window, loads the map and paints; editing can begin only after
        // that.
        ContextMenuTest::SetUp();
        {
            // The three points lie 0, 100 and 200 m east of the garden. The lock is released
            // before editing starts.
            CGlobalLock lock;
            CRouteEditor& editor = app_.GetTrackList().GetRouteEditor();
            for (int i = 0; i < 3; ++i)
                editor.AppendPoint(Along(i * 100.0));
        }
        app_.StartEditingRoute();
    }
    static GeoPoint Along(double eastMetres)
    {
        // The same calculation gives the same point each time, so the tests can compare the route
        // with Along values exactly instead of within a tolerance.
        return GeoPoint(UnitsToDegrees(kRoseGarden.lon) + eastMetres / 75800.0, UnitsToDegrees(kRoseGarden.lat));
    }
    std::vector<GeoPoint> Route()
    {
        // Copies the points under the lock, so the caller can compare them without holding it.
        CGlobalLock lock;
        const CTrack& route = app_.GetTrackList().GetRoute();
        std::vector<GeoPoint> points;
        for (int i = 0; i < route.GetPointCount(); ++i)
            points.push_back(route.GetPoint(i));
        return points;
    }
};

TEST_F(RouteEditMenuTest, ItsItemsFollowTheEditorsState)
{
    const std::vector<Entry> menu = Menu(At(Along(50)));
    double length;
    {
        CGlobalLock lock;
        // The last entry shows the length, so the expected text is built from the route itself
        // with the program's own formatter.
        length = app_.GetTrackList().GetRoute().GetLength();
    }
    EXPECT_EQ(Texts(menu), (Texts_t{L"Insert point here", L"~Undo", L">Insert mode", L"Erase nearest point",
                                    L"Reverse route", L"Stop editing", L"Export as track", L"Main context menu",
                                    L"Length: " + FormatDistance(length)}));
    const Entry* modes = Find(menu, {L"Insert mode"});
    ASSERT_TRUE(modes);
    ASSERT_EQ(modes->children.size(), 3u);
    EXPECT_EQ(modes->children[0].text, L"Nearest segment (always)");
    EXPECT_EQ(modes->children[1].text, L"Backwards (nearest segment once)");
    EXPECT_EQ(modes->children[2].text, L"Forwards (nearest segment once)");
    EXPECT_TRUE(modes->children[0].checked);
    EXPECT_FALSE(modes->children[1].checked || modes->children[2].checked);

    // The three modes exclude each other: after each choice the editor reports the new mode, and
    // the mark moves from the first entry to the chosen one.
    const Point tap = At(Along(250));
    Choose(tap, {L"Insert mode", L"Forwards (nearest segment once)"});
    EXPECT_EQ(app_.GetTrackList().GetRouteEditor().GetMode(), CRouteEditor::modeForwards);
    const std::optional<Entry> forwards = ItemAt(tap, {L"Insert mode"});
    ASSERT_TRUE(forwards);
    EXPECT_TRUE(forwards->children[2].checked);
    EXPECT_FALSE(forwards->children[0].checked);
    Choose(tap, {L"Insert mode", L"Backwards (nearest segment once)"});
    EXPECT_EQ(app_.GetTrackList().GetRouteEditor().GetMode(), CRouteEditor::modeBackwards);
    Choose(tap, {L"Insert mode", L"Nearest segment (always)"});
    EXPECT_EQ(app_.GetTrackList().GetRouteEditor().GetMode(), CRouteEditor::modeNearestSegment);
}

TEST_F(RouteEditMenuTest, InsertUndoAndErase)
{
    // 50 m beyond the last point at 200 m, so the nearest segment is the last one and the new
    // point goes to the end of the route.
    const Point tap = At(Along(250));
    const GeoPoint p = app_.GetPainter().ScreenToGeo(tap);
    Choose(tap, {L"Insert point here"});
    ASSERT_EQ(Route().size(), 4u);
    EXPECT_EQ(Route().back(), p);
    ASSERT_TRUE(ItemAt(tap, {L"Undo"}));
    EXPECT_FALSE(ItemAt(tap, {L"Undo"})->grayed);
    Choose(tap, {L"Undo"});
    EXPECT_EQ(Route().size(), 3u);

    // The point nearest to the tap goes.
    Choose(At(Along(110)), {L"Erase nearest point"});
    EXPECT_EQ(Route(), (std::vector<GeoPoint>{Along(0), Along(200)}));
    // The erased point comes back at its old place in the middle, not at the end.
    Choose(tap, {L"Undo"});
    EXPECT_EQ(Route(), (std::vector<GeoPoint>{Along(0), Along(100), Along(200)}));

    // An empty route has nothing to erase.
    for (int i = 0; i < 4; ++i)
        Choose(tap, {L"Erase nearest point"});
    // Three points and four attempts: the last one meets an empty route and has to leave it empty.
    EXPECT_TRUE(Route().empty());
}

TEST_F(RouteEditMenuTest, ReverseCentresOnTheNewEnd)
{
    Choose(At(Along(50)), {L"Reverse route"});
    EXPECT_EQ(Route(), (std::vector<GeoPoint>{Along(200), Along(100), Along(0)}));
    Paint();
    // After the reversal the route ends where it began, at 0 m, and the view goes to that end.
    EXPECT_EQ(app_.GetPainter().GetCenter(), Along(0));

    // With no route there is no end: the view stays.
    for (int i = 0; i < 3; ++i)
        Choose(At(Along(50)), {L"Erase nearest point"});
    ASSERT_TRUE(Route().empty());
    // Puts the view at a known place, so that the second reversal, now without a route, can be
    // seen not to move it.
    app_.GetPainter().SetCenter(kCentre, true);
    Paint();
    Choose(At(kRoseGarden), {L"Reverse route"});
    Paint();
    EXPECT_EQ(app_.GetPainter().GetCenter(), kCentre);
}

TEST_F(RouteEditMenuTest, StopExportLengthAndTheMainMenu)
{
    // The main context menu opens at the same point.
    const std::vector<std::vector<Entry>> seen = Tap(At(kRoseGarden), {{L"Main context menu"}, {}});
    // Two menus and so two paths: the first chooses the item, the empty second one dismisses the
    // map menu that opens in its place. Choose would fail here, as it accepts a single menu.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(Texts(seen[1]).front(), L">Garmin map");

    double length;
    {
        CGlobalLock lock;
        length = app_.GetTrackList().GetRoute().GetLength();
    }
    EndDialogsWith(0);
    // The length entry is a command as well and opens the track information for the route.
    Choose(At(kRoseGarden), {L"Length: " + FormatDistance(length)});
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0], L"Track info");

    // Export asks for a file (here cancelled).
    dialogs_.clear();
    Choose(At(kRoseGarden), {L"Export as track"});
    EXPECT_EQ(dialogs_.size(), 1u);
    // Neither the information nor the cancelled export ends the editing; that takes the item
    // chosen next.
    EXPECT_TRUE(app_.IsEditingRoute());

    Choose(At(kRoseGarden), {L"Stop editing"});
    EXPECT_FALSE(app_.IsEditingRoute());
    // Without editing the tap opens the map context menu again.
    EXPECT_EQ(Texts(Menu(At(kRoseGarden))).front(), L">Garmin map");
}
