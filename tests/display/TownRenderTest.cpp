// The small town that the IMG fixtures are compiled from, drawn through the painter in
// the built-in day and night schemes, as the map readers hand objects to it. The pictures
// are kept in the build folder (render/town-day.png, render/town-night.png) for a person
// to look at.
#include "tests/display/DisplayTestSupport.h"
#include "tests/display/TestPng.h"
#include "tests/vectormap/OsmFile.h"

#include <filesystem>

using namespace display_test;

namespace {

// The types the map compiler gives these tags.
unsigned LineType(const std::map<std::string, std::string>& t)
{
    static const std::map<std::string, unsigned> roads = {
        {"primary", 0x03}, {"secondary", 0x04}, {"tertiary", 0x05}, {"residential", 0x06}};
    if (auto h = t.find("highway"); h != t.end())
        return roads.count(h->second) ? roads.at(h->second) : 0x06;
    if (t.count("waterway"))
        return 0x1F;
    return 0;
}

unsigned AreaType(const std::map<std::string, std::string>& t)
{
    if (t.count("natural") && t.at("natural") == "water")
        return 0x3C;
    if (t.count("leisure") && t.at("leisure") == "park")
        return 0x17;
    return 0;
}

unsigned PointType(const std::map<std::string, std::string>& t)
{
    static const std::map<std::string, unsigned> amenity = {
        {"fuel", 0x2F01}, {"restaurant", 0x2A00}, {"school", 0x2C05}};
    if (auto a = t.find("amenity"); a != t.end() && amenity.count(a->second))
        return amenity.at(a->second);
    if (t.count("tourism"))
        return 0x2B01;
    if (t.count("place"))
        return 0x0B00;
    return 0;
}

std::wstring Name(const std::map<std::string, std::string>& t)
{
    auto n = t.find("name");
    return n == t.end() ? std::wstring() : platform::FromUtf8(n->second);
}

class TownRender : public PainterTest {
protected:
    static constexpr int kW = 480;
    static constexpr int kH = 640;

    void SetUp() override
    {
        PainterTest::SetUp();
        ASSERT_TRUE(osm.Load(std::string(TOLMO_TEST_DATA) + "/img/town.osm"));
        PutCenter(GeoPoint((osm.minLon + osm.maxLon) / 2, (osm.minLat + osm.maxLat) / 2));
        PutScale(4096);
        InitPainter();
    }

    std::vector<GeoPoint> WayPoints(const imgtest::OsmWay& w) const
    {
        std::vector<GeoPoint> pts;
        for (int64_t id : w.nodes)
            pts.push_back(osm.nodes.at(id).Point());
        return pts;
    }

    // One paint pass as the paint routine makes it: areas, lines, then points.
    void Render(bool night)
    {
        painter->LoadSchemeResources(night);
        BeginPass(kW, kH);
        for (int pass = 0; pass < 2; ++pass) {
            for (const imgtest::OsmWay& w : osm.ways) {
                const bool closed = w.nodes.front() == w.nodes.back();
                const unsigned type = closed ? AreaType(w.tags) : LineType(w.tags);
                if (type == 0 || closed != (pass == 0))
                    continue;
                const std::wstring name = Name(w.tags);
                if (closed)
                    painter->StartPolygon(type, name.c_str());
                else
                    painter->StartPolyline(type, name.c_str());
                for (const GeoPoint& g : WayPoints(w))
                    painter->AddPoint(g);
                painter->FinishObject();
            }
        }
        for (const auto& [id, n] : osm.nodes) {
            const unsigned type = PointType(n.tags);
            if (type != 0)
                painter->PaintPoint(type, n.Point(), Name(n.tags).c_str());
        }
        painter->PaintScaleBar();
        painter->EndPaintPass();

        const std::string dir = std::string(TOLMO_BUILD_DIR) + "/render";
        std::filesystem::create_directories(dir);
        WritePng(dir + (night ? "/town-night.png" : "/town-day.png"), kW, kH,
                 [this](int x, int y) { return 0xFF000000u | Swap(At(x, y)); });
    }
    static uint32_t Swap(Color c) { return (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c); }

    const imgtest::OsmWay& Way(const std::string& name) const
    {
        for (const imgtest::OsmWay& w : osm.ways)
            if (w.tags.count("name") && w.tags.at("name") == name)
                return w;
        throw std::runtime_error("no way " + name);
    }
    const imgtest::OsmNode& Node(const std::string& name) const
    {
        for (const auto& [id, n] : osm.nodes)
            if (n.tags.count("name") && n.tags.at("name") == name)
                return n;
        throw std::runtime_error("no node " + name);
    }
    Point Screen(const GeoPoint& g) { return painter->GeoToScreen(g); }
    Point Centroid(const imgtest::OsmWay& w)
    {
        long long x = 0, y = 0;
        const std::vector<GeoPoint> pts = WayPoints(w);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const Point p = Screen(pts[i]);
            x += p.x;
            y += p.y;
        }
        return Point{int(x / (long long)(pts.size() - 1)), int(y / (long long)(pts.size() - 1))};
    }
    // How many of the points along a line's first segment, from 20% to 40% of its length,
    // have that colour.
    int AlongFirstSegment(const imgtest::OsmWay& w, Color c)
    {
        const std::vector<GeoPoint> pts = WayPoints(w);
        const Point a = Screen(pts[0]), b = Screen(pts[1]);
        int n = 0;
        for (int i = 20; i <= 40; ++i) {
            const int x = a.x + (b.x - a.x) * i / 100, y = a.y + (b.y - a.y) * i / 100;
            n += CountIn(Rect{x - 1, y - 1, x + 2, y + 2}, c) > 0; // a thin line may pass beside
        }
        return n;
    }
    int CountIn(Rect r, Color c) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += At(x, y) == c;
        return n;
    }
    // Pixels whose brightness is below (dark) or above (light) that of mid-grey by far:
    // glyphs are smoothed, so only their cores have the text colour itself.
    int CountInk(Rect r, bool dark) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const Color c = At(x, y);
                const unsigned sum = RedOf(c) + GreenOf(c) + BlueOf(c);
                n += dark ? sum < 3 * 0x50 : sum > 3 * 0xB0;
            }
        return n;
    }

    imgtest::OsmFile osm;
};

TEST_F(TownRender, DayMapShowsWaterRoadsLabelsAndIcons)
{
    Render(false);
    // Below the lake's name, which sits on its centre.
    const Point lake = Centroid(Way("Blue Lake"));
    EXPECT_EQ(At(lake.x, lake.y + 14), Rgb(0, 0, 0xFF)) << "water inside the lake";
    EXPECT_EQ(At(lake.x + 3, lake.y + 17), Rgb(0, 0, 0xFF));
    const Point park = Centroid(Way("Rose Garden"));
    EXPECT_EQ(At(park.x, park.y + 12), Rgb(0xC8, 0xF0, 0xB4)) << "the park";

    // Roads: the light fill of the principal road on its centre line, inside its casing.
    EXPECT_GE(AlongFirstSegment(Way("Main Street"), Rgb(0xFF, 0xC8, 0x70)), 15);
    EXPECT_GE(AlongFirstSegment(Way("Church Lane"), Rgb(0xFF, 0xFF, 0xFF)), 15);
    EXPECT_GE(AlongFirstSegment(Way("Linde"), Rgb(0, 0, 0xFF)), 15) << "the river";

    // The fuel station: its icon centred on the point and its label beside it.
    const Point fuel = Screen(Node("Lindmoor Fuel").Point());
    CMemoryDC ref;
    ref.Ensure(CSharedDCPtr(), 32, 32);
    ref.GetDC()->FillRect(Rect{0, 0, 32, 32}, *Brush::CreateSolid(0xFFFFFF));
    const CPointStyle* style = painter->GetScheme().FindPoint(0x2F01);
    ASSERT_TRUE(style && style->icon);
    ref.GetDC()->DrawIcon(0, 0, *style->icon);
    int same = 0, inked = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const Color want = ref.GetDC()->GetPixel(x, y);
            inked += want != 0xFFFFFF;
            same += want != 0xFFFFFF && At(fuel.x - 16 + x, fuel.y - 16 + y) == want;
        }
    EXPECT_GT(inked, 200);
    EXPECT_GE(same, inked * 8 / 10) << "the fuel icon at its point";
    canvas.GetDC()->SelectFont(painter->GetFontCache().GetFontByKind(2, 0));
    const Size label = canvas.GetDC()->GetTextExtent(L"Lindmoor Fuel");
    EXPECT_GT(CountInk(Rect{fuel.x + 2, fuel.y, fuel.x + 2 + label.cx, fuel.y + label.cy}, true), 40)
        << "the label in the text colour";
    EXPECT_EQ(painter->GetUnknownPointTypes().size(), 0u);
}

TEST_F(TownRender, NightMapKeepsTheShapesInDarkColours)
{
    Render(true);
    const Point lake = Centroid(Way("Blue Lake"));
    EXPECT_EQ(At(lake.x, lake.y + 14), Rgb(0, 0x20, 0x70));
    EXPECT_EQ(At(2, 2), 0u) << "the black background";
    // Roads keep both of their night pens: the dark casing and a muted core, never the day's
    // white street or orange main road drawn over them.
    EXPECT_GE(AlongFirstSegment(Way("Church Lane"), Rgb(0x90, 0x90, 0x90)), 15);
    EXPECT_GE(AlongFirstSegment(Way("Church Lane"), Rgb(0x50, 0x50, 0x50)), 15);
    EXPECT_EQ(AlongFirstSegment(Way("Church Lane"), Rgb(0xFF, 0xFF, 0xFF)), 0);
    EXPECT_GE(AlongFirstSegment(Way("Main Street"), Rgb(0xC0, 0x88, 0x40)), 15);
    EXPECT_EQ(AlongFirstSegment(Way("Main Street"), Rgb(0xFF, 0xC8, 0x70)), 0);
    EXPECT_GE(AlongFirstSegment(Way("Old Quarry Way"), Rgb(0xA8, 0x98, 0x50)), 15);
    EXPECT_EQ(AlongFirstSegment(Way("Old Quarry Way"), Rgb(0xFF, 0xF0, 0xA0)), 0);
    const Point fuel = Screen(Node("Lindmoor Fuel").Point());
    canvas.GetDC()->SelectFont(painter->GetFontCache().GetFontByKind(2, 0));
    const Size label = canvas.GetDC()->GetTextExtent(L"Lindmoor Fuel");
    EXPECT_GT(CountInk(Rect{fuel.x + 2, fuel.y, fuel.x + 2 + label.cx, fuel.y + label.cy}, false), 40)
        << "white labels";
}

} // namespace
