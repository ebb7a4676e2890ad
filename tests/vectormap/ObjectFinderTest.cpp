#include "vectormap/ObjectFinder.h"

#include "foundation/Geodesy.h"
#include "vectormap/Atlas.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The map view's side: everything is visible.
class AllVisible : public IPainter {
public:
    void StartPolygon(unsigned, const wchar_t*) override {}
    void StartPolyline(unsigned, const wchar_t*) override {}
    void FinishObject() override {}
    void AddPoint(const GeoPoint&) override {}
    // Reads the flag at the time of the call, so a test can hide everything after a finder has
    // been built on this view.
    bool IsRectVisible(const GeoRect&) override { return visible; }
    void SetCenter(const GeoPoint&, bool) override {}
    void PaintPoint(unsigned, const GeoPoint&, const wchar_t*) override {}
    void ForceLabel() override {}
    // Fills the caller's rectangle and returns a reference to that same object. The odd values 1,
    // 2, 3, 4 make it easy to see that an answer came from here.
    const GeoRect& GetViewRect(GeoRect& r) override { return r = GeoRect(1, 2, 3, 4); }
    bool visible = true;
};

// Roughly metres north and east of a point at 50 degrees north, 10 east.
GeoPoint At(double eastMetres, double northMetres)
{
    // Units per degree divided by metres per degree, about 26.82 units to the metre. A degree of
    // longitude is shorter at 50 degrees north by the cosine 0.6428, so 100 m is about 2682 units
    // northwards but 4173 eastwards. The casts cut off fractions, so positions are good to about a
    // unit.
    const double unitsPerMetre = 2982616.177777778 / 111194.9;
    return GeoPoint(static_cast<int32_t>(10 * 2982616.177777778 + eastMetres * unitsPerMetre / 0.6428),
                    static_cast<int32_t>(50 * 2982616.177777778 + northMetres * unitsPerMetre));
}

// Keeps the call order of a drawn polyline: start, points, finish. Type and label are given at the
// start and belong to the points up to FinishObject.
void Line(IPainter& p, unsigned type, const wchar_t* label, std::vector<GeoPoint> pts)
{
    p.StartPolyline(type, label);
    for (const GeoPoint& g : pts)
        p.AddPoint(g);
    p.FinishObject();
}

// The rings passed here don't repeat their first corner, so the finder has to join the last point
// to the first by itself.
void Area(IPainter& p, unsigned type, const wchar_t* label, std::vector<GeoPoint> pts)
{
    p.StartPolygon(type, label);
    for (const GeoPoint& g : pts)
        p.AddPoint(g);
    p.FinishObject();
}

// The point is 500 m away and the road passes 300 m to the north, both beyond the 100 m radius.
// The label must then be an empty string.
TEST(ObjectFinder, NothingWithinTheDistanceFindsNothing)
{
    AllVisible view;
    CObjectFinder f(&view, At(0, 0), 100.0);
    f.PaintPoint(0x2A00, At(500, 0), L"Far");
    Line(f, 6, L"Far road", {At(-500, 300), At(500, 300)});
    EXPECT_FALSE(f.GetResult().found);
    EXPECT_EQ(f.GetResult().label, L"");
}

TEST(ObjectFinder, TheNearestPointWinsEvenWithoutALabel)
{
    AllVisible view;
    CObjectFinder f(&view, At(0, 0), 100.0);
    f.PaintPoint(0x2A00, At(50, 0), L"Cafe");
    EXPECT_EQ(f.GetResult().label, L"Cafe");
    // Nearer than the cafe at 50 m, so it takes over completely: the null label becomes an empty
    // string and the old label must not linger.
    f.PaintPoint(0x2F01, At(10, 0), nullptr);
    const CObjectFinder::Result r = f.GetResult();
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.label, L"");
    EXPECT_EQ(r.type, 0x2F01);
    EXPECT_EQ(r.point, At(10, 0));
    // Within the radius and labelled, but 30 m is farther than the 10 m already held, so the
    // result stays.
    f.PaintPoint(0x2A00, At(30, 0), L"Farther");
    EXPECT_EQ(f.GetResult().type, 0x2F01);
}

TEST(ObjectFinder, TheNearestLineWinsAndTheFirstOfEqualOnesStays)
{
    AllVisible view;
    CObjectFinder f(&view, At(0, 0), 100.0);
    Line(f, 6, L"North", {At(-200, 40), At(200, 40)});
    // As far to the south as the first line is to the north, 40 m. Being no nearer, it does not
    // replace the one that came first.
    Line(f, 6, L"South", {At(-200, -40), At(200, -40)});
    EXPECT_EQ(f.GetResult().label, L"North");
    // A bent line whose nearest place is its middle vertex, 20 m north of the target, where the
    // two segments meet.
    Line(f, 5, L"Near", {At(-200, 20), At(0, 20), At(200, 25)});
    EXPECT_EQ(f.GetResult().label, L"Near");
    EXPECT_EQ(f.GetResult().type, 5);
}

TEST(ObjectFinder, AreasHoldTheTargetByParityAndTheirEdgesCountAsInside)
{
    AllVisible view;
    // A square 200 m wide around the origin of At, given by its four corners. The blocks below
    // move the target and keep the square.
    const std::vector<GeoPoint> square = {At(-100, -100), At(100, -100), At(100, 100), At(-100, 100)};
    {
        CObjectFinder f(&view, At(0, 0), 100.0);
        Area(f, 0x50, L"Wood", square);
        EXPECT_TRUE(f.GetResult().found);
        EXPECT_EQ(f.GetResult().label, L"Wood");
        // The pond begins 10 m away, well within the radius of 100 m, but for an area nearness is
        // not enough: it has to hold the target.
        Area(f, 0x3C, L"Pond", {At(10, -10), At(30, -10), At(30, 10), At(10, 10)}); // beside the target
        EXPECT_EQ(f.GetResult().label, L"Wood");
        // The closing side of this triangle, from (10, 10) back to (-10, -10), passes through the
        // target but for the rounding in At.
        Area(f, 0x17, L"Park", {At(-10, -10), At(10, -10), At(10, 10)});
        EXPECT_EQ(f.GetResult().label, L"Park") << "a later containing area replaces an earlier one";
    }
    {
        CObjectFinder f(&view, At(200, 0), 100.0);
        Area(f, 0x50, L"Wood", square);
        EXPECT_FALSE(f.GetResult().found);
    }
    {
        // Taking the longitude from the corner itself puts the target on the edge to the exact
        // unit.
        const GeoPoint corner = At(100, -100);
        CObjectFinder f(&view, GeoPoint(corner.lon, At(0, 0).lat), 100.0);
        Area(f, 0x50, L"Wood", square);
        EXPECT_TRUE(f.GetResult().found) << "on the east edge";
    }
    {
        // A vertex exactly at the target's latitude, passed straight through.
        CObjectFinder f(&view, At(0, 0), 100.0);
        const GeoPoint t = At(0, 0);
        // The target's latitude runs through the east and west vertices, where two edges meet.
        // Counting both edges at such a vertex would spoil the parity, so a vertex passed straight
        // through must count as one crossing.
        Area(f, 0x50, L"Diamond",
             {GeoPoint(t.lon, t.lat - 5000), GeoPoint(t.lon + 5000, t.lat), GeoPoint(t.lon, t.lat + 5000),
              GeoPoint(t.lon - 5000, t.lat)});
        EXPECT_TRUE(f.GetResult().found);
        // 1000 units beyond the east vertex but still on its latitude, so both vertices lie on the
        // same side of the target and their crossings must cancel out.
        CObjectFinder g(&view, GeoPoint(t.lon + 6000, t.lat), 100.0);
        Area(g, 0x50, L"Diamond",
             {GeoPoint(t.lon, t.lat - 5000), GeoPoint(t.lon + 5000, t.lat), GeoPoint(t.lon, t.lat + 5000),
              GeoPoint(t.lon - 5000, t.lat)});
        EXPECT_FALSE(g.GetResult().found) << "east of the diamond";
        CObjectFinder h(&view, GeoPoint(t.lon + 5000, t.lat), 100.0);
        Area(h, 0x50, L"Diamond",
             {GeoPoint(t.lon, t.lat - 5000), GeoPoint(t.lon + 5000, t.lat), GeoPoint(t.lon, t.lat + 5000),
              GeoPoint(t.lon - 5000, t.lat)});
        EXPECT_TRUE(h.GetResult().found) << "on a vertex";
    }
    {
        // A vertex on the target's latitude where the ring turns back does not count.
        const GeoPoint t = At(0, 0);
        CObjectFinder f(&view, t, 100.0);
        // The tip is 4000 units west of the target at the same latitude and both other corners are
        // 5000 units south, so the target is above the wedge. One crossing counted at the tip
        // would wrongly put it inside.
        Area(f, 0x50, L"Wedge",
             {GeoPoint(t.lon - 9000, t.lat - 5000), GeoPoint(t.lon - 4000, t.lat), GeoPoint(t.lon + 1000, t.lat - 5000)});
        EXPECT_FALSE(f.GetResult().found);
    }
    {
        // Large coordinates are reduced before the cross product.
        CObjectFinder f(&view, GeoPoint(0, 0), 100.0);
        // The south side is 2^29 units long and lies 2^27 units from the target, which makes a
        // product of 2^56, far beyond 32 bits.
        Area(f, 0x28, L"Ocean",
             {GeoPoint(-0x10000000, -0x8000000), GeoPoint(0x10000000, -0x8000000), GeoPoint(0x10000000, 0x8000000),
              GeoPoint(-0x10000000, 0x8000000)});
        EXPECT_TRUE(f.GetResult().found);
    }
}

// Rings that meet the target's latitude at their vertices give the same answer whichever
// vertex they start from and whichever way they run.
TEST(ObjectFinder, AreasAnswerTheSameFromEveryStartingVertex)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> ring; // (east, north) offsets from the target
        bool inside;
    };
    const Case cases[] = {
        {"diamond around the target", {{-1000, 0}, {0, 1000}, {1000, 0}, {0, -1000}}, true},
        {"diamond east of the target", {{500, 0}, {1500, 1000}, {2500, 0}, {1500, -1000}}, false},
        {"diamond west of the target", {{-2500, 0}, {-1500, 1000}, {-500, 0}, {-1500, -1000}}, false},
        {"diamond with the target on its west vertex", {{0, 0}, {1000, 1000}, {2000, 0}, {1000, -1000}}, true},
        {"edge along the latitude west of the target", {{-1000, 0}, {-500, 0}, {0, 1000}, {1000, 0}, {0, -1000}}, true},
        {"edge along the latitude, target outside", {{-3000, 0}, {-2000, 0}, {-1500, 1000}, {-1000, 0}, {-1500, -1000}},
         false},
        {"vertex touching the latitude from above, west", {{-1000, 0}, {0, 1000}, {1000, 1000}}, false},
        {"vertex touching the latitude from below, west", {{-1000, 0}, {1000, -1000}, {0, -1000}}, false},
        {"notch reaching the latitude west of the target",
         {{-2000, -1000}, {2000, -1000}, {2000, 1000}, {-2000, 1000}, {-1000, 0}}, true},
        {"two vertices on the latitude, one each side",
         {{-1000, 0}, {0, 500}, {1000, 0}, {1000, 800}, {-1000, 800}}, false},
        // Vertices a few metres off the target's latitude, the target a kilometre or more
        // from them: the side of a crossing is exact however far its edge lies.
        {"far diamond east, its west vertex just north", {{30000, 50}, {40000, 10000}, {50000, 50}, {40000, -10000}},
         false},
        {"far diamond west, its east vertex just north",
         {{-90000, 50}, {-60000, 30000}, {-30000, 50}, {-60000, -30000}}, false},
        {"large diamond around, its vertices just south", {{-40000, -50}, {0, 40000}, {40000, -50}, {0, -40000}},
         true},
        {"flat edge crossing east of the target, its west end north",
         {{-2000, 200}, {60000, -300}, {60000, 5000}, {-2000, 5000}}, false},
        {"long flat edge one unit north of the target", {{-62000, -99}, {62000, 101}, {62000, -5000}, {-62000, -5000}},
         true},
        {"long flat edge one unit south of the target",
         {{-62000, -101}, {62000, 99}, {62000, -5000}, {-62000, -5000}}, false},
        {"long flat edge through the target", {{-62000, -100}, {62000, 100}, {62000, -5000}, {-62000, -5000}}, true},
        {"edge of 220 km passing one unit south",
         {{-3000000, -21}, {3000000, 19}, {3000000, -900000}, {-3000000, -900000}}, false},
    };
    AllVisible view;
    const GeoPoint t(100 * 2982616, 45 * 2982616);
    for (const Case& c : cases) {
        const size_t n = c.ring.size();
        for (bool reversed : {false, true}) {
            for (size_t start = 0; start < n; ++start) {
                std::vector<GeoPoint> pts;
                for (size_t k = 0; k < n; ++k) {
                    const size_t i = reversed ? (start + n - k) % n : (start + k) % n;
                    pts.emplace_back(t.lon + c.ring[i].first, t.lat + c.ring[i].second);
                }
                CObjectFinder f(&view, t, 100.0);
                Area(f, 0x50, L"Area", pts);
                EXPECT_EQ(f.GetResult().found, c.inside)
                    << c.what << ", from vertex " << start << (reversed ? ", reversed" : "");
            }
        }
    }
}

// Uses the square that counts as a hit when its type is 0x50, with the same target, so the type
// alone makes the difference here.
TEST(ObjectFinder, BackgroundAreasAreNeverReported)
{
    AllVisible view;
    CObjectFinder f(&view, At(0, 0), 100.0);
    const std::vector<GeoPoint> square = {At(-100, -100), At(100, -100), At(100, 100), At(-100, 100)};
    Area(f, 0x4B, L"Background", square);
    Area(f, 0x4A, L"Definition", square);
    EXPECT_FALSE(f.GetResult().found);
}

TEST(ObjectFinder, VisibilityAndTheViewComeFromTheMapView)
{
    AllVisible view;
    CObjectFinder f(&view, At(0, 0), 100.0);
    EXPECT_TRUE(f.IsRectVisible(GeoRect()));
    // Changed after the finder was built: the finder must ask the view again at each call and not
    // keep its first answer.
    view.visible = false;
    EXPECT_FALSE(f.IsRectVisible(GeoRect()));
    GeoRect r;
    EXPECT_EQ(f.GetViewRect(r), GeoRect(1, 2, 3, 4));
    f.SetCenter(At(5, 5), true); // does nothing
    f.ForceLabel();
}

TEST(PointToSegmentDistance, EndsCoincideOrLieBeyondTheTarget)
{
    // The ends are measured as the flat measure does, without its whole metres.
    const GeoPoint t = At(0, 0);
    EXPECT_NEAR(PointToSegmentDistance(t, At(30, 40), At(30, 40)), GetFlatDistance(At(30, 40), t), 1.0);
    EXPECT_NEAR(PointToSegmentDistance(t, At(30, 40), At(30, 40)), 50.0, 1.0);
    // Beyond the end: the distance to that end, not to the extended line.
    EXPECT_NEAR(PointToSegmentDistance(t, At(100, 10), At(300, 10)), GetFlatDistance(At(100, 10), t), 1.0);
    EXPECT_NEAR(PointToSegmentDistance(t, At(-300, 10), At(-100, 10)), GetFlatDistance(At(-100, 10), t), 1.0);
    EXPECT_NEAR(PointToSegmentDistance(t, At(-300, 50), At(300, 50)), 50.0, 2.0);
}

// A short segment far off, nearly end-on to the target: three sides rounded to whole metres
// cannot tell that the target lies beyond its end, so the distance would be the one to the
// infinite line through it.
TEST(PointToSegmentDistance, ATargetBeyondAFarShortSegmentIsMeasuredToItsEnd)
{
    struct Case {
        double ax, ay, bx, by;
    };
    const Case cases[] = {
        {3, 700, 4, 703},      {0.3, 699, 0.5, 702},   {-2, 1500, -1, 1496}, {5, -900, 5.5, -905},
        {699, 2, 702, 2.5},    {-2500, 1, -2505, 1.3}, {10, 400, 12, 399},   {0, 5000, 1, 5010},
    };
    const GeoPoint t = At(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ax) + "," + std::to_string(c.ay));
        const GeoPoint a = At(c.ax, c.ay), b = At(c.bx, c.by);
        const double nearer = std::min(GetFlatDistance(a, t), GetFlatDistance(b, t));
        for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, a}})
            EXPECT_NEAR(PointToSegmentDistance(t, p, q), nearer, 1.0 + nearer * 0.002);
    }
}

TEST(PointToSegmentDistance, ALongStraightRoadKeepsItsDistance)
{
    // Long segments, as a map keeps of a straight road, with the target well inside them:
    // the height is the distance, not the rounding of three long sides.
    struct Case {
        double west, east, north;
    };
    const Case cases[] = {
        {-2200, 2200, 90}, {-2200, 2200, 6}, {-300, 4000, 30}, {-9000, 9000, 150}, {-40000, 40000, 500},
    };
    const GeoPoint t = At(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.west) + ".." + std::to_string(c.east) + " at " + std::to_string(c.north));
        const double d = PointToSegmentDistance(t, At(c.west, c.north), At(c.east, c.north));
        // The slack grows with the distance, 1 m plus 2 percent: 1.12 m for the road 6 m away, 11
        // m for the one at 500 m.
        EXPECT_NEAR(d, c.north, 1.0 + c.north * 0.02);
        // Swapping the ends must not change the answer by more than a millionth of a metre.
        EXPECT_NEAR(PointToSegmentDistance(t, At(c.east, c.north), At(c.west, c.north)), d, 1e-6);
    }
}

TEST(ObjectFinder, ANearShortStreetBeatsALongStraightRoadFartherOff)
{
    // A 4.4 km straight main road 90 m north and a side street 6 m east, as a town map has
    // them near a junction: the street is the nearest line.
    AllVisible view;
    // With a radius of 19 m the main road at 90 m is out of reach, and could win only if its
    // distance came out far too small.
    CObjectFinder f(&view, At(0, 0), 19.0);
    Line(f, 2, L"Hauptstrasse", {At(-2200, 90), At(2200, 90)});
    // Runs north to south past the target, so the nearest place is in the middle of the segment, 6
    // m east, and not at either end.
    Line(f, 6, L"Lindenstrasse", {At(6, 90), At(6, -130)});
    const CObjectFinder::Result r = f.GetResult();
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.label, L"Lindenstrasse");
}

} // namespace

// The search around a position alone: its area holds every point that the flat measure puts
// within the distance, at any latitude, and the finder sees what meets the area, no view.
TEST(ObjectFinder, TheAreaAroundATargetHoldsEverythingWithinTheDistance)
{
    struct Case {
        double lat, lon, metres;
    };
    // Latitude comes first here, but GeoPoint takes longitude first. Besides ordinary places there
    // are a target close to the pole, where a metre spans many units of longitude, a distance of
    // 0, and a target so near 180 degrees that 100 m eastwards leads past it.
    const Case cases[] = {
        {0, 0, 100},     {47.1, 9.5, 100}, {-33.9, 151.2, 100}, {75.9, 20, 100},
        {89.9, 0, 100},  {47.1, 9.5, 0},   {47.1, 9.5, 5000},   {60, 179.9999, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lon) + " " + std::to_string(c.metres));
        const GeoPoint t(DegreesToUnits(c.lon), DegreesToUnits(c.lat));
        const GeoRect area = CObjectFinder::SearchAreaAround(t, c.metres);
        EXPECT_TRUE(area.Contains(t));
        // Outwards in 16 directions, as long as the flat measure stays within the distance.
        for (int k = 0; k < 16; ++k) {
            const double a = k * 3.14159265358979 / 8;
            const double dx = std::cos(a), dy = std::sin(a);
            // Starts at the target, so a direction whose first step is already too far still has a
            // valid point to check.
            GeoPoint last = t;
            // Steps run 1, 2, 3, 4, 6, 8, 11 and so on, growing by about a quarter. The added 1 is
            // needed because 1 * 5 / 4 is 1 again in whole numbers and the walk would never
            // advance.
            for (int64_t step = 1;; step = step * 5 / 4 + 1) {
                const int64_t lon = t.lon + static_cast<int64_t>(dx * step * 40), lat = t.lat + static_cast<int64_t>(dy * step);
                // Tested in 64 bits before the casts to 32 bits below. The latitude limit
                // 0x10000000 is 90 degrees, so the walk stops at the poles.
                if (lat > 0x10000000 || lat < -0x10000000 || lon > INT32_MAX || lon < INT32_MIN)
                    break;
                const GeoPoint p(static_cast<int32_t>(lon), static_cast<int32_t>(lat));
                if (GetFlatDistance(p, t) > c.metres)
                    break;
                last = p;
            }
            EXPECT_TRUE(area.Contains(last)) << "direction " << k;
        }
        // Not the whole world either: a few times the distance, north to south.
        EXPECT_LT(static_cast<double>(area.maxLat) - area.minLat, (4 * c.metres + 200) * 27);
    }

    const GeoPoint target = At(0, 0);
    // This finder is built on a rectangle instead of a view, so the rectangle decides what is
    // visible and is also what GetViewRect returns.
    CObjectFinder f(CObjectFinder::SearchAreaAround(target, 100.0), target, 100.0);
    EXPECT_TRUE(f.IsRectVisible(GeoRect(target.lon - 10, target.lat - 10, target.lon + 10, target.lat + 10)));
    const GeoPoint far = At(0, 2000);
    EXPECT_FALSE(f.IsRectVisible(GeoRect(far.lon - 10, far.lat - 10, far.lon + 10, far.lat + 10)));
    GeoRect view;
    EXPECT_EQ(f.GetViewRect(view), CObjectFinder::SearchAreaAround(target, 100.0));
}

// Narrowed to its target once the maps are chosen, the finder walks only what lies near the
// target, with the view still having its say; over real maps compiled by mkgmap it gives
// exactly the answers of the walk through everything in view.
TEST(ObjectFinder, NarrowedToItsTargetItFindsWhatTheWholeWalkFinds)
{
    AllVisible view;
    const GeoPoint target = At(0, 0);
    CObjectFinder f(&view, target, 100.0);
    f.NarrowToTarget();
    const GeoPoint far = At(0, 2000);
    EXPECT_TRUE(f.IsRectVisible(GeoRect(target.lon - 10, target.lat - 10, target.lon + 10, target.lat + 10)));
    EXPECT_FALSE(f.IsRectVisible(GeoRect(far.lon - 10, far.lat - 10, far.lon + 10, far.lat + 10)));
    // Narrowing adds a condition and does not replace the view's: the rectangle at the target,
    // accepted above, is refused once the view hides it.
    view.visible = false;
    EXPECT_FALSE(f.IsRectVisible(GeoRect(target.lon - 10, target.lat - 10, target.lon + 10, target.lat + 10)));
    GeoRect r;
    EXPECT_EQ(f.GetViewRect(r), GeoRect(1, 2, 3, 4)) << "the view stays the view";
    view.visible = true;

    struct Search {
        uint8_t kind;
        double metres;
    };
    // Pairs the kind handed to Draw with the finder's radius. Kinds 64 and 16 are tried with a
    // small and a large radius, and 128 with a radius of 0.
    const Search searches[] = {{64, 100.0}, {64, 15.0}, {128, 0.0}, {16, 40.0}, {16, 400.0}};
    for (const char* name : {"town.img", "grid.img"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(TOLMO_TEST_DATA) + "/img/" + name;
        CAtlas atlas; // no settings key: the list lives in memory only
        ASSERT_TRUE(atlas.AddMap(std::wstring(path.begin(), path.end()), view));
        const GeoRect b = atlas.GetEntries().front().file.GetBounds();
        int found = 0, compared = 0;
        for (int i = 0; i <= 12; ++i)
            for (int j = 0; j <= 12; ++j) {
                // A grid of 13 by 13 targets from edge to edge: i = 0 gives minLon, 6 the middle
                // and 12 exactly maxLon. The span is widened to 64 bits before it is multiplied,
                // as the product may not fit in 32.
                const GeoPoint t(static_cast<int32_t>(b.minLon + (static_cast<int64_t>(b.maxLon) - b.minLon) * i / 12),
                                 static_cast<int32_t>(b.minLat + (static_cast<int64_t>(b.maxLat) - b.minLat) * j / 12));
                // The narrowed walk paints straight from the bytes at every other target, so
                // both ways of drawing are compared with the whole walk.
                const bool direct = (i + j) % 2 == 1;
                for (const Search& s : searches) {
                    CObjectFinder whole(&view, t, s.metres), narrowed(&view, t, s.metres);
                    // Draw takes no painter, so its objects go to the finder last given to
                    // PrepareView. That is why the call is repeated before the second drawing.
                    atlas.PrepareView(4, whole, nullptr);
                    atlas.Draw(s.kind, false);
                    atlas.PrepareView(4, narrowed, nullptr);
                    // Has to follow PrepareView, which must still see the unnarrowed finder, and
                    // precede Draw, which is the walk being narrowed.
                    narrowed.NarrowToTarget();
                    atlas.Draw(s.kind, direct);
                    const CObjectFinder::Result a = whole.GetResult(), n = narrowed.GetResult();
                    ASSERT_EQ(a.found, n.found) << i << "," << j << " kind " << int(s.kind);
                    // Also compared when neither finder found anything, so the empty results must
                    // be alike too.
                    EXPECT_EQ(a.label, n.label);
                    EXPECT_EQ(a.type, n.type);
                    EXPECT_EQ(a.point, n.point);
                    found += a.found;
                    ++compared;
                }
            }
        // The finders are gone with the loop, so the atlas is handed the view, which outlives it.
        atlas.PrepareView(4, view, nullptr);
        // 169 targets with five searches make 845 comparisons per map, so more than 84 must be
        // hits. Two finders that both found nothing would agree as well and prove little.
        EXPECT_GT(found, compared / 10) << "the targets must find things for the comparison to count";
    }
}
