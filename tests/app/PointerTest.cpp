// A finger, a stylus and the mouse on the running application's map, over the town map that
// mkgmap compiled: synthetic Qt touch, mouse and wheel events on the real map widget. A drag
// moves the map under the finger, a hold (or the right button) opens the menu of what lies at
// the held point, a tap on a screen button runs its command, the wheel zooms about the
// pointer, and the cells of the monitor bar take their own taps. The pop-ups are answered
// in code.
#include "app/MapApp.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Surface.h"
#include "platform/menu/Menu.h"
#include "platform/window/GestureRecognizer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/PointerEvents.h"
#include "tests/support/TempDir.h"
#include "ui/Menu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using app_test::PumpUntil;
using platform::gdi::Point;
using platform::gdi::Rect;
using pointer_test::Play;
using pointer_test::Pointer;
using pointer_test::PumpFor;
using pointer_test::Step;

namespace {

namespace fs = std::filesystem;

// Places of the town map (its OSM source is tests/data/img/town.osm).
const GeoPoint kCafe(9.5060, 47.1012);        // "Café Rosa", on Main Street
const GeoPoint kRoseGarden(9.5035, 47.09775); // inside the park "Rose Garden", far from roads
const GeoPoint kCentre(9.5050, 47.0995);

const int kHeld = platform::window::kHoldMs + 500; // a loaded machine may fire the timer late

// The pop-ups that opened: each as the paths of its items ("Garmin map/POI: Café Rosa"), and
// the screen point it opened at. Every one is dismissed unless a path to choose is given.
class PopupLog {
public:
    struct Popup {
        std::vector<std::wstring> items;
        Point screen;
        bool Has(const std::wstring& path) const
        {
            for (const std::wstring& item : items)
                if (item == path)
                    return true;
            return false;
        }
    };

    PopupLog()
    {
        old_ = platform::SetPopupMenuChooser([this](platform::HMENU menu, Point screen) -> unsigned {
            Popup popup{{}, screen};
            unsigned chosen = 0;
            Walk(menu, L"", popup.items, chosen);
            seen.push_back(std::move(popup));
            choose.clear();
            return chosen;
        });
    }
    ~PopupLog() { platform::SetPopupMenuChooser(old_); }

    std::vector<Popup> seen;
    // The path of the item to choose in the next pop-up; empty dismisses it.
    std::wstring choose;

private:
    void Walk(platform::HMENU menu, const std::wstring& prefix, std::vector<std::wstring>& out, unsigned& chosen)
    {
        for (int i = 0; i < platform::GetMenuItemCount(menu); ++i) {
            platform::MenuItemInfo info;
            platform::GetMenuItem(menu, i, &info);
            if (info.kind == platform::MenuItemInfo::Separator)
                continue;
            const std::wstring path = prefix + info.text;
            out.push_back(path);
            if (!choose.empty() && path == choose)
                chosen = info.id;
            if (info.kind == platform::MenuItemInfo::Popup)
                Walk(info.popup, path + L"/", out, chosen);
        }
    }
    platform::PopupMenuChooser old_;
};

Point Centre(const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
QPoint Q(Point p) { return QPoint(p.x, p.y); }

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::gdi::EnsureGuiApplication();
        app_test::WriteView(UnitsToDegrees(kCentre.lat), UnitsToDegrees(kCentre.lon), 1000);
        platform::SetMessageBoxHandler([](const std::wstring&, const std::wstring&, unsigned) { return platform::IDOK; });
        ASSERT_TRUE(window_.Create());
        app_.GetGPSPort().Stop(); // the test plays the receiver
        GetOptions().Set(optFollowCursor, false);
        GetOptions().Set(optShowGarminMaps, true);
        GetOptions().Set(optShowMonitors, true);
        GetOptions().Set(optMonitorsMode, false);
        GetOptions().Set(optFullScreen, false);
        app_.ApplyOptions();
        const fs::path img = fs::path(TOLMO_TEST_DATA) / "img" / "town-cp1252.img";
        ASSERT_TRUE(app_.GetAtlas().AddMap(platform::FromUtf8(img.string()), app_.GetPainter()));
        app_.GetPainter().SetCenter(kCentre, false);
        window_.Show();
        map_ = pointer_test::MapWidget(window_.GetHwnd());
        ASSERT_NE(map_, nullptr);
        Paint();
    }
    void TearDown() override
    {
        app_test::CloseApp(app_);
    }

    void Paint()
    {
        ASSERT_TRUE(app_test::Repaint(app_));
    }
    CGDIPainter& View() { return app_.GetPainter(); }
    Point At(const GeoPoint& p) { return View().GeoToScreen(p); }
    Point ScreenOf(Point client) { return platform::ClientToScreen(window_.GetHwnd(), client); }
    // The rectangle of the screen button with that number, as the last picture drew it.
    Rect Button(int number)
    {
        for (const auto& b : View().GetRecordedButtons())
            if (b.m_nNumber == number)
                return b.m_Rect;
        ADD_FAILURE() << "no button " << number;
        return Rect{};
    }
    void Tap(Point p, Pointer pointer = Pointer::Touch) { Play(map_, pointer, {{Step::Down, p.x, p.y}, {Step::Up}}); }

    TempHome home_;
    CMapApp app_;
    platform::window::CMainWindow window_{L"Tolmo", app_};
    QWidget* map_ = nullptr;
};

// The "Center" setting as stored.
GeoPoint StoredCentre()
{
    platform::HKEY key = nullptr;
    GeoPoint p(0, 0);
    if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, CMapApp::kRegistryKey, &key) != platform::ERROR_SUCCESS)
        return p;
    uint8_t bytes[8] = {};
    uint32_t type = 0, size = sizeof bytes;
    if (platform::RegQueryValue(key, L"Center", &type, bytes, &size) == platform::ERROR_SUCCESS && size == 8) {
        auto word = [&](int at) {
            return static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                                        static_cast<uint32_t>(bytes[at + 2]) << 16 |
                                        static_cast<uint32_t>(bytes[at + 3]) << 24);
        };
        p.lon = word(0);
        p.lat = word(4);
    }
    platform::RegCloseKey(key);
    return p;
}

} // namespace

TEST_F(PointerTest, ADragMovesTheMapByTheDraggedPixels)
{
    struct Case {
        Pointer pointer;
        bool paintsBetween; // the map is drawn again between the moves, or not at all
    };
    for (const Case c : {Case{Pointer::Touch, false}, Case{Pointer::Touch, true}, Case{Pointer::Mouse, false},
                         Case{Pointer::Mouse, true}}) {
        SCOPED_TRACE(std::string(pointer_test::NameOf(c.pointer)) + (c.paintsBetween ? ", drawn between" : ""));
        View().SetCenter(kCentre, true);
        Paint();
        const Point mid = View().GetScreenCenter();
        // What lies 60 px left of and 40 px below the middle comes to the middle.
        const GeoPoint expected = View().ScreenToGeo(Point{mid.x - 60, mid.y + 40});
        PopupLog popups;
        Play(map_, c.pointer, {{Step::Down, 200, 300}, {Step::To, 203, 301}, {Step::To, 230, 280}});
        if (c.paintsBetween)
            Paint();
        Play(map_, c.pointer, {{Step::To, 245, 270}});
        if (c.paintsBetween)
            Paint();
        Play(map_, c.pointer, {{Step::To, 260, 260}, {Step::Up}});
        Paint();
        EXPECT_LT(GetFlatDistance(View().GetCenter(), expected), 0.5);
        EXPECT_EQ(StoredCentre(), View().GetCenter());
        // No tap after a drag: no menu opened.
        EXPECT_TRUE(popups.seen.empty());
    }
}

TEST_F(PointerTest, ADragWhileFollowingHoldsTheFollowOff)
{
    GetOptions().Set(optFollowCursor, true);
    app_.Fix(kCentre, 0.0, 1.0);
    Paint();
    ASSERT_EQ(View().GetFollowHold(), 0);
    Play(map_, Pointer::Touch, {{Step::Down, 100, 100}, {Step::To, 150, 100}, {Step::Up}});
    Paint();
    EXPECT_EQ(View().GetFollowHold(), 60);
    const GeoPoint dragged = View().GetCenter();
    // A fix elsewhere does not take the view back while the hold lasts.
    app_.Fix(kCafe, 0.0, 1.0);
    Paint();
    EXPECT_EQ(View().GetCenter(), dragged);
}

TEST_F(PointerTest, AHoldOpensTheMenuOfWhatLiesAtTheHeldPoint)
{
    struct Case {
        const char* name;
        GeoPoint place;
        std::vector<Step> (*steps)(Point);
        std::wstring expected;
    };
    auto hold = [](Point p) { return std::vector<Step>{{Step::Down, p.x, p.y}, {Step::Wait, kHeld}, {Step::Up}}; };
    const Case cases[] = {
        {"a finger held on the café", kCafe, hold, L"Garmin map/POI: Café Rosa"},
        {"a finger held in the park", kRoseGarden, hold, L"Garmin map/Area: Rose Garden"},
    };
    for (const Case& c : cases) {
        for (Pointer pointer : {Pointer::Touch, Pointer::Mouse}) {
            SCOPED_TRACE(std::string(c.name) + " by " + pointer_test::NameOf(pointer));
            PopupLog popups;
            const Point at = At(c.place);
            Play(map_, pointer, c.steps(at));
            ASSERT_EQ(popups.seen.size(), 1u);
            EXPECT_TRUE(popups.seen[0].Has(c.expected));
            EXPECT_TRUE(popups.seen[0].Has(L"Add point here"));
            EXPECT_EQ(popups.seen[0].screen, ScreenOf(at));
        }
    }

    // The right button is the mouse's hold.
    PopupLog popups;
    const Point cafe = At(kCafe);
    pointer_test::RightClick(map_, Q(cafe));
    ASSERT_EQ(popups.seen.size(), 1u);
    EXPECT_TRUE(popups.seen[0].Has(L"Garmin map/POI: Café Rosa"));
    EXPECT_EQ(popups.seen[0].screen, ScreenOf(cafe));

    // "Add point here" from a hold adds the waypoint at the held point, not at the centre.
    platform::SetDialogDriver([](platform::HWND w) { platform::EndDialog(w, 1); });
    popups.choose = L"Add point here";
    Play(map_, Pointer::Touch, hold(At(kRoseGarden)));
    platform::SetDialogDriver(nullptr);
    ASSERT_EQ(app_.GetWaypoints().GetPointCount(), 1);
    EXPECT_LT(GetFlatDistance(app_.GetWaypoints().GetPoints().front().m_Position, kRoseGarden), 2);
}

TEST_F(PointerTest, TheContextMenuKeyOpensTheMenuAtTheCursor)
{
    PopupLog popups;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QCoreApplication::sendEvent(map_, &key);
    ASSERT_EQ(popups.seen.size(), 1u);
    EXPECT_TRUE(popups.seen[0].Has(L"Add point here"));
    EXPECT_EQ(popups.seen[0].screen, ScreenOf(View().GetCursorScreenPos()));
}

TEST_F(PointerTest, WhileTheRouteIsEditedATapAddsAPointAndAHoldOffersTheRouteMenu)
{
    app_.StartEditingRoute();
    PopupLog popups;
    Tap(At(kRoseGarden));
    Tap(At(kCafe), Pointer::Mouse);
    EXPECT_TRUE(popups.seen.empty());
    {
        CGlobalLock lock;
        const CTrack& route = app_.GetTrackList().GetRoute();
        ASSERT_EQ(route.GetPointCount(), 2);
        EXPECT_LT(GetFlatDistance(route.GetPoint(0), kRoseGarden), 2);
        EXPECT_LT(GetFlatDistance(route.GetPoint(1), kCafe), 2);
    }
    Play(map_, Pointer::Touch, {{Step::Down, 100, 100}, {Step::Wait, kHeld}, {Step::Up}});
    ASSERT_EQ(popups.seen.size(), 1u);
    EXPECT_TRUE(popups.seen[0].Has(L"Insert point here"));
    EXPECT_FALSE(popups.seen[0].Has(L"Add point here"));
    app_.StopEditingRoute();
}

TEST_F(PointerTest, ATapOnAScreenButtonRunsItsCommand)
{
    ASSERT_EQ(View().GetRecordedButtons().size(), 3u);
    ASSERT_EQ(View().GetScaleD(), 1000);
    // The timer's refresh of the monitor bar alone leaves the buttons on the screen, to be hit.
    {
        const int before = app_.GetPaintCount();
        View().RedrawMonitorBar();
        ASSERT_TRUE(PumpUntil([&] { return app_.GetPaintCount() > before; }));
    }
    ASSERT_EQ(View().GetRecordedButtons().size(), 3u);
    PopupLog popups;
    Tap(Centre(Button(2))); // Zoom in
    Paint();
    EXPECT_EQ(View().GetScaleD(), 500);
    Tap(Centre(Button(1)), Pointer::Mouse); // Zoom out
    Paint();
    EXPECT_EQ(View().GetScaleD(), 1000);
    // The buttons zoom about the cursor: the middle stays.
    EXPECT_LT(GetFlatDistance(View().GetCenter(), kCentre), 1);
    EXPECT_TRUE(popups.seen.empty());

    // A greyed command is drawn grey and its button does nothing.
    g_MainMenu.EnableItem(CCommandList::kZoomIn, false);
    Paint();
    const Rect zoomIn = Button(2);
    int grey = 0;
    for (int y = zoomIn.top; y < zoomIn.bottom; ++y)
        for (int x = zoomIn.left; x < zoomIn.right; ++x)
            grey += window_.GetSurface()->GetPixel(x, y) == 0x7F7F7Fu;
    EXPECT_GT(grey, 10);
    Tap(Centre(zoomIn));
    Paint();
    EXPECT_EQ(View().GetScaleD(), 1000);
    g_MainMenu.EnableItem(CCommandList::kZoomIn, true);

    // Full screen is an option: the tap toggles it.
    Tap(Centre(Button(0)));
    EXPECT_TRUE(GetOptions().Get(optFullScreen));
    app_.OnCommand(optFullScreen);
    EXPECT_FALSE(GetOptions().Get(optFullScreen));
}

TEST_F(PointerTest, AHoldOnAScreenButtonRebindsIt)
{
    PopupLog popups;
    popups.choose = L"Zoom in";
    const Rect fullScreen = Button(0);
    Play(map_, Pointer::Touch, {{Step::Down, fullScreen.left + 2, fullScreen.top + 2}, {Step::Wait, kHeld}, {Step::Up}});
    ASSERT_EQ(popups.seen.size(), 1u);
    // The pop-up lists the main menu's commands, not the map's menu.
    EXPECT_TRUE(popups.seen[0].Has(L"Full screen"));
    EXPECT_FALSE(popups.seen[0].Has(L"Add point here"));
    EXPECT_FALSE(GetOptions().Get(optFullScreen));
    Paint();
    // Button 0 zooms in now.
    Tap(Centre(Button(0)));
    Paint();
    EXPECT_EQ(View().GetScaleD(), 500);
    EXPECT_FALSE(GetOptions().Get(optFullScreen));
}

TEST_F(PointerTest, TheWheelZoomsAboutThePointer)
{
    const Point p{120, 150};
    const GeoPoint under = View().ScreenToGeo(p);
    struct Case {
        int angle;
        int scaleD;
    };
    // One notch in, then two notches out in one event, then a notch out again.
    for (const Case c : {Case{120, 500}, Case{-240, 2000}, Case{-120, 4000}}) {
        SCOPED_TRACE(c.angle);
        pointer_test::SendWheel(map_, Q(p), c.angle);
        Paint();
        EXPECT_EQ(View().GetScaleD(), c.scaleD);
        const Point now = At(under);
        EXPECT_LE(std::abs(now.x - p.x), 1);
        EXPECT_LE(std::abs(now.y - p.y), 1);
    }

    // Over the monitor bar the wheel does nothing; nor past the closest scale.
    const GeoPoint centre = View().GetCenter();
    pointer_test::SendWheel(map_, Q(Centre(View().GetMonitorBarRect())), 120);
    Paint();
    EXPECT_EQ(View().GetScaleD(), 4000);
    while (View().GetScaleD() > 256)
        View().ZoomIn();
    Paint();
    pointer_test::SendWheel(map_, Q(p), 120);
    Paint();
    EXPECT_EQ(View().GetScaleD(), 256);
    EXPECT_EQ(View().GetCenter(), centre);
}

TEST_F(PointerTest, TheMonitorBarTakesItsOwnTaps)
{
    const Rect bar = View().GetMonitorBarRect();
    ASSERT_GT(bar.Height(), 0);
    const GeoPoint centre = View().GetCenter();
    {
        PopupLog popups;
        Tap(Centre(bar));
        ASSERT_EQ(popups.seen.size(), 1u);
        EXPECT_TRUE(popups.seen[0].Has(L"Change/None"));
        EXPECT_FALSE(popups.seen[0].Has(L"Add point here"));
    }
    // A drag over the cells does not move the map.
    Play(map_, Pointer::Touch, {{Step::Down, bar.left + 10, bar.top + 5}, {Step::To, bar.left + 100, bar.top + 5}, {Step::Up}});
    Paint();
    EXPECT_EQ(View().GetCenter(), centre);

    // In Monitors mode the cells fill the window: a tap anywhere is a cell's, the map stays.
    app_.OnCommand(optMonitorsMode);
    Paint();
    ASSERT_TRUE(GetOptions().Get(optMonitorsMode));
    EXPECT_TRUE(View().GetRecordedButtons().empty());
    {
        PopupLog popups;
        Tap(Point{100, 100});
        ASSERT_EQ(popups.seen.size(), 1u);
        EXPECT_TRUE(popups.seen[0].Has(L"Change/None"));
    }
    Play(map_, Pointer::Touch, {{Step::Down, 100, 100}, {Step::To, 200, 200}, {Step::Up}});
    pointer_test::SendWheel(map_, QPoint(100, 100), 120);
    Paint();
    EXPECT_EQ(View().GetCenter(), centre);
    EXPECT_EQ(View().GetScaleD(), 1000);
    app_.OnCommand(optMonitorsMode);
}

TEST_F(PointerTest, WhileTheRouteIsEditedATapOnTheMonitorBarIsTheBarsOwn)
{
    app_.StartEditingRoute();
    const Rect bar = View().GetMonitorBarRect();
    ASSERT_GT(bar.Height(), 0);
    for (const Pointer pointer : {Pointer::Touch, Pointer::Mouse}) {
        SCOPED_TRACE(pointer_test::NameOf(pointer));
        PopupLog popups;
        Tap(Point{bar.left + 20, (bar.top + bar.bottom) / 2}, pointer);
        ASSERT_EQ(popups.seen.size(), 1u);
        EXPECT_TRUE(popups.seen[0].Has(L"Change/None"));
    }
    {
        CGlobalLock lock;
        EXPECT_EQ(app_.GetTrackList().GetRoute().GetPointCount(), 0) << "a point hidden under the bar";
    }
    // On the map a tap still adds a point.
    Tap(At(kRoseGarden));
    {
        CGlobalLock lock;
        EXPECT_EQ(app_.GetTrackList().GetRoute().GetPointCount(), 1);
    }
    app_.StopEditingRoute();
}

TEST_F(PointerTest, WhileFollowingTheWheelZoomsAboutTheFixAndFollowingGoesOn)
{
    GetOptions().Set(optFollowCursor, true);
    app_.Fix(kCentre, 0.0, 1.0);
    Paint();
    ASSERT_TRUE(app_.IsFollowingFix());
    const Point fixAt = At(kCentre);
    // Off the fix, as a mouse pointer mostly is.
    pointer_test::SendWheel(map_, QPoint(fixAt.x + 100, fixAt.y - 80), 120);
    Paint();
    EXPECT_EQ(View().GetScaleD(), 500);
    EXPECT_EQ(View().GetFollowHold(), 0);
    EXPECT_EQ(View().GetCenter(), kCentre);
    pointer_test::SendWheel(map_, QPoint(30, 40), -240);
    Paint();
    EXPECT_EQ(View().GetScaleD(), 2000);
    EXPECT_EQ(View().GetFollowHold(), 0);
    // The next fix still moves the view.
    app_.Fix(kCafe, 0.0, 1.0);
    Paint();
    EXPECT_EQ(View().GetCenter(), kCafe);
}

TEST_F(PointerTest, WithTheMapTurnedByCourseTheFirstDragStepKeepsThePointUnderTheFinger)
{
    GetOptions().Set(optFollowCursor, true);
    GetOptions().Set(optRotateMap, true);
    app_.SetMapType(0); // the map turns only without a raster map
    app_.Fix(kCentre, 0.0, 1.0);
    {
        CGlobalLock lock;
        app_.GetCourseMonitor().SetValue(60);
    }
    Paint();
    const Rect client = View().GetClientRect();
    ASSERT_NE(View().GetScreenCenter().y, (client.top + client.bottom) / 2) << "the centre is low while turned";
    for (const Pointer pointer : {Pointer::Touch, Pointer::Mouse}) {
        SCOPED_TRACE(pointer_test::NameOf(pointer));
        View().ClearFollowHold();
        app_.Fix(kCentre, 0.0, 1.0);
        Paint();
        const Point from{200, 200};
        const GeoPoint under = View().ScreenToGeo(from);
        Play(map_, pointer, {{Step::Down, from.x, from.y}, {Step::To, from.x + 30, from.y + 20}});
        Paint();
        const Point now = At(under);
        EXPECT_LE(std::abs(now.x - (from.x + 30)), 2) << now.x;
        EXPECT_LE(std::abs(now.y - (from.y + 20)), 2) << now.y;
        Play(map_, pointer, {{Step::To, from.x + 50, from.y + 20}, {Step::Up}});
        Paint();
        const Point last = At(under);
        EXPECT_LE(std::abs(last.x - (from.x + 50)), 2) << last.x;
        EXPECT_LE(std::abs(last.y - (from.y + 20)), 2) << last.y;
    }
    GetOptions().Set(optRotateMap, false);
}

TEST_F(PointerTest, FullScreenKeepsTheButtonsInPlaceAndTheSoftKeysOnF1AndF2)
{
    const Rect before = Button(0);
    const QPoint spot = map_->mapToGlobal(Q(Centre(before)));
    Tap(Centre(before));
    ASSERT_TRUE(window_.IsFullScreen());
    // The window takes the screen's size in its own time.
    app_test::PumpUntil([&] { return map_->width() == map_->screen()->geometry().width(); });
    pointer_test::PumpFor(100);
    Paint();
    // The same spot of the screen is the Full screen button still.
    const Point again{map_->mapFromGlobal(spot).x(), map_->mapFromGlobal(spot).y()};
    const Rect after = Button(0);
    EXPECT_TRUE(again.x >= after.left && again.x <= after.right && again.y >= after.top && again.y <= after.bottom)
        << again.x << "," << again.y << " gain " << window_.GetFullScreenGain().x << "," << window_.GetFullScreenGain().y
        << " map " << map_->width() << "x" << map_->height() << " at " << map_->mapToGlobal(QPoint(0, 0)).x() << ","
        << map_->mapToGlobal(QPoint(0, 0)).y() << " button at " << after.left << "," << after.top << " - " << after.right << "," << after.bottom;

    // The soft keys are gone, their keys are not: F1 is the context menu, F2 the main menu.
    {
        PopupLog popups;
        for (int key : {Qt::Key_F1, Qt::Key_F2}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(map_, &press);
        }
        ASSERT_EQ(popups.seen.size(), 2u);
        EXPECT_TRUE(popups.seen[0].Has(L"Full screen off"));
        EXPECT_TRUE(popups.seen[1].Has(L"Maps/Garmin maps/Map list"));
    }

    // A box of our own takes the focus; the window stays full screen under it.
    platform::MessageBoxHandler answer = platform::SetMessageBoxHandler(nullptr);
    bool fullUnderBox = false, boxSeen = false, activeUnderBox = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = platform::WidgetOf(window_.GetHwnd())->findChild<QMessageBox*>();
        if (!box || !box->isVisible())
            return;
        poll.stop();
        pointer_test::PumpFor(200); // the box has the focus now
        boxSeen = true;
        fullUnderBox = window_.IsFullScreen() && !platform::IsWindowVisible(window_.GetMenuBar());
        activeUnderBox = app_.IsWindowActive();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(50);
    platform::MessageBox(window_.GetHwnd(), L"Hello", L"Tolmo", platform::MB_OK);
    poll.stop();
    platform::SetMessageBoxHandler(answer);
    EXPECT_TRUE(boxSeen);
    EXPECT_FALSE(activeUnderBox) << "the box has the focus";
    EXPECT_TRUE(fullUnderBox);
    EXPECT_TRUE(window_.IsFullScreen());

    // A second tap at the same spot leaves full screen.
    Paint();
    Tap(again);
    Paint();
    EXPECT_FALSE(GetOptions().Get(optFullScreen));
    EXPECT_FALSE(window_.IsFullScreen());
}

namespace {

// The map's context menu as it really opens, on a handheld's screen of 240x320: the
// SmallScreenMapMenus test runs this on such a screen; elsewhere it skips.
class SmallScreenPointerTest : public PointerTest {
protected:
    void SetUp() override
    {
        platform::gdi::EnsureGuiApplication();
        const QScreen* screen = QGuiApplication::primaryScreen();
        small_ = screen && screen->geometry().size() == QSize(240, 320);
        if (!small_ && std::getenv("TOLMO_SMALL_SCREEN"))
            FAIL() << "the 240x320 screen was not set up";
        if (!small_)
            GTEST_SKIP() << "runs on a 240x320 screen (the SmallScreenMapMenus test)";
        PointerTest::SetUp();
    }
    void TearDown() override
    {
        if (small_)
            PointerTest::TearDown();
    }
    bool small_ = false;
};

} // namespace

TEST_F(SmallScreenPointerTest, TheMapMenuAndItsSubmenusStayOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window as the handheld's screen, the café in the middle of its map: its submenu
    // has the longest items ("POI: Café Rosa" and its actions).
    platform::WidgetOf(window_.GetHwnd())->setGeometry(screen);
    app_test::PumpUntil([&] { return map_->width() <= screen.width(); });
    View().SetCenter(kCafe, true);
    Paint();
    // A waypoint there with a name as long as people give them.
    app_.AddWaypointAtCursor(L"Parking at the old café on Main Street, behind the church, free on Sundays");
    Paint();
    const Point cafe = At(kCafe);
    ASSERT_TRUE(View().IsOnScreen(cafe));
    ASSERT_TRUE(screen.contains(map_->mapToGlobal(Q(cafe)))) << cafe.x << "," << cafe.y;
    struct Seen {
        bool opened = false;
        QRect geometry;
        int widestSub = 0, subs = 0;
    } seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        poll.stop();
        seen.opened = true;
        seen.geometry = popup->geometry();
        std::vector<QMenu*> open{popup};
        while (!open.empty()) {
            QMenu* m = open.back();
            open.pop_back();
            for (QAction* a : m->actions())
                if (QMenu* sub = a->menu()) {
                    ++seen.subs;
                    seen.widestSub = std::max(seen.widestSub, sub->sizeHint().width());
                    open.push_back(sub);
                }
        }
        popup->close();
    });
    poll.start(50);
    Play(map_, Pointer::Touch, {{Step::Down, cafe.x, cafe.y}, {Step::Wait, kHeld}, {Step::Up}});
    app_test::PumpUntil([&] { return seen.opened; }, 5000);
    poll.stop();
    ASSERT_TRUE(seen.opened);
    EXPECT_TRUE(screen.contains(seen.geometry)) << seen.geometry.x() << "," << seen.geometry.y() << " "
                                                << seen.geometry.width() << "x" << seen.geometry.height();
    EXPECT_GT(seen.subs, 0);
    EXPECT_LE(seen.widestSub, screen.width());
}
