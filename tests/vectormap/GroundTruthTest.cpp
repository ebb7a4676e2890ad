// Every named way and point of our OSM files is found again in the maps that mkgmap compiled
// from them, decoded object by object at the finest level: with its label as the program shows
// it and its coordinates within the map's resolution.
#include "vectormap/IMGFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <map>

#include "platform/CharClass.h"
#include "platform/Paths.h"
#include "tests/vectormap/Fixtures.h"
#include "tests/vectormap/OsmFile.h"
#include "tests/vectormap/RecordingPainter.h"
#include "vectormap/RGNSubfile.h"

using namespace imgtest;

namespace {

enum class LabelStyle {
    SixBit,      // default: upper case only, shown with capitalised words, no accents
    CodePage,    // --code-page=1252 --lower-case: as written
    UpperCase,   // --latin1: upper case with accents
    Utf8,        // --unicode: as written, cut at 47 bytes between two characters
};

std::wstring FromUtf8(const std::string& s) { return platform::FromUtf8(s); }

// mkgmap writes 6-bit labels without accents.
wchar_t Unaccent(wchar_t c)
{
    static const std::map<wchar_t, wchar_t> fold = {
        {L'\u00e4', L'a'}, {L'\u00c4', L'A'}, {L'\u00e9', L'e'}, {L'\u00c9', L'E'},
        {L'\u00f6', L'o'}, {L'\u00d6', L'O'}, {L'\u00fc', L'u'}, {L'\u00dc', L'U'}};
    auto it = fold.find(c);
    return it == fold.end() ? c : it->second;
}

std::wstring Expected(const std::string& name, LabelStyle style)
{
    if (style == LabelStyle::Utf8) {
        size_t n = std::min<size_t>(name.size(), 47);
        while (n > 0 && n < name.size() && (static_cast<uint8_t>(name[n]) & 0xC0) == 0x80)
            --n;
        return FromUtf8(name.substr(0, n));
    }
    std::wstring text = FromUtf8(name);
    bool inWord = false;
    for (wchar_t& c : text) {
        switch (style) {
        case LabelStyle::SixBit:
            c = Unaccent(c);
            c = inWord ? platform::ToLower(c) : platform::ToUpper(c);
            break;
        case LabelStyle::CodePage:
        case LabelStyle::Utf8: break;
        case LabelStyle::UpperCase: c = platform::ToUpper(c); break;
        }
        inWord = platform::IsAlpha(c);
    }
    return text;
}

bool Near(const GeoPoint& a, const GeoPoint& b, int32_t tol)
{
    return std::abs(int64_t{a.lon} - b.lon) <= tol && std::abs(int64_t{a.lat} - b.lat) <= tol;
}

constexpr double kMetresPerUnit = 40007863.0 / 1073741824.0; // along a meridian
constexpr double kSimplifyMetres = 4.0;

// Distance in latitude units from q to the nearest segment of the objects, longitude scaled
// to the latitude.
template <typename It>
double DistanceToShape(const GeoPoint& q, It first, It last)
{
    const double c = std::cos(q.lat / 2982616.177777778 * M_PI / 180.0);
    double best = 1e300;
    for (auto it = first; it != last; ++it) {
        const auto& pts = it->second.points;
        for (size_t i = 0; i < pts.size(); ++i) {
            const GeoPoint& a = pts[i];
            const GeoPoint& b = pts[i + 1 < pts.size() ? i + 1 : i];
            const double ax = (a.lon - q.lon) * c, ay = a.lat - q.lat;
            const double bx = (b.lon - q.lon) * c, by = b.lat - q.lat;
            const double dx = bx - ax, dy = by - ay;
            const double len = dx * dx + dy * dy;
            double t = len > 0 ? -(ax * dx + ay * dy) / len : 0;
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
        }
    }
    return best;
}

struct Decoded {
    std::multimap<std::wstring, CMapObject> lines, areas;
    std::multimap<std::wstring, CMapPoint> points;
    std::vector<PaintedObject> direct;   // the same subdivisions, painted straight away
    std::vector<PaintedObject> fromCache; // and painted from the decoded objects
    int32_t tolerance = 0;
};

Decoded DecodeFinestLevel(CIMGMap& map)
{
    Decoded d;
    CTRESubfile& tre = map.GetTRE();
    tre.ReadSubdivisions(nullptr, 0);
    const uint8_t finest = tre.GetLevels().back().bits;
    d.tolerance = Unit(finest);
    RecordingPainter direct, cached;
    for (const CTRESubdivision& s : tre.GetSubdivisions()) {
        if (s.bits != finest)
            continue;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(map.GetRGN().ReadSubdivision(s, bytes));
        std::vector<CMapObject> lines, areas;
        std::vector<CMapPoint> points;
        CRGNSubfile::DecodeSubdivision(s, bytes.data(), s.rgnLength, lines, areas, points);
        for (auto& o : areas) {
            o.Paint(cached);
            d.areas.emplace(o.GetLabel() ? o.GetLabel() : L"", o);
        }
        for (auto& o : lines) {
            o.Paint(cached);
            d.lines.emplace(o.GetLabel() ? o.GetLabel() : L"", o);
        }
        for (auto& p : points) {
            const wchar_t* label = p.GetLabel(s);
            cached.PaintPoint(p.type, p.point, label);
            d.points.emplace(label ? label : L"", p);
        }
        for (uint8_t kind : {uint8_t{128}, uint8_t{64}, uint8_t{16}})
            CRGNSubfile::PaintSubdivision(s, bytes.data(), s.rgnLength, kind, direct);
    }
    EXPECT_EQ(direct.unbalanced, 0);
    d.direct = direct.objects;
    d.fromCache = cached.objects;
    return d;
}

void CheckMap(CIMGMap& map, const OsmFile& osm, LabelStyle style)
{
    Decoded d = DecodeFinestLevel(map);
    const int32_t tol = d.tolerance;
    size_t ways = 0, pois = 0;

    for (const OsmWay& w : osm.ways) {
        auto name = w.tags.find("name");
        if (name == w.tags.end())
            continue;
        ++ways;
        const std::wstring label = Expected(name->second, style);
        const bool area = w.nodes.front() == w.nodes.back();
        auto& objects = area ? d.areas : d.lines;
        auto [first, last] = objects.equal_range(label);
        ASSERT_NE(first, last) << "way " << w.id << " " << name->second;
        std::vector<GeoPoint> osmPoints;
        for (int64_t id : w.nodes)
            osmPoints.push_back(osm.nodes.at(id).Point());
        std::vector<GeoPoint> decoded;
        for (auto it = first; it != last; ++it)
            decoded.insert(decoded.end(), it->second.points.begin(), it->second.points.end());
        // The decoded shape and the OSM shape have the same points, within one map unit.
        for (const GeoPoint& p : decoded)
            EXPECT_TRUE(std::any_of(osmPoints.begin(), osmPoints.end(), [&](auto& q) { return Near(p, q, tol); }))
                << "way " << name->second << " has a point that the OSM way has not";
        // mkgmap drops nodes that lie within a few metres of the line through their
        // neighbours, but keeps the ends of every way.
        for (const GeoPoint& q : osmPoints)
            EXPECT_LE(DistanceToShape(q, first, last), kSimplifyMetres / kMetresPerUnit + tol)
                << "way " << name->second << " lost a node";
        EXPECT_TRUE(std::any_of(decoded.begin(), decoded.end(), [&](auto& p) { return Near(p, osmPoints.front(), tol); }));
        EXPECT_TRUE(std::any_of(decoded.begin(), decoded.end(), [&](auto& p) { return Near(p, osmPoints.back(), tol); }));
    }
    for (const auto& [id, n] : osm.nodes) {
        auto name = n.tags.find("name");
        if (name == n.tags.end())
            continue;
        ++pois;
        const std::wstring label = Expected(name->second, style);
        auto [first, last] = d.points.equal_range(label);
        ASSERT_NE(first, last) << "point " << id << " " << name->second;
        EXPECT_TRUE(std::any_of(first, last, [&](auto& e) { return Near(e.second.point, n.Point(), tol); }))
            << name->second;
    }
    EXPECT_GT(ways, 0u);

    // Direct painting gives the same objects as painting from the decoded objects (areas,
    // lines and points by pass; POI labels come from the POI records in both; the map's own
    // 0x4A area is left out of both).
    auto key = [](const PaintedObject& o) {
        return std::make_tuple(o.what, o.type, o.label, o.points.size(), o.points.front().lon, o.points.front().lat);
    };
    std::multiset<decltype(key(d.direct[0]))> direct, cached;
    for (const auto& o : d.direct)
        direct.insert(key(o));
    for (const auto& o : d.fromCache)
        cached.insert(key(o));
    EXPECT_EQ(direct, cached);
}

struct Fixture {
    const char* img;
    std::vector<const char*> osm;
    LabelStyle style;
};

} // namespace

TEST(GroundTruth, EveryNamedWayAndPointIsDecoded)
{
    // Text classes come from Unicode tables: the C locale must not change a single label.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_ALL, "C");
    const Fixture fixtures[] = {
        {"town.img", {"town.osm"}, LabelStyle::SixBit},
        {"town-route.img", {"town.osm"}, LabelStyle::SixBit},
        {"town-cp1252.img", {"town.osm"}, LabelStyle::CodePage},
        {"town-latin1.img", {"town.osm"}, LabelStyle::UpperCase},
        {"town-unicode.img", {"unicode.osm"}, LabelStyle::Utf8},
        {"gmapsupp.img", {"town.osm", "ostfeld.osm"}, LabelStyle::SixBit},
        {"grid.img", {"grid.osm"}, LabelStyle::SixBit},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.img);
        CIMGFile file;
        ASSERT_TRUE(file.Open(Wide(FixturePath(f.img))));
        ASSERT_EQ(file.GetMaps().size(), f.osm.size());
        for (size_t m = 0; m < f.osm.size(); ++m) {
            SCOPED_TRACE(f.osm[m]);
            OsmFile osm;
            ASSERT_TRUE(osm.Load(OsmPath(f.osm[m])));
            CheckMap(*file.GetMaps()[m], osm, f.style);
        }
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(GroundTruth, CodePageLabelsKeepTheirAccentsInTheCLocale)
{
    std::setlocale(LC_ALL, "C");
    CIMGFile file;
    ASSERT_TRUE(file.Open(Wide(FixturePath("town-cp1252.img"))));
    Decoded d = DecodeFinestLevel(*file.GetMaps()[0]);
    EXPECT_EQ(d.points.count(L"Caf\u00e9 Rosa"), 1u);
    EXPECT_EQ(d.lines.count(L"Br\u00fcckenweg"), 1u);
    // The first road of the NET file is named through NET offset 0.
    CIMGFile routed;
    ASSERT_TRUE(routed.Open(Wide(FixturePath("town-route.img"))));
    Decoded r = DecodeFinestLevel(*routed.GetMaps()[0]);
    EXPECT_EQ(r.lines.count(L"Main Street"), 1u);
}
