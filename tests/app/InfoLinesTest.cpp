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
