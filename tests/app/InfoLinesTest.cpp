// The information lines of the running application over the town map that mkgmap compiled:
// fixes driven along Main Street name the street at the top left of the map, a fix in the
// park names the park, and the options and a lost position take the lines away. The names
// are looked for in the window's pixels, against the same text drawn apart.
#include "app/MapApp.h"

#include "foundation/Geodesy.h"
#include "foundation/Options.h"
#include "platform/Paths.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Surface.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using app_test::PumpUntil;
using platform::gdi::Rect;

namespace {

namespace fs = std::filesystem;

// Main Street's first two stretches in the town's OSM source (tests/data/img/town.osm), and
// a point inside the park "Rose Garden", some 270 m from the nearest road.
const GeoPoint kMainStreet[] = {GeoPoint(9.5000, 47.1000), GeoPoint(9.5040, 47.1010), GeoPoint(9.5090, 47.1015)};
const GeoPoint kRoseGarden(9.5035, 47.09775);
// 160 m north of Main Street's west end: nothing named within 100 m.
const GeoPoint kOpenField(9.5010, 47.1017);

GeoPoint Along(const GeoPoint& a, const GeoPoint& b, double t)
{
    return GeoPoint(static_cast<int32_t>(a.lon + (b.lon - a.lon) * t), static_cast<int32_t>(a.lat + (b.lat - a.lat) * t));
}

class InfoLinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::gdi::EnsureGuiApplication();
        app_test::WriteView(47.1005, 9.5040, 1000);
        platform::SetMessageBoxHandler([](const std::wstring&, const std::wstring&, unsigned) { return platform::IDOK; });
        ASSERT_TRUE(window_.Create());
        app_.GetGPSPort().Stop(); // the test plays the receiver
        // The view follows the fixes, as it does on the road.
        GetOptions().Set(optFollowCursor, true);
        GetOptions().Set(optShowGarminMaps, true);
        GetOptions().Set(optShowRoadName, true);
        GetOptions().Set(optShowAreaName, true);
        GetOptions().Set(optDebugMode, false);
        const fs::path img = fs::path(TOLMO_TEST_DATA) / "img" / "town-cp1252.img";
        ASSERT_TRUE(app_.GetAtlas().AddMap(platform::FromUtf8(img.string()), app_.GetPainter()));
        window_.Show();
    }
    void TearDown() override
    {
        app_test::CloseApp(app_);
    }

    void Paint()
    {
        ASSERT_TRUE(app_test::Repaint(app_));
    }
    // A fix at the point, and the picture it gives; the texts of its lines.
    std::vector<std::wstring> LinesAt(const GeoPoint& p)
    {
        app_.Fix(p, 0.0, 1.0);
        Paint();
        std::vector<std::wstring> texts;
        for (const CMapApp::CInfoLine& line : app_.GetInfoLines())
            texts.push_back(line.text);
        return texts;
    }

    // Every pixel that the line's text colours when drawn apart, in the same font, is of the
    // text colour in the window too: the name is there to be read.
    void ExpectDrawn(const CMapApp::CInfoLine& line)
    {
        platform::gdi::Surface apart(window_.GetSurface()->Width(), window_.GetSurface()->Height());
        CGDIPainter painter;
        painter.SetOptionSource([](int) { return false; });
        painter.Init(&apart, nullptr);
        painter.LoadSchemeResources(false);
        painter.GetFontCache().SetDoubleSize(app_.GetPainter().GetFontCache().IsDoubleSize());
        Rect where;
        {
            Rect update;
            auto dc = apart.BeginPaint(&update);
            painter.BeginPaintPass(&apart, CSharedDCPtr::FromWindowDC(std::move(dc), true), update, 0, false);
            where = painter.PaintInfoLine(line.text);
            painter.EndPaintPass();
        }
        EXPECT_EQ(where, line.rect);
        const platform::gdi::Color text = painter.GetScheme().m_TextColor;
        int glyph = 0, missing = 0;
        for (int y = where.top - 1; y <= where.bottom; ++y)
            for (int x = where.left - 1; x <= where.right; ++x)
                if (apart.GetPixel(x, y) == text) {
                    ++glyph;
                    missing += window_.GetSurface()->GetPixel(x, y) != text;
                }
        EXPECT_GT(glyph, 40) << platform::ToUtf8(line.text);
        EXPECT_EQ(missing, 0) << platform::ToUtf8(line.text);
    }

    TempHome home_;
    CMapApp app_;
    platform::window::CMainWindow window_{L"Tolmo", app_};
};

using Texts = std::vector<std::wstring>;

} // namespace

TEST_F(InfoLinesTest, FixesAlongMainStreetNameIt)
{
    for (int stretch = 0; stretch < 2; ++stretch)
        for (double t : {0.25, 0.5, 0.75}) {
            SCOPED_TRACE("stretch " + std::to_string(stretch) + " at " + std::to_string(t));
            EXPECT_EQ(LinesAt(Along(kMainStreet[stretch], kMainStreet[stretch + 1], t)), (Texts{L"Main Street"}));
            ASSERT_EQ(app_.GetInfoLines().size(), 1u);
            ExpectDrawn(app_.GetInfoLines().front());
            if (stretch == 1 && t == 0.5) {
                fs::create_directories(TOLMO_BUILD_DIR "/screenshots");
                EXPECT_TRUE(window_.GrabToPng(TOLMO_BUILD_DIR "/screenshots/info-line-main-street.png"));
            }
        }
    // Off the street nothing is named; in the park its name is.
    EXPECT_EQ(LinesAt(kOpenField), Texts{});
    EXPECT_EQ(LinesAt(kRoseGarden), (Texts{L"Rose Garden"}));
    ASSERT_EQ(app_.GetInfoLines().size(), 1u);
    ExpectDrawn(app_.GetInfoLines().front());
}

TEST_F(InfoLinesTest, TheOptionsAndALostPositionTakeTheLinesAway)
{
    const GeoPoint street = Along(kMainStreet[0], kMainStreet[1], 0.5);
    struct Case {
        const char* name;
        int option; // switched off for the case
        GeoPoint at;
    };
    const Case cases[] = {
        {"Show road name off", optShowRoadName, street},
        {"Show area name off", optShowAreaName, kRoseGarden},
        {"Show Garmin maps off, on the street", optShowGarminMaps, street},
        {"Show Garmin maps off, in the park", optShowGarminMaps, kRoseGarden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetOptions().Set(c.option, false);
        EXPECT_EQ(LinesAt(c.at), Texts{});
        GetOptions().Set(c.option, true);
        EXPECT_EQ(LinesAt(c.at).size(), 1u);
    }
    // No fix: no position to name anything by.
    app_.NoFix();
    Paint();
    EXPECT_TRUE(app_.GetInfoLines().empty());
}

// The names found at a fix are kept from picture to picture; every change that could give
// another answer must still reach the lines, and nothing named before may stay behind.
TEST_F(InfoLinesTest, TheLinesFollowEveryChangeOfWhatTheyName)
{
    const GeoPoint street = Along(kMainStreet[0], kMainStreet[1], 0.5);
    // A quarter of the way up Church Lane, 110 m north of Main Street.
    const GeoPoint lane(9.504125, 47.1020);
    const int mapId = app_.GetAtlas().GetEntries().front().file.GetMapId();
    const double scale = app_.GetPainter().GetScale();
    struct Step {
        const char* name;
        std::function<void()> change;
        GeoPoint at;
        Texts lines;
    };
    const Step steps[] = {
        {"on Main Street", [] {}, street, {L"Main Street"}},
        {"a fix onto another street", [] {}, lane, {L"Church Lane"}},
        {"back onto Main Street", [] {}, street, {L"Main Street"}},
        {"the map disabled", [&] { app_.GetAtlas().ToggleEnabled(mapId); }, street, {}},
        {"the map enabled again", [&] { app_.GetAtlas().ToggleEnabled(mapId); }, street, {L"Main Street"}},
        {"into the park", [] {}, kRoseGarden, {L"Rose Garden"}},
        {"zoomed out past the map's coarsest level", [&] { app_.GetPainter().SetScale(1e7); }, kRoseGarden, {}},
        {"zoomed in again", [&] { app_.GetPainter().SetScale(scale); }, kRoseGarden, {L"Rose Garden"}},
        {"Show area name off", [] { GetOptions().Set(optShowAreaName, false); }, kRoseGarden, {}},
        {"Show area name on", [] { GetOptions().Set(optShowAreaName, true); }, kRoseGarden, {L"Rose Garden"}},
        {"Show road name off, on the street", [] { GetOptions().Set(optShowRoadName, false); }, street, {}},
        {"Show road name on", [] { GetOptions().Set(optShowRoadName, true); }, street, {L"Main Street"}},
        {"every map unloaded", [&] { app_.GetAtlas().RemoveMap(mapId); }, street, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Twice at the same fix: the second picture comes from what the first one found.
        EXPECT_EQ(LinesAt(step.at), step.lines);
        Paint();
        std::vector<std::wstring> again;
        for (const CMapApp::CInfoLine& line : app_.GetInfoLines())
            again.push_back(line.text);
        EXPECT_EQ(again, step.lines);
    }
}

// A finger dragging the map, or any other redraw at the same fix, searches the maps no more:
// what lies at the position has not changed, so neither do the lines, even with the position
// dragged out of the window.
TEST_F(InfoLinesTest, ADragAtTheSameFixSearchesTheMapsNoMore)
{
    const GeoPoint street = Along(kMainStreet[1], kMainStreet[2], 0.5);
    ASSERT_EQ(LinesAt(street), (Texts{L"Main Street"}));
    const int searches = app_.GetPlaceNameSearchCount();
    EXPECT_EQ(searches, 2); // the road and the area
    const platform::gdi::Point middle{240, 300};
    for (int frame = 0; frame < 12; ++frame) {
        app_.OnPointerDrag(middle, platform::gdi::Point{-60, 25});
        Paint();
    }
    EXPECT_FALSE(app_.GetPainter().IsOnScreen(app_.GetPainter().GeoToScreen(street)));
    std::vector<std::wstring> texts;
    for (const CMapApp::CInfoLine& line : app_.GetInfoLines())
        texts.push_back(line.text);
    EXPECT_EQ(texts, (Texts{L"Main Street"}));
    ASSERT_EQ(app_.GetInfoLines().size(), 1u);
    ExpectDrawn(app_.GetInfoLines().front());
    EXPECT_EQ(app_.GetPlaceNameSearchCount(), searches);
    // The next fix is another position: searched once, then kept again.
    EXPECT_EQ(LinesAt(Along(kMainStreet[1], kMainStreet[2], 0.6)), (Texts{L"Main Street"}));
    Paint();
    EXPECT_EQ(app_.GetPlaceNameSearchCount(), searches + 2);
}
