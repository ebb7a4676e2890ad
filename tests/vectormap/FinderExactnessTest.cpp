// The finder over whole maps against plain answers worked out from everything the map paints:
// the area that holds a target by an exact point-in-polygon test, the nearest line by measuring
// every segment of every line.
#include "vectormap/ObjectFinder.h"

#include "foundation/Geodesy.h"
#include "tests/support/TempDir.h"
#include "tests/vectormap/Fixtures.h"
#include "tests/vectormap/ImgBuilder.h"
#include "tests/vectormap/RecordingPainter.h"
#include "tests/vectormap/TreEdit.h"
#include "vectormap/Atlas.h"
#include "vectormap/LittleEndian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using imgtest::PaintedObject;
using imgtest::RecordingPainter;

// Small and deterministic: the same targets on every run.
struct Lcg {
    uint64_t state;
    uint32_t Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    int64_t Between(int64_t lo, int64_t hi)
    {
        return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
};

// On the outline (exactly) or inside by the crossings of a ray to the east, each edge taken
// from its lower end up to but without its upper end.
bool RingHolds(const std::vector<GeoPoint>& ring, const GeoPoint& t)
{
    bool inside = false;
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const GeoPoint& a = ring[i];
        const GeoPoint& b = ring[(i + 1) % n];
        const int64_t ax = int64_t{a.lon} - t.lon, ay = int64_t{a.lat} - t.lat;
        const int64_t bx = int64_t{b.lon} - t.lon, by = int64_t{b.lat} - t.lat;
        const __int128 cross = static_cast<__int128>(ax) * by - static_cast<__int128>(ay) * bx;
        if (cross == 0 && std::min(ax, bx) <= 0 && std::max(ax, bx) >= 0 && std::min(ay, by) <= 0 &&
            std::max(ay, by) >= 0)
            return true;
        if ((ay > 0) != (by > 0)) {
            // The crossing's longitude, from the target, is cross / (by - ay).
            const bool east = by > ay ? cross > 0 : cross < 0;
            if (east)
                inside = !inside;
        }
    }
    return inside;
}

// Metres from the target to the segment in the program's flat measure, worked out apart from
// the finder: the nearest point of the segment by clamping, then its distance.
double SegmentMetres(const GeoPoint& t, const GeoPoint& a, const GeoPoint& b)
{
    const double c = CosPercent(static_cast<int>((int64_t{a.lat} + b.lat) / 2)) / 100.0;
    const double ax = a.lon * c, ay = a.lat, bx = b.lon * c, by = b.lat, tx = t.lon * c, ty = t.lat;
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    const double u = len2 == 0 ? 0 : std::clamp(((tx - ax) * dx + (ty - ay) * dy) / len2, 0.0, 1.0);
    return std::hypot(tx - (ax + u * dx), ty - (ay + u * dy)) * 39062.0 / (1 << 20);
}

double LineMetres(const PaintedObject& line, const GeoPoint& t)
{
    double best = 1e12;
    for (size_t i = 1; i < line.points.size(); ++i)
        best = std::min(best, SegmentMetres(t, line.points[i - 1], line.points[i]));
    return best;
}

struct Painted {
    std::vector<PaintedObject> areas, lines;
};

Painted Record(CAtlas& atlas)
{
    Painted p;
    for (uint8_t kind : {uint8_t{128}, uint8_t{64}}) {
        RecordingPainter rec;
        atlas.PrepareView(4, rec, nullptr);
        atlas.Draw(kind, false);
        for (PaintedObject& o : rec.objects)
            if (o.what == 'A' && o.type != 0x4A && o.type != 0x4B)
                p.areas.push_back(std::move(o));
            else if (o.what == 'L')
                p.lines.push_back(std::move(o));
    }
    return p;
}

// One search as a hold makes it: the maps and their level chosen through the view, then
// (narrowed) the walk kept to what may hold an answer near the target.
CObjectFinder::Result Search(CAtlas& atlas, IPainter& view, const GeoPoint& t, double metres, uint8_t kind,
                             bool direct, bool narrowed = true)
{
    CObjectFinder finder(&view, t, metres);
    atlas.PrepareView(4, finder, nullptr);
    if (narrowed)
        finder.NarrowToTarget();
    atlas.Draw(kind, direct);
    atlas.PrepareView(4, view, nullptr); // the atlas keeps no painter that is gone
    return finder.GetResult();
}

// Targets anywhere on the map, and as many on or a few units off the latitude of a vertex,
// where a crossing test that rounds goes wrong.
std::vector<GeoPoint> Targets(const GeoRect& b, const Painted& p, int count)
{
    Lcg rng{12345};
    std::vector<GeoPoint> targets;
    std::vector<GeoPoint> vertices;
    for (const PaintedObject& o : p.areas)
        vertices.insert(vertices.end(), o.points.begin(), o.points.end());
    for (int i = 0; i < count; ++i) {
        const auto lon = static_cast<int32_t>(rng.Between(b.minLon, b.maxLon));
        int32_t lat = static_cast<int32_t>(rng.Between(b.minLat, b.maxLat));
        if (i % 2 == 1 && !vertices.empty()) {
            static const int kOff[] = {0, 1, -1, 40, -40, 200, -200};
            lat = vertices[rng.Next() % vertices.size()].lat + kOff[rng.Next() % 7];
        }
        targets.emplace_back(lon, lat);
    }
    return targets;
}

// A fixture of ours, or a real map from the shared test data when that folder is there.
std::string MapPath(const std::string& name)
{
    if (name.rfind("shared:", 0) == 0)
        return std::string(TOLMO_SHARED_TESTDATA) + "/img/" + name.substr(7);
    return imgtest::FixturePath(name);
}

class FinderExactness : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        path = MapPath(GetParam());
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << path << " is not there";
    }
    std::string path;
};
using AreaExactness = FinderExactness;
using LineExactness = FinderExactness;

TEST_P(AreaExactness, TheAreaFoundHoldsTheTargetAndNoLaterAreaDoes)
{
    RecordingPainter view;
    CAtlas atlas;
    ASSERT_TRUE(atlas.AddMap(imgtest::Wide(path), view));
    const Painted painted = Record(atlas);
    ASSERT_GE(painted.areas.size(), 2u);
    int inside = 0, wrong = 0;
    const std::vector<GeoPoint> targets = Targets(atlas.GetEntries().front().file.GetBounds(), painted, 3000);
    for (size_t i = 0; i < targets.size(); ++i) {
        const GeoPoint& t = targets[i];
        // A later area that holds the target replaces an earlier one.
        const PaintedObject* expected = nullptr;
        for (const PaintedObject& a : painted.areas)
            if (RingHolds(a.points, t))
                expected = &a;
        for (bool direct : {false, true}) {
            const CObjectFinder::Result r = Search(atlas, view, t, 0.0, 128, direct);
            const bool same = r.found == (expected != nullptr) &&
                              (!expected || (r.label == expected->label && r.type == static_cast<int>(expected->type)));
            if (!same && ++wrong <= 5)
                ADD_FAILURE() << "target " << t.lon << "," << t.lat << (direct ? " direct" : " cached") << ": found "
                              << r.found << " type " << r.type << ", expected "
                              << (expected ? static_cast<int>(expected->type) : -1);
        }
        inside += expected != nullptr;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inside, 50) << "the targets must fall into areas for the comparison to count";
}

TEST_P(LineExactness, TheLineFoundIsTheNearestWithinAMetre)
{
    RecordingPainter view;
    CAtlas atlas;
    ASSERT_TRUE(atlas.AddMap(imgtest::Wide(path), view));
    const Painted painted = Record(atlas);
    ASSERT_GT(painted.lines.size(), 3u);
    int found = 0, wrong = 0;
    for (double metres : {100.0, 1000.0}) {
        // Fewer targets on large maps: every target measures every line.
        const int count = static_cast<int>(std::clamp<size_t>(1000000 / painted.lines.size(), 200, 1500));
        for (const GeoPoint& t : Targets(atlas.GetEntries().front().file.GetBounds(), painted, count)) {
            double nearest = 1e12;
            for (const PaintedObject& l : painted.lines)
                nearest = std::min(nearest, LineMetres(l, t));
            for (bool direct : {false, true}) {
                const CObjectFinder::Result r = Search(atlas, view, t, metres, 64, direct);
                if (std::abs(nearest - metres) < 1.0)
                    continue; // at the limit either answer holds
                bool ok = r.found == (nearest < metres);
                if (ok && r.found) {
                    // The nearest of the lines that carry the answer's label and type.
                    double answer = 1e12;
                    for (const PaintedObject& l : painted.lines)
                        if (l.label == r.label && static_cast<int>(l.type) == r.type)
                            answer = std::min(answer, LineMetres(l, t));
                    ok = answer <= nearest + 1.0;
                    if (!ok && ++wrong <= 5)
                        ADD_FAILURE() << "target " << t.lon << "," << t.lat << (direct ? " direct" : " cached")
                                      << ": the answer lies " << answer << " m off, the nearest line " << nearest
                                      << " m";
                } else if (!ok && ++wrong <= 5) {
                    ADD_FAILURE() << "target " << t.lon << "," << t.lat << ": found " << r.found << ", nearest "
                                  << nearest << " m";
                }
                found += r.found;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(found, 200) << "the targets must find lines for the comparison to count";
}

// A copy of a map whose subdivisions keep their centres but store half their width and
// height, as some compilers leave the bounds short of the objects (and a parent's short of its
// children's); with mapBounds, the map's own bounds lose a fifth on each side as well.
std::vector<uint8_t> WithShortBounds(const std::string& path, bool mapBounds)
{
    return imgtest::EditTre(path, [&](const imgtest::TreByte& byte, const std::vector<imgtest::TreRecord>& records) {
        if (mapBounds) {
            // North, east, south and west at 0x15, 0x18, 0x1B and 0x1E, 24 bits each.
            auto get = [&](uint64_t o) {
                const uint32_t v = *byte(o) | *byte(o + 1) << 8 | uint32_t{*byte(o + 2)} << 16;
                return static_cast<int32_t>(v << 8) >> 8;
            };
            auto put = [&](uint64_t o, int32_t v) {
                for (int i = 0; i < 3; ++i)
                    *byte(o + i) = static_cast<uint8_t>(v >> (8 * i));
            };
            const int32_t north = get(0x15), east = get(0x18), south = get(0x1B), west = get(0x1E);
            const int32_t dy = (north - south) / 5, dx = (east - west) / 5;
            put(0x15, north - dy);
            put(0x18, east - dx);
            put(0x1B, south + dy);
            put(0x1E, west + dx);
        }
        for (const imgtest::TreRecord& r : records)
            // Half width at record byte 10 (bit 15 is the terminating flag), half height at 12.
            for (uint64_t field : {r.at + 10, r.at + 12}) {
                uint8_t* lo = byte(field);
                uint8_t* hi = byte(field + 1);
                if (!lo || !hi)
                    continue;
                const unsigned v = *lo | *hi << 8;
                const unsigned flag = field == r.at + 10 ? v & 0x8000 : 0;
                const unsigned half = ((v & 0x7FFF) / 2) | flag;
                *lo = static_cast<uint8_t>(half);
                *hi = static_cast<uint8_t>(half >> 8);
            }
    });
}

// A search that skips maps and subdivisions by their bounds finds what the walk through everything
// finds, on a map whose stored bounds are short.
TEST(FinderPruning, ShortStoredBoundsChangeNoAnswer)
{
    TempDir dir;
    for (const char* name : {"woods.img", "grid.img"})
        for (bool mapBounds : {false, true}) {
            SCOPED_TRACE(std::string(name) + (mapBounds ? " with short map bounds" : ""));
            const std::filesystem::path copy = dir / (std::string(mapBounds ? "short-map-" : "short-") + name);
            imgtest::WriteFile(copy, WithShortBounds(imgtest::FixturePath(name), mapBounds));
            RecordingPainter view;
            CAtlas atlas;
            ASSERT_TRUE(atlas.AddMap(copy.wstring(), view));
            const Painted painted = Record(atlas);
            struct Query {
                uint8_t kind;
                double metres;
            };
            const Query queries[] = {{128, 0.0}, {64, 100.0}, {64, 1000.0}, {16, 300.0}};
            int found = 0, differ = 0;
            // Over the map's true extent: the copy's own bounds may be short of it.
            CIMGFile original;
            ASSERT_TRUE(original.Open(imgtest::Wide(imgtest::FixturePath(name))));
            for (const GeoPoint& t : Targets(original.GetBounds(), painted, 300)) {
                for (const Query& s : queries) {
                    const CObjectFinder::Result a = Search(atlas, view, t, s.metres, s.kind, false, false);
                    for (bool direct : {false, true}) {
                        const CObjectFinder::Result n = Search(atlas, view, t, s.metres, s.kind, direct);
                        if ((a.found != n.found || a.label != n.label || a.type != n.type || a.point != n.point) &&
                            ++differ <= 5)
                            ADD_FAILURE() << "target " << t.lon << "," << t.lat << " kind " << int(s.kind)
                                          << (direct ? " direct" : " cached") << ": " << a.found << " type " << a.type
                                          << " without pruning, " << n.found << " type " << n.type << " with it";
                    }
                    found += a.found;
                }
            }
            EXPECT_EQ(differ, 0);
            EXPECT_GT(found, 150);
        }
}

std::string ParamName(const ::testing::TestParamInfo<const char*>& info)
{
    std::string name = info.param;
    name = name.substr(name.find(':') + 1);
    return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Maps, AreaExactness, ::testing::Values("woods.img", "town.img", "shared:mkgmap_reference.img"),
                         ParamName);
INSTANTIATE_TEST_SUITE_P(Maps, LineExactness,
                         ::testing::Values("woods.img", "town.img", "grid.img", "shared:mkgmap_reference.img"),
                         ParamName);

} // namespace
