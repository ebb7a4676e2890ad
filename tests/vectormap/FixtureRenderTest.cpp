// The town map compiled by mkgmap, read from its IMG file and drawn through the screen
// painter in the built-in day and night schemes: areas of the finest level first, then
// lines, then points, as the atlas paints them. The pictures are kept in the build folder
// (render/fixture-town-day.png and render/fixture-town-night.png) for a person to look at.
#include "tests/display/DisplayTestSupport.h"
#include "tests/display/TestPng.h"
#include "tests/vectormap/Fixtures.h"
#include "tests/vectormap/OsmFile.h"

#include "platform/Paths.h"
#include "vectormap/IMGFile.h"

#include <filesystem>
#include <map>

using namespace display_test;
using imgtest::FixturePath;

namespace {

// SetUp opens the compiled map and its OSM source and notes which type each label received. After
// Render, a test works out from the OSM coordinates where an object should be on the screen, finds
// its style through the noted type, and compares the drawn pixels with that style. Img, Osm and
// PngName are virtual so that a derived fixture can run the same steps on another map; SetUp calls
// them after construction, when the overrides are in force.
class FixtureRender : public PainterTest {
protected:
    static constexpr int kW = 480;
    static constexpr int kH = 640;

    virtual const char* Img() const { return "town-cp1252.img"; }
    virtual const char* Osm() const { return "town.osm"; }
    virtual const char* PngName() const { return "fixture-town"; }

    void SetUp() override
    {
        PainterTest::SetUp();
        ASSERT_TRUE(file.Open(imgtest::Wide(FixturePath(Img()))));
        ASSERT_FALSE(file.GetMaps().empty());
        ASSERT_TRUE(osm.Load(FixturePath(Osm())));
        PutCenter(file.GetCentre());
        PutScale(4096);
        InitPainter();
        // ForEachFinest walks the subdivisions of each map, so they are read before its first use.
        for (const auto& map : file.GetMaps())
            map->GetTRE().ReadSubdivisions(nullptr, 0);
        // What the map holds, by label, to look up the types mkgmap gave.
        ForEachFinest([&](CIMGMap& map, const CTRESubdivision& s, const std::vector<uint8_t>& bytes) {
            std::vector<CMapObject> lines, areas;
            std::vector<CMapPoint> points;
            CRGNSubfile::DecodeSubdivision(s, bytes.data(), s.rgnLength, lines, areas, points);
            // Objects without a label are left out, and when several share a label the last one
            // decoded sets the type. A lookup is therefore clear only for labels whose objects all
            // have one type.
            for (const CMapObject& o : lines)
                if (o.GetLabel())
                    lineTypes[o.GetLabel()] = o.type;
            for (const CMapObject& o : areas)
                if (o.GetLabel())
                    areaTypes[o.GetLabel()] = o.type;
            for (const CMapPoint& p : points)
                if (const wchar_t* l = p.GetLabel(s))
                    pointTypes[l] = p.type;
            (void)map;
        });
    }

    // Calls f for each subdivision of a map's last level that can be read. The byte buffer is
    // local to one step, so f must not keep pointers into it.
    template <class F>
    void ForEachFinest(F&& f)
    {
        for (const auto& map : file.GetMaps()) {
            CTRESubfile& tre = map->GetTRE();
            if (tre.GetLevels().empty())
                continue;
            const uint8_t finest = tre.GetLevels().back().bits;
            for (const CTRESubdivision& s : tre.GetSubdivisions()) {
                if (s.bits != finest)
                    continue;
                std::vector<uint8_t> bytes;
                if (map->GetRGN().ReadSubdivision(s, bytes))
                    f(*map, s, bytes);
            }
        }
    }

    // Call this before At, LineCore or AreaFill: it loads the day or night scheme from which the
    // expected colours come, and draws the pixels they are compared with.
    void Render(bool night)
    {
        painter->LoadSchemeResources(night);
        BeginPass(kW, kH);
        // Each kind gets its own walk over all subdivisions. Painting all kinds of one subdivision
        // at once would let an area of the next cover lines and points already drawn.
        for (uint8_t kind : {uint8_t{128}, uint8_t{64}, uint8_t{16}})
            ForEachFinest([&](CIMGMap&, const CTRESubdivision& s, const std::vector<uint8_t>& bytes) {
                if (painter->IsRectVisible(s.bounds))
                    CRGNSubfile::PaintSubdivision(s, bytes.data(), s.rgnLength, kind, *painter);
            });
        painter->PaintScaleBar();
        painter->EndPaintPass();
        const std::string dir = std::string(TOLMO_BUILD_DIR) + "/render";
        std::filesystem::create_directories(dir);
        WritePng(dir + "/" + PngName() + (night ? "-night.png" : "-day.png"), kW, kH, [this](int x, int y) {
            const Color c = At(x, y);
            // The PNG writer gets opaque alpha in the top byte, then red, green and blue: pure
            // blue becomes 0xFF0000FF.
            return 0xFF000000u | (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c);
        });
    }

    const imgtest::OsmWay& Way(const std::string& name) const
    {
        for (const imgtest::OsmWay& w : osm.ways)
            if (w.tags.count("name") && w.tags.at("name") == name)
                return w;
        throw std::runtime_error("no way " + name);
    }
    GeoPoint NodePoint(const std::string& name) const
    {
        for (const auto& [id, n] : osm.nodes)
            if (n.tags.count("name") && n.tags.at("name") == name)
                return n.Point();
        throw std::runtime_error("no node " + name);
    }
    Point Screen(const GeoPoint& g) { return painter->GeoToScreen(g); }
    // Dark pixels in the cell where a point's label is drawn beside its icon.
    int PointLabelInk(const std::string& name)
    {
        const std::wstring label = platform::FromUtf8(name);
        // ASSERT needs a function returning void, so this one records the failure and goes on.
        EXPECT_TRUE(pointTypes.count(label)) << name;
        const CPointStyle* style = painter->GetScheme().FindPoint(pointTypes[label]);
        const Point p = Screen(NodePoint(name));
        const Point anchor = style ? Point{p.x - style->dx, p.y - style->dy} : p;
        canvas.GetDC()->SelectFont(painter->GetFontCache().GetFontByKind(2, 0));
        const Size sz = canvas.GetDC()->GetTextExtent(label.c_str());
        // With the anchor at (100, 100) and a text of 60 by 12, the cell runs from (100, 98) to
        // (164, 114), right and bottom excluded.
        return CountInk(Rect{anchor.x, anchor.y - 2, anchor.x + 4 + sz.cx, anchor.y + 2 + sz.cy}, true);
    }
    Point Centroid(const imgtest::OsmWay& w)
    {
        long long x = 0, y = 0;
        // A closed way repeats its first node at the end. Leaving out the last one keeps that
        // corner from counting twice: five node references give four corners, and n is 4. The way
        // needs at least two nodes, or n would not be positive.
        for (std::size_t i = 0; i + 1 < w.nodes.size(); ++i) {
            const Point p = Screen(osm.nodes.at(w.nodes[i]).Point());
            x += p.x;
            y += p.y;
        }
        const long long n = static_cast<long long>(w.nodes.size() - 1);
        return Point{int(x / n), int(y / n)};
    }
    int CountIn(Rect r, Color c) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += At(x, y) == c;
        return n;
    }
    int CountInk(Rect r, bool dark) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const Color c = At(x, y);
                const unsigned sum = RedOf(c) + GreenOf(c) + BlueOf(c);
                // The limits are 240 for dark and 528 for light, out of 765. Pure blue sums to
                // 255, so the water of the day scheme does not count as dark ink.
                n += dark ? sum < 3 * 0x50 : sum > 3 * 0xB0;
            }
        return n;
    }
    // Points from 20% to 40% along a way's first segment near which that colour shows.
    int AlongFirstSegment(const imgtest::OsmWay& w, Color c)
    {
        const Point a = Screen(osm.nodes.at(w.nodes[0]).Point());
        const Point b = Screen(osm.nodes.at(w.nodes[1]).Point());
        int n = 0;
        for (int i = 20; i <= 40; ++i) {
            // Multiplying before dividing keeps the fraction in whole numbers: 90 pixels at i = 20
            // give 18, whereas i / 100 alone would be 0.
            const int x = a.x + (b.x - a.x) * i / 100, y = a.y + (b.y - a.y) * i / 100;
            n += CountIn(Rect{x - 1, y - 1, x + 2, y + 2}, c) > 0;
        }
        return n;
    }
    Color LineCore(const std::wstring& label)
    {
        const CLineStyle* st = painter->GetScheme().FindLine(lineTypes.at(label));
        EXPECT_NE(st, nullptr) << "line type " << lineTypes.at(label);
        // The second pen's colour is taken if the style has one, otherwise the first pen's.
        // Without a style the 0 only avoids a null access; the test has already failed.
        return st ? (st->pen2 ? st->pen2 : st->pen)->GetColor() : 0;
    }
    Color AreaFill(const std::wstring& label)
    {
        const CAreaStyle* st = painter->GetScheme().FindArea(areaTypes.at(label));
        EXPECT_NE(st, nullptr) << "area type " << areaTypes.at(label);
        return st ? st->brush->GetColor() : 0;
    }

    CIMGFile file;
    imgtest::OsmFile osm;
    std::map<std::wstring, unsigned> lineTypes, areaTypes, pointTypes;
};

TEST_F(FixtureRender, DayPictureShowsTheLakeTheRoadsAndTheFuelStation)
{
    ASSERT_TRUE(areaTypes.count(L"Blue Lake"));
    ASSERT_TRUE(lineTypes.count(L"Main Street"));
    ASSERT_TRUE(pointTypes.count(L"Lindmoor Fuel"));
    Render(false);

    const Point lake = Centroid(Way("Blue Lake"));
    EXPECT_EQ(At(lake.x, lake.y + 14), AreaFill(L"Blue Lake")) << "water inside the lake";
    // The check above would pass with whatever brush the scheme holds; this one pins the colour
    // itself.
    EXPECT_EQ(AreaFill(L"Blue Lake"), Rgb(0, 0, 0xFF));
    // The loop takes 21 samples, of which 15 must show the colour.
    EXPECT_GE(AlongFirstSegment(Way("Main Street"), LineCore(L"Main Street")), 15) << "the road's colour";
    EXPECT_GE(AlongFirstSegment(Way("Linde"), LineCore(L"Linde")), 15) << "the river";

    const Point fuel = Screen(NodePoint("Lindmoor Fuel"));
    const CPointStyle* style = painter->GetScheme().FindPoint(pointTypes.at(L"Lindmoor Fuel"));
    ASSERT_TRUE(style && style->icon);
    CMemoryDC ref;
    ref.Ensure(CSharedDCPtr(), 32, 32);
    ref.GetDC()->FillRect(Rect{0, 0, 32, 32}, *Brush::CreateSolid(0xFFFFFF));
    ref.GetDC()->DrawIcon(0, 0, *style->icon);
    int same = 0, inked = 0;
    // The 32-pixel icon is expected centred on the anchor, with its top left corner 16 pixels up
    // and left. For x = 0 the columns searched are anchor.x - 17 to anchor.x - 15.
    const Point anchor{fuel.x - style->dx, fuel.y - style->dy};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // White in the reference is either bare background or white in the icon. The two
            // cannot be told apart, so neither is compared.
            const Color want = ref.GetDC()->GetPixel(x, y);
            if (want == 0xFFFFFF)
                continue;
            ++inked;
            // The map stores positions to its level's precision: allow a pixel.
            same += CountIn(Rect{anchor.x - 17 + x, anchor.y - 17 + y, anchor.x - 14 + x, anchor.y - 14 + y}, want) > 0;
        }
    // Without this, an icon that drew nothing would pass the next check, as 0 >= 0.
    EXPECT_GT(inked, 200);
    EXPECT_GE(same, inked * 8 / 10) << "the fuel icon at its point";
    canvas.GetDC()->SelectFont(painter->GetFontCache().GetFontByKind(2, 0));
    const Size label = canvas.GetDC()->GetTextExtent(L"Lindmoor Fuel");
    EXPECT_GT(CountInk(Rect{anchor.x, anchor.y - 2, anchor.x + 4 + label.cx, anchor.y + 2 + label.cy}, true), 40)
        << "the label beside it";
    EXPECT_TRUE(painter->GetUnknownPointTypes().empty());
}

TEST_F(FixtureRender, NightPictureDrawsTheSameMapDark)
{
    Render(true);
    const Point lake = Centroid(Way("Blue Lake"));
    EXPECT_EQ(At(lake.x, lake.y + 14), AreaFill(L"Blue Lake"));
    // The same label and type now give a darker blue, which shows that the night scheme was
    // loaded.
    EXPECT_EQ(AreaFill(L"Blue Lake"), Rgb(0, 0x20, 0x70));
    EXPECT_EQ(At(2, 2), 0u) << "the black background";
    EXPECT_GE(AlongFirstSegment(Way("Main Street"), LineCore(L"Main Street")), 15);
}

// The same town with UTF-8 labels in Cyrillic, Greek and accented Latin letters
// (render/fixture-unicode-day.png).
class UnicodeFixtureRender : public FixtureRender {
protected:
    const char* Img() const override { return "town-unicode.img"; }
    const char* Osm() const override { return "unicode.osm"; }
    const char* PngName() const override { return "fixture-unicode"; }
};

TEST_F(UnicodeFixtureRender, LabelsShowInTheirOwnScripts)
{
    // The names reach the painter as written in the OSM file.
    EXPECT_TRUE(lineTypes.count(L"\u0421\u0430\u0434\u043e\u0432\u0430\u044f \u0443\u043b\u0438\u0446\u0430"));
    EXPECT_TRUE(lineTypes.count(L"\u039f\u03b4\u03cc\u03c2 \u0395\u03c1\u03bc\u03bf\u03cd"));
    EXPECT_TRUE(areaTypes.count(L"Jard\u00edn Se\u00f1or\u00edo"));
    // PointLabelInk counts pixels on the canvas, so the picture has to be drawn first.
    Render(false);
    for (const char* name : {"Ταβέρνα Ελιά", "Заправка Ёлочка", "Hôtel Ærø Þórsmörk"})
        EXPECT_GT(PointLabelInk(name), 40) << name;
    EXPECT_TRUE(painter->GetUnknownPointTypes().empty());
}

} // namespace
