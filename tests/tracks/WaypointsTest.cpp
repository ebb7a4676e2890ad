/*
 * Drives CWaypoints through its in-memory work: adding, moving, merging, searching, painting and
 * proximity checks, plus one case where a file cannot be read. The recorders stand in for the
 * painter and the two list controls; they store the arguments they are handed, so a test can
 * compare exact output and order. NorthOfBase supplies points at known distances from kBase, which
 * lets the tests sit right on a limit instead of near it. Positions come in two forms, degrees in
 * the CPoint constructor and integer units in AddPoint and MovePoint, and mixing them up gives
 * wildly wrong places.
 */
#include "tracks/Waypoints.h"

#include "display/IListAcceptor.h"
#include "display/IPainter.h"
#include "foundation/Geodesy.h"
#include "platform/controls/MessageBox.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Records what is painted.
class CPaintRecorder final : public IPainter {
public:
    struct Item { unsigned type; GeoPoint pt; std::wstring label; };
    std::vector<Item> items;
    void StartPolygon(unsigned, const wchar_t*) override {}
    void StartPolyline(unsigned, const wchar_t*) override {}
    void FinishObject() override {}
    void AddPoint(const GeoPoint&) override {}
    bool IsRectVisible(const GeoRect&) override { return true; }
    void SetCenter(const GeoPoint&, bool) override {}
    void PaintPoint(unsigned type, const GeoPoint& pt, const wchar_t* label) override
    {
        // A null label is stored as empty text, because building a std::wstring from a null
        // pointer is undefined.
        items.push_back({type, pt, label ? label : L""});
    }
    void ForceLabel() override {}
    const GeoRect& GetViewRect(GeoRect& rect) override { return rect; }
};

// Keeps its own copy of each text with its id, in the order of the calls, so order can be checked
// as well as content.
class CListRecorder final : public IListAcceptor {
public:
    std::vector<std::pair<std::wstring, int>> items;
    void AddItem(const wchar_t* text, int id) override { items.emplace_back(text, id); }
    void UpdateSelectedItem(const wchar_t*) override {}
};

class CTableRecorder final : public IListAcceptor2 {
public:
    struct Cell { std::wstring text; int row, column, parameter; };
    std::vector<Cell> cells;
    int rows = 0;
    int AddItem(const wchar_t* text, int row, int column, int parameter) override
    {
        cells.push_back({text, row, column, parameter});
        // Column 0 opens a new row and returns its index, starting at 0; the caller passes that
        // index back as the row of the further columns. For those the result is just 1.
        return column == 0 ? rows++ : 1;
    }
    void SetCurrentItemText(const wchar_t*, int) override {}
    void SetSelectedItemText(const wchar_t*, int) override {}
};

const GeoPoint kBase{DegreesToUnits(13.4), DegreesToUnits(52.5)};

// A point due north of the base at exactly `metres` by the flat distance.
GeoPoint NorthOfBase(int metres)
{
    // Goes north one unit at a time and stops at the first point that reaches the distance. The
    // check inside fails the test if that step jumps past the wanted value, since the limit tests
    // need it exact. For 0 metres the first candidate, kBase itself, is returned.
    for (int dy = 0; dy < 100000000; ++dy) {
        GeoPoint p{kBase.lon, kBase.lat + dy};
        if (GetFlatDistance(kBase, p) >= metres) {
            EXPECT_EQ(GetFlatDistance(kBase, p), metres);
            return p;
        }
    }
    ADD_FAILURE() << "no point at " << metres;
    return kBase;
}

} // namespace

TEST(Waypoints, RecordNamesIdsAndCopies)
{
    CWaypoints::CPoint a(13.4, 52.5, 35, L"Bakery, old town");
    // The comma is replaced because commas separate the fields of a line in an OziExplorer
    // waypoint file.
    EXPECT_EQ(a.GetName(), L"Bakery. old town");
    EXPECT_EQ(a.m_Position.lon, DegreesToUnits(13.4));
    EXPECT_EQ(a.m_Position.lat, DegreesToUnits(52.5));
    EXPECT_GT(a.m_iId, 0);
    // FILETIME counts steps of 100 ns from 1601: 1.3e17 of them are 1.3e10 seconds, or about 412
    // years.
    EXPECT_GT(a.m_dCreationTime, 1.3e17); // after 2012 as a FILETIME count

    CWaypoints::CPoint b(1.0, 2.0, -777, L"b");
    EXPECT_GT(b.m_iId, a.m_iId);

    // Copy construction and assignment differ on purpose here: a copy carries the id of its
    // source, while the assignment below takes over name and position but must not end up with the
    // same id.
    CWaypoints::CPoint copy(a);
    EXPECT_EQ(copy.m_iId, a.m_iId);
    b = a;
    EXPECT_NE(b.m_iId, a.m_iId);
    EXPECT_EQ(b.GetName(), a.GetName());
    EXPECT_EQ(b.m_Position, a.m_Position);

    a.m_iRadius = 50;
    a.m_Tags.emplace_back(CWaypoints::CStringProp::kTag, L"amenity", L"bakery");
    CWaypoints::CPoint c(5.0, 6.0, 0, L"c");
    // CopyTags brings over the radius and the tags only; c must keep its own name and position.
    c.CopyTags(a);
    EXPECT_EQ(c.m_iRadius, 50);
    ASSERT_EQ(c.m_Tags.size(), 1u);
    EXPECT_EQ(c.m_Tags[0].GetValue(), L"bakery");
    EXPECT_EQ(c.GetName(), L"c");
    EXPECT_EQ(c.m_dLon, 5.0);

    CWaypoints::CPoint none;
    // Id 0 marks the empty record; points built with a position get ids above 0.
    EXPECT_EQ(none.m_iId, 0);
    EXPECT_EQ(none.m_iAltitude, -777);
}

TEST(Waypoints, AddMoveDeleteAndLookup)
{
    CWaypoints w;
    const int id1 = w.AddPoint(kBase.lon, kBase.lat, -777, L"one", 0);
    const int id2 = w.AddPoint(kBase.lon + 1000, kBase.lat, 12, L"two", 30);
    EXPECT_NE(id1, id2);
    EXPECT_EQ(w.GetPointCount(), 2);
    EXPECT_EQ(w.GetPoint(id2).m_iRadius, 30);
    EXPECT_EQ(w.GetPoint(id2).m_iAltitude, 12);
    EXPECT_EQ(w.GetPointName(id1), L"one");

    w.MovePoint(id1, kBase.lon + 500, kBase.lat + 500);
    EXPECT_EQ(w.GetPointPosition(id1), (GeoPoint{kBase.lon + 500, kBase.lat + 500}));
    // A move has to update the degrees along with the units, or the two forms of one position
    // would drift apart.
    EXPECT_DOUBLE_EQ(w.GetPoint(id1).m_dLat, UnitsToDegrees(kBase.lat + 500));

    w.DeletePoint(id1);
    EXPECT_EQ(w.GetPointCount(), 1);
    w.DeletePoint(id1);  // unknown now
    w.MovePoint(id1, 0, 0);
    EXPECT_EQ(w.GetPointCount(), 1);
    // Lookups by an unknown id answer with a zero position and an empty name instead of failing.
    EXPECT_EQ(w.GetPointPosition(id1), (GeoPoint{0, 0}));
    EXPECT_EQ(w.GetPointName(id1), L"");
}

TEST(Waypoints, MissingIdGivesReadOnlyEmptyRecordAndNoEditableOne)
{
    CWaypoints w;
    const int id = w.AddPoint(kBase.lon, kBase.lat, 0, L"here", 0);
    const CWaypoints::CPoint& missing = w.GetPoint(id + 1000);
    EXPECT_TRUE(missing.GetName().empty());
    EXPECT_EQ(missing.m_Position, (GeoPoint{0, 0}));
    EXPECT_EQ(w.GetPointForEdit(id + 1000), nullptr);
    // The same empty record serves every store.
    CWaypoints other;
    // Comparing addresses shows that one shared record is handed out, which is why it is only
    // reachable as const.
    EXPECT_EQ(&other.GetPoint(5), &missing);

    CWaypoints::CPoint* edit = w.GetPointForEdit(id);
    ASSERT_NE(edit, nullptr);
    edit->SetName(L"renamed");
    EXPECT_EQ(w.GetPointName(id), L"renamed");
}

TEST(Waypoints, InsertKeepsIdAndMergeSkipsEqualDegrees)
{
    CWaypoints a, b;
    const int shared = a.AddPoint(kBase.lon, kBase.lat, 0, L"shared", 0);
    // The point goes into b with the id it has in a, so both lists now hold the same id and
    // position.
    b.InsertPoint(a.GetPoint(shared));
    EXPECT_EQ(b.GetPoint(shared).GetName(), L"shared");
    // Two incoming points at one place: the first is taken, the second then equals it.
    const int n1 = b.AddPoint(kBase.lon + 10, kBase.lat, 0, L"new", 0);
    const int n2 = b.AddPoint(kBase.lon + 10, kBase.lat, 0, L"new twin", 0);
    a.Merge(b);
    // Of the three points in b, "shared" is already here and the twin equals "new" by then, so 1 +
    // 1 = 2.
    EXPECT_EQ(a.GetPointCount(), 2);
    EXPECT_EQ(a.GetPointName(n1), L"new");
    EXPECT_EQ(a.GetPointName(n2), L"");
    // Merging a list into itself must end and add nothing, as each position is already present.
    a.Merge(a);
    EXPECT_EQ(a.GetPointCount(), 2);
}

TEST(Waypoints, NearestAndNearbyUseStrictDistances)
{
    CWaypoints w;
    const GeoPoint p100 = NorthOfBase(100);
    const GeoPoint p200 = NorthOfBase(200);
    const int first = w.AddPoint(p100.lon, p100.lat, 0, L"first", 0);
    w.AddPoint(p100.lon, p100.lat, 0, L"same distance", 0);
    const int far = w.AddPoint(p200.lon, p200.lat, 0, L"far", 0);

    // Two points lie at 100 m; the earlier one wins the tie because a later point has to be
    // strictly nearer.
    EXPECT_EQ(w.FindNearestPoint(kBase, 101.0), first);
    EXPECT_EQ(w.FindNearestPoint(kBase, 100.0), -1); // exactly the maximum is not found
    EXPECT_EQ(w.FindNearestPoint(p200, 50.0), far);

    CListRecorder near;
    // The limit is strict here too: "far" lies at exactly 200 m and is left out.
    w.EnumPointsNear(near, kBase, 200);
    ASSERT_EQ(near.items.size(), 2u);
    EXPECT_EQ(near.items[0], (std::pair<std::wstring, int>{L"first", first}));
    EXPECT_EQ(near.items[1].first, L"same distance");
}

TEST(Waypoints, EnumPointsFillsThreeColumns)
{
    CWaypoints w;
    const int id = w.AddPoint(DegreesToUnits(13.5), DegreesToUnits(-52.25), 0, L"south", 0);
    CTableRecorder table;
    w.EnumPoints(table);
    ASSERT_EQ(table.cells.size(), 3u);
    EXPECT_EQ(table.cells[0].text, L"south");
    // For column 0 the row argument carries the point's id; the other cells carry the row index
    // that AddItem returned, 0 for this first point. Column 1 is not filled.
    EXPECT_EQ(table.cells[0].row, id);
    EXPECT_EQ(table.cells[0].column, 0);
    EXPECT_EQ(table.cells[1].column, 2);
    EXPECT_EQ(table.cells[1].row, 0);
    EXPECT_EQ(table.cells[1].text, L"-52.250000");
    EXPECT_EQ(table.cells[2].column, 3);
    EXPECT_EQ(table.cells[2].text, L"13.500000");
}

TEST(Waypoints, ProximityEntersOnceUntilLeftBeyondTwiceTheRadius)
{
    CWaypoints w;
    w.AddPoint(kBase.lon, kBase.lat, 0, L"alarm", 100);
    w.AddPoint(kBase.lon, kBase.lat, 0, L"silent", 0);
    struct Step { int metres; bool entered; bool inside; };
    // The order matters, since m_bInside carries over from step to step. With radius 100, 99
    // enters; 150 and 200 stay inside because 200 is not beyond twice the radius; 201 leaves; 100
    // does not enter again, but 99 does.
    const Step steps[] = {
        {150, false, false}, {99, true, true}, {50, false, true}, {150, false, true},
        {200, false, true},  {201, false, false}, {100, false, false}, {99, true, true},
    };
    for (const Step& s : steps) {
        const GeoPoint p = NorthOfBase(s.metres);
        EXPECT_EQ(w.CheckProximity(p.lon, p.lat), s.entered) << s.metres;
        EXPECT_EQ(w.GetPoints().front().m_bInside, s.inside) << s.metres;
        // A radius of 0 switches the alarm off for that point.
        EXPECT_FALSE(w.GetPoints().back().m_bInside);
    }
}

TEST(Waypoints, PaintMarksPointsWhoseRadiusHoldsThePosition)
{
    CWaypoints w;
    const GeoPoint p = NorthOfBase(100);
    w.AddPoint(p.lon, p.lat, 0, L"r100", 100);
    w.AddPoint(p.lon, p.lat, 0, L"r101", 101);
    w.AddPoint(p.lon, p.lat, 0, L"r0", 0);
    CPaintRecorder noPos;
    // Without a position no point can be marked, whatever its radius.
    w.Paint(noPos, nullptr);
    ASSERT_EQ(noPos.items.size(), 3u);
    for (const auto& item : noPos.items)
        EXPECT_EQ(item.type, CWaypoints::kWaypointType);
    EXPECT_EQ(noPos.items[0].pt, p);
    EXPECT_EQ(noPos.items[0].label, L"r100");

    CPaintRecorder withPos;
    // Both points with a radius are 100 m from kBase: 100 < 100 fails and 100 < 101 holds, so only
    // the second is marked.
    w.Paint(withPos, &kBase);
    ASSERT_EQ(withPos.items.size(), 3u);
    EXPECT_EQ(withPos.items[0].type, CWaypoints::kWaypointType); // at the radius: outside
    EXPECT_EQ(withPos.items[1].type, CWaypoints::kWaypointInsideType);
    EXPECT_EQ(withPos.items[2].type, CWaypoints::kWaypointType);
}

TEST(Waypoints, TemplatesAreFoundByTheirPrefix)
{
    CWaypoints w;
    w.AddPoint(0, 0, 0, L"plain", 0);
    const int t1 = w.AddPoint(0, 0, 0, L"~shop", 20);
    w.AddPoint(0, 0, 0, L"x~", 0);
    const int t2 = w.AddPoint(0, 0, 0, L"~", 0);
    // The tilde counts only as the first character, so "x~" is not found while a lone "~" is. The
    // search has to run first, as GetSearchResult reads what it collected, in list order.
    EXPECT_EQ(w.SearchTemplatePoints(), 2);
    EXPECT_EQ(w.GetSearchResult(0).m_iId, t1);
    EXPECT_EQ(w.GetSearchResult(1).m_iId, t2);
    EXPECT_TRUE(w.GetSearchResult(2).GetName().empty());
}

TEST(Waypoints, GpxNamesByTheirLastFourCharacters)
{
    struct Case { const wchar_t* name; bool gpx; };
    // Case is ignored and the dot is part of the match: ".Gpx" is just long enough, "gpx" is too
    // short, and "agpx" lacks the dot.
    const Case cases[] = {
        {L"a.gpx", true}, {L"/x/WAY.GPX", true}, {L".Gpx", true}, {L"gpx", false},
        {L"a.wpt", false}, {L"a.gpx.wpt", false}, {L"", false}, {L"agpx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWaypoints::IsGpxName(c.name), c.gpx) << c.name;
}

// A file the store cannot read is never replaced by what the store holds afterwards.
TEST(Waypoints, FailedReadLeavesTheFileAlone)
{
    TempDir dir;
    int boxes = 0;
    const platform::MessageBoxHandler old = platform::SetMessageBoxHandler(
        [&boxes](const std::wstring&, const std::wstring&, unsigned) { return ++boxes, platform::IDOK; });
    for (const char* name : {"Waypoints.wpt", "Waypoints.gpx"}) {
        const auto path = dir / name;
        // The inner block closes the stream, so the content is on disk before Load reads it.
        const std::string content = "user's own data that must survive\n";
        { std::ofstream(path) << content; }
        CWaypoints w;
        // Set beforehand, so the check below proves that the failed load clears the flag.
        w.SetOwnFile(true);
        EXPECT_FALSE(w.Load(path.wstring()));
        EXPECT_FALSE(w.IsOwnFile());
        EXPECT_EQ(w.GetFileName(), path.wstring());
        EXPECT_EQ(w.GetPointCount(), 0);
        w.AddPoint(kBase.lon, kBase.lat, 0, L"new", 0);
        // A batch ends in a write of its own, so this path has to leave the file alone as well.
        w.BeginUpdate();
        w.AddPoint(kBase.lon, kBase.lat, 0, L"batch", 0);
        w.EndUpdate();
        std::ifstream in(path);
        std::string back((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(back, content) << name;
        // Nothing was left beside it.
        int files = 0;
        // rfind from position 0 tests for a prefix, so a leftover such as the name with a suffix
        // added would be counted too.
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            files += e.path().filename().string().rfind(name, 0) == 0;
        EXPECT_EQ(files, 1) << name;
    }
    // The handler refers to the local counter, so it has to be replaced before this function
    // returns.
    platform::SetMessageBoxHandler(old);
    // Each reader tells why it could not read its file, and the first change that cannot be
    // saved says so once.
    EXPECT_EQ(boxes, 4);
}

TEST(Waypoints, EndUpdateWithoutBeginIsHarmless)
{
    CWaypoints w;
    // The unmatched call comes first, so the proper pair after it must still work.
    w.EndUpdate();
    w.BeginUpdate();
    w.AddPoint(0, 0, 0, L"a", 0);
    w.EndUpdate();
    EXPECT_EQ(w.GetPointCount(), 1);
}
