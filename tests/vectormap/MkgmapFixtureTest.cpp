// Maps compiled by mkgmap from our own OSM files: the container, the levels and the subdivision
// tree must agree with the OSM input within the map's resolution.
#include "vectormap/IMGFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/vectormap/Fixtures.h"
#include "tests/vectormap/ImgBuilder.h"
#include "tests/vectormap/OsmFile.h"
#include "vectormap/RGNSubfile.h"

using namespace imgtest;

namespace {

// Pairs a fixture with its sources by position: osm[m] is compared with GetMaps()[m], so the list
// must follow the map order of the image and have the same length.
struct Expected {
    const char* img;
    std::vector<const char*> osm; // one per map, in file order
};

// Compares the four sides one by one, so a shifted rectangle fails just as a resized one does. A
// difference of exactly tol still passes.
bool Near(const GeoRect& a, const GeoRect& b, int32_t tol)
{
    return std::abs(a.minLon - b.minLon) <= tol && std::abs(a.minLat - b.minLat) <= tol &&
           std::abs(a.maxLon - b.maxLon) <= tol && std::abs(a.maxLat - b.maxLat) <= tol;
}

// One-sided, unlike Near: inner may stick out by up to tol but may be as small as it likes, so
// this says nothing about how well outer is filled.
bool Inside(const GeoRect& inner, const GeoRect& outer, int32_t tol)
{
    return inner.minLon >= outer.minLon - tol && inner.minLat >= outer.minLat - tol &&
           inner.maxLon <= outer.maxLon + tol && inner.maxLat <= outer.maxLat + tol;
}

GeoRect Grow(const GeoRect& r, int32_t d) { return GeoRect(r.minLon - d, r.minLat - d, r.maxLon + d, r.maxLat + d); }

// The tree below one map: every level's run ends terminating, links point into the next
// level, children lie inside their parent.
void CheckTree(CTRESubfile& tre)
{
    tre.ReadSubdivisions(nullptr, 0);
    const auto& levels = tre.GetLevels();
    const auto& subs = tre.GetSubdivisions();
    // Has to be an ASSERT, since levels.back() below is undefined for an empty list.
    ASSERT_FALSE(levels.empty());
    size_t expected = 0;
    for (const auto& l : levels)
        expected += l.subdivisions;
    EXPECT_EQ(subs.size(), expected);
    // Starts at 1 to compare with the level before. The bits must rise strictly, coarsest level
    // first, as in 18, 20, 22, 24, so a bits value names a single level.
    for (size_t i = 1; i < levels.size(); ++i)
        EXPECT_GT(levels[i].bits, levels[i - 1].bits);
    EXPECT_EQ(levels.back().bits, 24);

    uint64_t rgnTotal = 0;
    for (size_t i = 0; i < subs.size(); ++i) {
        const CTRESubdivision& s = subs[i];
        // Added ahead of the continue statements below, so that finest and empty subdivisions
        // count too and the sum can be held against the length of the RGN data at the end.
        rgnTotal += s.rgnLength;
        // Coarse levels round their sizes to their own, coarser grid.
        EXPECT_TRUE(Inside(s.bounds, tre.GetBounds(), Unit(s.bits) * 4)) << i;
        // Level numbers count from 0: with four levels, number 3 is the finest and has nothing to
        // link to.
        if (s.levelNumber + 1 == static_cast<int>(levels.size())) {
            EXPECT_EQ(s.nextLevel, 0);
            continue;
        }
        // A subdivision without objects may also be without children. One that has kinds must
        // carry a link, which the ASSERT below demands.
        if (s.kinds == 0 && s.nextLevel == 0)
            continue;
        // A link of 0 would wrap in nextLevel - 1u to a huge start index, and the loop would end
        // at once without checking a child.
        ASSERT_NE(s.nextLevel, 0) << i;
        // The children run from the link to the next terminating subdivision.
        for (size_t c = s.nextLevel - 1u; c < subs.size(); ++c) {
            // Links count from 1, so nextLevel 5 starts at index 4. A run that lacks its
            // terminating mark would stray into other subdivisions, and this line notices when it
            // leaves the level.
            EXPECT_EQ(subs[c].levelNumber, s.levelNumber + 1);
            EXPECT_TRUE(Inside(subs[c].bounds, s.bounds, Unit(s.bits))) << i << " child " << c;
            // The terminating subdivision is itself a child, so the mark is tested after the
            // checks.
            if (subs[c].terminating)
                break;
        }
    }
    EXPECT_EQ(rgnTotal, tre.GetRGN()->GetDataLength());
}

} // namespace

// Takes the maps of a fixture one at a time through bounds, tree, node coverage and presence of
// NET, and gathers their bounds on the way to compare them with those of the file at the end.
TEST(MkgmapFixtures, MapsLevelsAndSubdivisionsMatchTheOsmInput)
{
    const Expected fixtures[] = {
        {"town.img", {"town.osm"}},
        {"town-route.img", {"town.osm"}},
        {"town-cp1252.img", {"town.osm"}},
        {"town-latin1.img", {"town.osm"}},
        {"gmapsupp.img", {"town.osm", "ostfeld.osm"}},
        {"grid.img", {"grid.osm"}},
    };
    for (const Expected& e : fixtures) {
        SCOPED_TRACE(e.img);
        CIMGFile file;
        ASSERT_TRUE(file.Open(Wide(FixturePath(e.img))));
        // Must come straight after Open: the same question is expected to give false once the
        // bounds and subdivisions of the maps have been read below.
        EXPECT_TRUE(file.NeedsParsing());
        ASSERT_EQ(file.GetMaps().size(), e.osm.size());
        GeoRect all;
        for (size_t m = 0; m < e.osm.size(); ++m) {
            SCOPED_TRACE(e.osm[m]);
            OsmFile osm;
            ASSERT_TRUE(osm.Load(OsmPath(e.osm[m])));
            CIMGMap& map = *file.GetMaps()[m];
            ASSERT_TRUE(map.HasSubfile("TRE") && map.HasSubfile("RGN") && map.HasSubfile("LBL"));
            CTRESubfile& tre = map.GetTRE();
            // mkgmap takes the map's area from the <bounds> of the OSM file.
            const GeoRect osmBounds(GeoPoint(osm.minLon, osm.minLat).lon, GeoPoint(osm.minLon, osm.minLat).lat,
                                    GeoPoint(osm.maxLon, osm.maxLat).lon, GeoPoint(osm.maxLon, osm.maxLat).lat);
            EXPECT_TRUE(Near(tre.GetBounds(), osmBounds, Unit(24) * 2));
            CheckTree(tre);

            // Every node of the OSM file lies in a subdivision of the finest level.
            const uint8_t finest = tre.GetLevels().back().bits;
            std::vector<GeoRect> finestBounds;
            for (const auto& s : tre.GetSubdivisions())
                if (s.bits == finest)
                    finestBounds.push_back(Grow(s.bounds, Unit(finest)));
            // Counted rather than expected node by node, so a wrong tree gives one failure with a
            // number instead of one per node.
            size_t missing = 0;
            for (const auto& [id, n] : osm.nodes) {
                bool found = false;
                for (const GeoRect& r : finestBounds)
                    found = found || r.Contains(n.Point());
                missing += !found;
            }
            EXPECT_EQ(missing, 0u);
            // Compares two truth values, so it fails both ways: NET must exist in town-route.img
            // and gmapsupp.img and must be absent from the other fixtures.
            EXPECT_EQ(map.GetNET() != nullptr, std::string(e.img).find("route") != std::string::npos ||
                                                   std::string(e.img) == "gmapsupp.img");
            // The first map replaces the default rectangle instead of being merged with it, so the
            // values of an unset GeoRect never enter the union.
            all = m == 0 ? tre.GetBounds() : GeoRect(std::min(all.minLon, tre.GetBounds().minLon),
                                                    std::min(all.minLat, tre.GetBounds().minLat),
                                                    std::max(all.maxLon, tre.GetBounds().maxLon),
                                                    std::max(all.maxLat, tre.GetBounds().maxLat));
        }
        EXPECT_EQ(file.GetBounds(), all);
        EXPECT_FALSE(file.NeedsParsing());
    }
}

// Needs a map whose RGN is too large for one directory entry. It compares two independent ways to
// the same bytes, then looks for a subdivision that begins in the later part.
TEST(MkgmapFixtures, LargeRgnSpansContinuationEntries)
{
    CIMGFile file;
    ASSERT_TRUE(file.Open(Wide(FixturePath("grid.img"))));
    ASSERT_EQ(file.GetMaps().size(), 1u);
    const CIMGSubfile& rgn = file.GetMaps()[0]->GetSubfile("RGN");
    // Guards the indexes 0 and 1 used on the fragments below.
    ASSERT_GE(rgn.GetFragments().size(), 2u);
    EXPECT_EQ(rgn.GetFragments()[1].entry->GetPart(), 1);
    EXPECT_GT(rgn.GetSize(), 240u * file.GetBlockSize());

    // The subfile read through its fragments equals its blocks taken from the raw file.
    const auto raw = ReadFile(FixturePath("grid.img"));
    // Block b covers the bytes from b times the block size up to the next block: with 512-byte
    // blocks, block 3 is bytes 1536 to 2047. The fragments and their block lists are joined in
    // stored order.
    std::vector<uint8_t> expected;
    for (const auto& f : rgn.GetFragments())
        for (uint16_t b : f.entry->GetBlocks())
            expected.insert(expected.end(), raw.begin() + static_cast<size_t>(b) * file.GetBlockSize(),
                            raw.begin() + static_cast<size_t>(b + 1) * file.GetBlockSize());
    // The last block is usually filled in part, so the joined blocks are cut to the size of the
    // subfile before the comparison.
    expected.resize(rgn.GetSize());
    std::vector<uint8_t> got(rgn.GetSize());
    ASSERT_TRUE(rgn.Read(got.data(), 0, static_cast<uint32_t>(got.size())));
    EXPECT_EQ(got, expected);

    // Subdivisions whose objects lie past the first entry's blocks are there too.
    CTRESubfile& tre = file.GetMaps()[0]->GetTRE();
    tre.ReadSubdivisions(nullptr, 0);
    // Measured from the start of the subfile, whereas rgnOffset counts from the start of the RGN
    // data. That is why GetDataOffset is added in the loop below.
    const uint64_t firstEntryBytes = rgn.GetFragments()[0].length;
    bool beyond = false;
    for (const auto& s : tre.GetSubdivisions())
        beyond = beyond || tre.GetRGN()->GetDataOffset() + s.rgnOffset > firstEntryBytes;
    EXPECT_TRUE(beyond);
}

TEST(MkgmapFixtures, GmapsuppGroupsSubfilesIntoMaps)
{
    CIMGFile file;
    ASSERT_TRUE(file.Open(Wide(FixturePath("gmapsupp.img"))));
    ASSERT_EQ(file.GetMaps().size(), 2u);
    // The product file opens the first map; the sort table follows the last one.
    EXPECT_TRUE(file.GetMaps()[0]->HasSubfile("MPS"));
    EXPECT_TRUE(file.GetMaps()[1]->HasSubfile("SRT"));
    for (const auto& m : file.GetMaps())
        for (const char* t : {"TRE", "RGN", "LBL", "NET", "NOD"})
            EXPECT_TRUE(m->HasSubfile(t)) << t;
    // The two towns lie 0.1 degree apart in latitude.
    const GeoRect a = file.GetMaps()[0]->GetTRE().GetBounds();
    const GeoRect b = file.GetMaps()[1]->GetTRE().GetBounds();
    // GeoPoint takes longitude first, so the second argument turns 0.1 degree of latitude into map
    // units, about 298262.
    EXPECT_NEAR(b.minLat - a.minLat, GeoPoint(0.0, 0.1).lat, Unit(24) * 2);
    // Works because the second town is the northern one: a gives the south edge of the file and b
    // the north edge.
    EXPECT_EQ(file.GetCentre().lat, (a.minLat + b.maxLat) / 2);
}

TEST(MkgmapFixtures, SharedReferenceMap)
{
    const std::string path = std::string(TOLMO_SHARED_TESTDATA) + "/img/mkgmap_reference.img";
    // The shared data is optional. GTEST_SKIP leaves the test here, so its absence is reported as
    // a skip and not as a failure.
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no shared test data";
    CIMGFile file;
    ASSERT_TRUE(file.Open(Wide(path)));
    ASSERT_EQ(file.GetMaps().size(), 1u);
    CIMGMap& map = *file.GetMaps()[0];
    for (const char* t : {"TRE", "RGN", "LBL", "TYP", "SRT", "MPS"})
        EXPECT_TRUE(map.HasSubfile(t)) << t;
    EXPECT_EQ(map.GetSubfile("RGN").GetFragments().size(), 6u);
    EXPECT_EQ(map.GetLBL().GetEncoding(), 9);
    EXPECT_EQ(map.GetLBL().GetCodePage(), 1252);
    const GeoRect b = file.GetBounds();
    EXPECT_TRUE(b.Contains(GeoPoint(4.95, 45.5)));
    CheckTree(map.GetTRE());
    EXPECT_EQ(map.GetTRE().GetLevelBits(), (std::vector<uint8_t>{18, 20, 22, 24}));

    // Its objects at the finest level lie in the map, and its code-page labels read as text.
    size_t objects = 0, labelled = 0, outside = 0;
    bool vienne = false;
    // The margin is one hundredth of the width and is used on all four sides: a map 100000 units
    // wide may be overstepped by 1000 units.
    const GeoRect area = Grow(b, (b.maxLon - b.minLon) / 100);
    for (const CTRESubdivision& s : map.GetTRE().GetSubdivisions()) {
        if (s.bits != 24)
            continue;
        std::vector<uint8_t> bytes;
        map.GetRGN().ReadSubdivision(s, bytes);
        std::vector<CMapObject> lines, areas;
        std::vector<CMapPoint> points;
        CRGNSubfile::DecodeSubdivision(s, bytes.data(), s.rgnLength, lines, areas, points);
        for (const auto* v : {&lines, &areas})
            for (const CMapObject& o : *v) {
                ++objects;
                // Counts points and not objects, so one stray line can add many.
                for (const GeoPoint& p : o.points)
                    outside += !area.Contains(p);
                // The pointer is tested before it is read, so objects with no label or an empty
                // one are passed over.
                if (const wchar_t* l = o.GetLabel(); l && *l) {
                    ++labelled;
                    vienne = vienne || std::wstring(l) == L"Vienne";
                }
            }
        for (const CMapPoint& p : points) {
            ++objects;
            outside += !area.Contains(p.point);
        }
    }
    // The lower limits give the zero below its meaning: if nothing were decoded, nothing could lie
    // outside either.
    EXPECT_GT(objects, 1000u);
    EXPECT_GT(labelled, 100u);
    EXPECT_EQ(outside, 0u);
    EXPECT_TRUE(vienne);
}
