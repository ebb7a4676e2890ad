// Drawing IMG files through a painter, seen through a painter that records every call: the
// passes, the level chosen for the scale, the walk of the subdivision tree with its visibility
// tests, the decoded-object caches and their release, direct painting.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>

#include "AtlasTestSupport.h"
#include "Fixtures.h"
#include "CallRecorder.h"
#include "vectormap/Atlas.h"

using namespace imgtest;

namespace {

const GeoRect kEverywhere(INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2);

// The south-west quarter of a rectangle.
GeoRect Quarter(const GeoRect& b)
{
    return GeoRect(b.minLon, b.minLat, b.minLon + (b.maxLon - b.minLon) / 4, b.minLat + (b.maxLat - b.minLat) / 4);
}

GeoRect NorthEast(const GeoRect& b)
{
    return GeoRect(b.maxLon - (b.maxLon - b.minLon) / 4, b.maxLat - (b.maxLat - b.minLat) / 4, b.maxLon, b.maxLat);
}

CTRESubfile& Tre(CIMGFile& file) { return file.GetMaps().front()->GetTRE(); }

struct Totals {
    uint64_t reads = 0, decodes = 0, fileReads = 0;
};

Totals Count(CIMGFile& file)
{
    Totals t;
    for (auto& map : file.GetMaps()) {
        t.reads += map->GetTRE().GetDrawCounts().reads;
        t.decodes += map->GetTRE().GetDrawCounts().decodes;
    }
    t.fileReads = file.GetReader().GetReadCount();
    return t;
}

class IMGDraw : public AtlasTest {
protected:
    CIMGFile& Add(const std::string& fixture)
    {
        CallRecorder anywhere(kEverywhere);
        EXPECT_TRUE(atlas.AddMap(Wide(FixturePath(fixture)), anywhere));
        return const_cast<CIMGFile&>(atlas.GetEntries().back().file);
    }
    // One paint as the paint routine makes it: areas, lines, then points.
    void Paint(CallRecorder& painter, unsigned scale, bool direct = false)
    {
        atlas.PrepareView(scale, painter, nullptr);
        atlas.Draw(128, direct);
        atlas.Draw(64, direct);
        atlas.Draw(16, direct);
    }
    CAtlas atlas;
};

} // namespace

TEST_F(IMGDraw, EachPassPaintsOnlyItsKindInBothModes)
{
    Add("town.img");
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "cached");
        CallRecorder painter(kEverywhere);
        atlas.PrepareView(5, painter, nullptr);
        for (uint8_t kind : {128, 64, 16}) {
            painter.calls.clear();
            atlas.Draw(kind, direct);
            const size_t polygons = painter.Count(PainterCall::Polygon);
            const size_t lines = painter.Count(PainterCall::Polyline);
            const size_t points = painter.Count(PainterCall::PaintPoint);
            EXPECT_EQ(polygons > 0, kind == 128) << int(kind);
            EXPECT_EQ(lines > 0, kind == 64) << int(kind);
            EXPECT_EQ(points > 0, kind == 16) << int(kind);
            EXPECT_EQ(painter.Count(PainterCall::Finish), polygons + lines);
            for (const auto& c : painter.Painted())
                if (c.op == PainterCall::Polygon) {
                    EXPECT_NE(c.type, 0x4Au); // the map's coverage area is never painted
                }
        }
    }
}

TEST_F(IMGDraw, DirectAndCachedPaintingHandOverTheSameObjects)
{
    CIMGFile& file = Add("town.img");
    CallRecorder direct(kEverywhere), cached(kEverywhere);
    Paint(direct, 5, true);
    // Direct painting keeps nothing: the subdivision is still to be decoded afterwards...
    for (const CTRESubdivision& s : Tre(file).GetSubdivisions())
        EXPECT_FALSE(s.decoded);
    EXPECT_EQ(Tre(file).GetDrawCounts().decodes, 0u);
    // ...and a cached paint afterwards still builds and paints its caches.
    Paint(cached, 5, false);
    EXPECT_EQ(Tre(file).GetDrawCounts().decodes, 1u);
    const auto d = direct.Painted();
    const auto c = cached.Painted();
    ASSERT_GT(d.size(), 20u);
    EXPECT_EQ(d, c);
    // Labels reach the painter: the town's streets are named.
    bool labelled = false;
    for (const auto& call : c)
        labelled |= call.op == PainterCall::Polyline && call.hasLabel && !call.label.empty();
    EXPECT_TRUE(labelled);
}

// The level is the finest whose limit (10 x 2^(24 - bits)) still exceeds the scale; past 40 x
// 2^(24 - bits) of the coarsest level nothing is drawn and the map is outlined instead.
TEST_F(IMGDraw, LevelChosenAtEachScaleBand)
{
    CIMGFile& file = Add("grid.img");
    ASSERT_EQ(Tre(file).GetLevelBits(), (std::vector<uint8_t>{18, 20, 22, 24}));
    const struct { unsigned scale, level; bool drawn; } bands[] = {
        {1, 24, true}, {9, 24, true}, {10, 22, true}, {39, 22, true}, {40, 20, true}, {159, 20, true},
        {160, 18, true}, {640, 18, true}, {2560, 18, true}, {2600, 0, false}, {100000, 0, false},
    };
    for (const auto& band : bands) {
        SCOPED_TRACE(band.scale);
        for (CTRESubdivision& s : Tre(file).GetSubdivisions())
            s.ReleaseObjectsOutside(GeoRect(0, 0, 0, 0));
        CallRecorder painter(kEverywhere);
        Paint(painter, band.scale);
        EXPECT_EQ(atlas.GetChosenLevel(), band.level);
        EXPECT_EQ(atlas.GetDrawList().size(), band.drawn ? 1u : 0u);
        // Only subdivisions of the chosen level are read and decoded.
        size_t decoded = 0;
        for (const CTRESubdivision& s : Tre(file).GetSubdivisions()) {
            if (s.decoded) {
                ++decoded;
                EXPECT_EQ(s.bits, band.level);
            }
        }
        EXPECT_EQ(decoded > 0, band.drawn);
        if (!band.drawn) {
            EXPECT_TRUE(painter.Painted().empty());
        }

        CallRecorder outlines(kEverywhere);
        atlas.DrawMapOutlines(outlines);
        EXPECT_EQ(outlines.Count(PainterCall::Polygon), band.drawn ? 0u : 1u);
    }
}

// Every object is handed over after a visibility test of its own subdivision, which said yes;
// the subdivisions outside the view are never read, nor the children of one outside it.
TEST_F(IMGDraw, EachSubdivisionIsTestedBeforeItsObjects)
{
    CIMGFile& file = Add("grid.img");
    CallRecorder painter(Quarter(file.GetBounds()));
    atlas.PrepareView(5, painter, nullptr);
    ASSERT_EQ(atlas.GetChosenLevel(), 24u);
    painter.calls.clear();
    atlas.Draw(64, false);

    std::map<GeoRect, const CTRESubdivision*, bool (*)(const GeoRect&, const GeoRect&)> atLevel(
        [](const GeoRect& a, const GeoRect& b) {
            return std::tie(a.minLon, a.minLat, a.maxLon, a.maxLat) < std::tie(b.minLon, b.minLat, b.maxLon, b.maxLat);
        });
    std::set<GeoRect, decltype(atLevel.key_comp())> asked(atLevel.key_comp());
    for (const CTRESubdivision& s : Tre(file).GetSubdivisions())
        if (s.bits == 24)
            atLevel[s.bounds] = &s;

    std::map<const CTRESubdivision*, std::vector<PainterCall>> painted;
    const CTRESubdivision* current = nullptr;
    for (size_t i = 0; i < painter.calls.size(); ++i) {
        const PainterCall& c = painter.calls[i];
        if (c.op == PainterCall::Visible) {
            asked.insert(c.rect);
            auto it = atLevel.find(c.rect);
            if (it != atLevel.end())
                current = c.result ? it->second : nullptr;
        } else if (c.op == PainterCall::Polyline) {
            ASSERT_NE(current, nullptr) << "an object without a visible subdivision before it";
            PainterCall first = c;
            ASSERT_LT(i + 1, painter.calls.size());
            first.point = painter.calls[i + 1].point;
            painted[current].push_back(first);
        }
    }

    size_t inView = 0, outOfView = 0;
    for (const auto& [rect, sub] : atLevel) {
        const bool visible = Meets(sub->bounds, painter.view);
        EXPECT_EQ(sub->decoded, visible);
        if (!visible) {
            ++outOfView;
            EXPECT_EQ(painted.count(sub), 0u);
            continue;
        }
        ++inView;
        // The subdivision's objects, those whose box meets the view, in their order.
        std::vector<PainterCall> expected;
        for (const CMapObject& o : sub->polylines) {
            if (!Meets(o.bbox, painter.view))
                continue;
            PainterCall e{PainterCall::Polyline};
            e.type = o.type;
            const wchar_t* label = o.GetLabel();
            e.hasLabel = label != nullptr;
            if (label)
                e.label = label;
            e.point = o.points.front();
            expected.push_back(e);
        }
        EXPECT_EQ(painted[sub], expected);
    }
    EXPECT_GT(inView, 0u);
    EXPECT_GT(outOfView, inView); // the view is a quarter of the map

    // The tree is not entered below a subdivision outside the view.
    const auto& subs = Tre(file).GetSubdivisions();
    for (const CTRESubdivision& parent : subs) {
        if (parent.bits != 22 || Meets(parent.bounds, painter.view) || parent.nextLevel == 0)
            continue;
        for (size_t k = parent.nextLevel - 1u; k < subs.size(); ++k) {
            if (subs[k].bounds != parent.bounds) {
                EXPECT_EQ(asked.count(subs[k].bounds), 0u);
            }
            if (subs[k].terminating)
                break;
        }
    }
}

TEST_F(IMGDraw, RepaintReadsNothingNewAndReleasedSubdivisionsAreReadAgain)
{
    CIMGFile& file = Add("grid.img");
    const GeoRect here = Quarter(file.GetBounds());
    const GeoRect there = NorthEast(file.GetBounds());
    ASSERT_FALSE(Meets(here, there));

    CallRecorder first(here);
    Paint(first, 5);
    const Totals once = Count(file);
    ASSERT_GT(once.decodes, 0u);
    EXPECT_EQ(once.reads, once.decodes); // each subdivision read once and decoded once

    CallRecorder second(here);
    Paint(second, 5);
    const Totals twice = Count(file);
    EXPECT_EQ(twice.reads, once.reads);
    EXPECT_EQ(twice.decodes, once.decodes);
    EXPECT_EQ(twice.fileReads, once.fileReads); // not even a label is read again
    EXPECT_EQ(second.Painted(), first.Painted());

    // The view moves away; what has left it is released after the paint.
    CallRecorder away(there);
    Paint(away, 5);
    atlas.ReleaseObjectsOutside(there);
    size_t released = 0;
    for (const CTRESubdivision& s : Tre(file).GetSubdivisions()) {
        if (Meets(s.bounds, here) && !Meets(s.bounds, there) && s.bits == 24) {
            EXPECT_FALSE(s.decoded);
            EXPECT_FALSE(s.bytesRead);
            EXPECT_TRUE(s.polylines.empty());
            ++released;
        }
        if (Meets(s.bounds, there) && s.bits == 24) {
            EXPECT_TRUE(s.decoded);
        }
    }
    ASSERT_GT(released, 0u);

    // Coming back reads and decodes exactly the released subdivisions again.
    const Totals before = Count(file);
    CallRecorder back(here);
    Paint(back, 5);
    const Totals after = Count(file);
    EXPECT_EQ(after.decodes - before.decodes, released);
    EXPECT_EQ(after.reads - before.reads, released);
    EXPECT_GT(after.fileReads, before.fileReads);
    EXPECT_EQ(back.Painted(), first.Painted());
}

// Direct painting decodes every time, yet a repaint reads nothing from the file either: the
// subdivision's bytes stay, and the routable town's roads find their labels through NET
// records that are read once.
TEST_F(IMGDraw, DirectRepaintReadsNothingNew)
{
    CIMGFile& file = Add("town-route.img");
    ASSERT_FALSE(file.GetMaps().empty());
    ASSERT_NE(Tre(file).GetNET(), nullptr);
    CallRecorder first(kEverywhere);
    Paint(first, 5, true);
    const Totals once = Count(file);
    CallRecorder second(kEverywhere);
    Paint(second, 5, true);
    const Totals twice = Count(file);
    EXPECT_EQ(twice.fileReads, once.fileReads);
    EXPECT_EQ(twice.reads, once.reads);
    EXPECT_EQ(twice.decodes, 0u);
    ASSERT_GT(first.Count(PainterCall::Polyline), 5u);
    EXPECT_EQ(second.Painted(), first.Painted());
}

// The objects of a subdivision share one buffer of points; a copy keeps it, so it stays whole
// after the subdivision has let go of its objects.
TEST_F(IMGDraw, CopiedObjectsOutliveTheirSubdivisionsRelease)
{
    CIMGFile& file = Add("grid.img");
    CallRecorder painter(kEverywhere);
    Paint(painter, 5);
    std::vector<CMapObject> copies;
    std::vector<std::vector<GeoPoint>> points;
    for (const CTRESubdivision& s : Tre(file).GetSubdivisions())
        for (const auto* v : {&s.polylines, &s.polygons})
            for (const CMapObject& o : *v) {
                copies.push_back(o);
                points.emplace_back(o.points.begin(), o.points.end());
            }
    ASSERT_GT(copies.size(), 20u);
    atlas.ReleaseObjectsOutside(GeoRect(0, 0, 0, 0));
    for (const CTRESubdivision& s : Tre(file).GetSubdivisions())
        ASSERT_TRUE(s.polylines.empty() && s.polygons.empty());
    for (size_t i = 0; i < copies.size(); ++i) {
        ASSERT_EQ(std::vector<GeoPoint>(copies[i].points.begin(), copies[i].points.end()), points[i]) << i;
        ASSERT_FALSE(points[i].empty());
    }
}

TEST_F(IMGDraw, SubdivisionWithoutBytesPaintsNothing)
{
    // A map whose subdivisions say they hold points but have no RGN bytes.
    WriteSmallMap(Dir() / "empty.img", 100000, 100000, 104000, 104000);
    CallRecorder anywhere(kEverywhere);
    ASSERT_TRUE(atlas.AddMap((Dir() / "empty.img").wstring(), anywhere));
    CallRecorder painter(kEverywhere);
    Paint(painter, 5);
    EXPECT_EQ(atlas.GetChosenLevel(), 20u);
    EXPECT_TRUE(painter.Painted().empty());
    EXPECT_EQ(Tre(const_cast<CIMGFile&>(atlas.GetEntries().back().file)).GetDrawCounts().reads, 0u);
}

// A damaged tree that chains far more levels than a map can have (each one subdivision linking
// to the next) is walked no deeper than 16 levels, without exhausting the stack.
TEST_F(IMGDraw, DeepChainOfLevelsIsNotFollowedToTheEnd)
{
    TreBuilder tre;
    tre.west = tre.south = 100000;
    tre.east = tre.north = 104000;
    const int depth = 60000;
    for (int i = 0; i < depth; ++i) {
        const uint8_t bits = i + 1 < depth ? 10 : 11;
        tre.levels.push_back({0, bits, 1});
        TreBuilder::Sub s;
        s.kinds = 0x10;
        s.lon = s.lat = 102000;
        s.halfWidth = s.halfHeight = 100;
        s.next = i + 1 < depth ? static_cast<uint16_t>(i + 2) : 0;
        tre.subs.push_back(s);
    }
    ImgBuilder img;
    img.AddSubfile("TRE", tre.Build(), img.FirstDataBlock(16));
    WriteFile(Dir() / "deep.img", img.Build());
    CIMGFile file;
    ASSERT_TRUE(file.Open((Dir() / "deep.img").wstring()));
    ASSERT_EQ(Tre(file).GetLevelBits().size(), static_cast<size_t>(depth));
    ASSERT_EQ(Tre(file).GetSubdivisions().size(), static_cast<size_t>(depth));
    CallRecorder painter(kEverywhere);
    file.Draw(painter, 11, 16, false);
    EXPECT_LE(painter.Count(PainterCall::Visible), 2u * 16);
}

// A map from another pipeline, painted through the atlas at every level: cached and direct
// painting hand over the same objects, and a repaint reads nothing.
TEST_F(IMGDraw, SharedReferenceMapAtEveryLevel)
{
    const std::string path = std::string(TOLMO_SHARED_TESTDATA) + "/img/mkgmap_reference.img";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no shared test data";
    CallRecorder anywhere(kEverywhere);
    ASSERT_TRUE(atlas.AddMap(Wide(path), anywhere));
    CIMGFile& file = const_cast<CIMGFile&>(atlas.GetEntries().back().file);
    for (unsigned scale : {1u, 10u, 40u, 160u}) {
        SCOPED_TRACE(scale);
        CallRecorder direct(kEverywhere), cached(kEverywhere), again(kEverywhere);
        Paint(direct, scale, true);
        Paint(cached, scale, false);
        const uint64_t reads = file.GetReader().GetReadCount();
        Paint(again, scale, false);
        EXPECT_EQ(file.GetReader().GetReadCount(), reads);
        EXPECT_EQ(direct.Painted(), cached.Painted());
        EXPECT_EQ(again.Painted(), cached.Painted());
        if (scale == 1u) {
            EXPECT_GT(cached.Count(PainterCall::Polyline) + cached.Count(PainterCall::Polygon), 100u);
        }
    }
}
