// The track list around the route: the nearest track, the questions before an unsaved route
// goes, copying tracks into the route, saving it as a file, and the painting order.
#include "platform/Paths.h"
#include "platform/controls/MessageBox.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"
#include "tests/tracks/RouteTestSupport.h"
#include "tests/tracks/TrackTestSupport.h"
#include "tracks/TrackCompetition.h"
#include "tracks/TrackList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using route_test::Line;
using route_test::Lines;
using route_test::Points;

namespace {

// The clip rectangle given to each recorder here. It reaches 2^30 units to either side of zero,
// wide enough for the paint tests to expect whole polylines rather than clipped ones.
const GeoRect kWorld{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};

// Answers the message boxes in turn and records their texts.
class CAnswers {
public:
    // The handler is one global slot and captures this, so the object must stay where it was built
    // and two of them must not overlap: the inner destructor would leave the outer one without a
    // handler.
    explicit CAnswers(std::vector<int> answers) : m_Answers(std::move(answers))
    {
        platform::SetMessageBoxHandler([this](const std::wstring& text, const std::wstring& caption, unsigned type) {
            // Caption and text are joined so that one comparison checks both, as in "Route not
            // saved: Clear current route?".
            asked.push_back(caption + L": " + text);
            types.push_back(type);
            // A box beyond the prepared answers is cancelled but is already recorded above, so an
            // unexpected question shows up in asked. An empty answer list cancels every box.
            if (m_Next >= m_Answers.size())
                return platform::IDCANCEL;
            return m_Answers[m_Next++];
        });
    }
    // Without this reset the next message box would call into a destroyed object.
    ~CAnswers() { platform::SetMessageBoxHandler(nullptr); }
    std::vector<std::wstring> asked;
    std::vector<unsigned> types;

private:
    std::vector<int> m_Answers;
    size_t m_Next = 0;
};

// Appends three points at x metres east, 0, 100 and 200 m north, one second apart. Points already
// in the track stay, and the track's own step filter applies.
void Line3(CTrack& track, double x)
{
    for (int i = 0; i < 3; ++i)
        track.AddPoint(Near(x, 100.0 * i), OleAt(i), 1.0);
}

// Files hold eight decimals of a degree: a point read back may be one unit off.
void ExpectSamePlaces(const std::vector<GeoPoint>& read, const std::vector<GeoPoint>& written)
{
    // A failed ASSERT leaves only this helper, not the calling test. It also keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_NEAR(read[i].lon, written[i].lon, 1) << i;
        EXPECT_NEAR(read[i].lat, written[i].lat, 1) << i;
    }
}

} // namespace

TEST(TrackListRoute, NearestTrackPrefersCurrentThenLoadedThenRouteOnTies)
{
    CTestTrackHost host;
    CTrackList list;
    // Starts at a value that no lookup here returns, so the -1 below proves that the call wrote
    // it.
    int index = 7;
    EXPECT_EQ(&list.FindNearestTrack(Near(0, 0), index), &list.GetCurrentTrack());
    EXPECT_EQ(index, -1);
    CTrack* track = &list.GetCurrentTrack();
    int distance = 0;
    // The loaded-only search ignores the current track and the route. With nothing loaded it must
    // overwrite the non-null pointer with null and report the largest int as the distance.
    list.FindNearestLoadedTrack(Near(0, 0), track, distance, index);
    EXPECT_EQ(track, nullptr);
    EXPECT_EQ(distance, 2147483647);
    EXPECT_EQ(index, -1);

    // The same points in the route, two loaded tracks and the current track.
    Line3(list.GetRoute(), 0);
    EXPECT_EQ(&list.FindNearestTrack(Near(0, 0), index), &list.GetRoute());
    EXPECT_EQ(index, CTrackList::kRouteIndex);
    // The loaded tracks get the indices 0 for "far", 1 for "one" and 2 for "two".
    Line3(list.GetTrack(list.AddTrack(L"far")), 50);
    Line3(list.GetTrack(list.AddTrack(L"one")), 0);
    Line3(list.GetTrack(list.AddTrack(L"two")), 0);
    // The route, "one" and "two" are equally near. A loaded track beats the route, and among
    // loaded tracks the lower index wins.
    EXPECT_EQ(list.FindNearestTrack(Near(1, 1), index).GetName(), L"one");
    EXPECT_EQ(index, 1);
    // "far" has a point 1 m away, while "one" and "two" are 49 m away.
    list.FindNearestLoadedTrack(Near(49, 0), track, distance, index);
    EXPECT_EQ(index, 0);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetName(), L"far");
    Line3(list.GetCurrentTrack(), 0);
    // The same query as before now gives the current track, because its new points tie with the
    // others and it comes first.
    EXPECT_EQ(&list.FindNearestTrack(Near(1, 1), index), &list.GetCurrentTrack());
    EXPECT_EQ(index, -1);
    // Nearer to the route than to anything else.
    list.GetRoute().AddPoint(Near(0, 1000), 0, 1.0);
    // The route's new point is 10 m away, the closest point of the other tracks 790 m. Distance
    // decides first, and the preference matters only on a tie.
    EXPECT_EQ(&list.FindNearestTrack(Near(0, 990), index), &list.GetRoute());
}

TEST(TrackListRoute, ListAccessAndNames)
{
    CTrackList list;
    list.AddTrack(L"a");
    list.AddTrack(L"b");
    EXPECT_EQ(list.GetTrack(5).GetName(), L"b"); // past the end: the last
    // -1 stands for the current track, the same index that FindNearestTrack reports for it.
    EXPECT_EQ(&list.GetTrackOrCurrent(-1), &list.GetCurrentTrack());
    std::vector<std::pair<std::wstring, int>> names;
    list.EnumTrackNames([&](const std::wstring& name, int i) { names.emplace_back(name, i); });
    EXPECT_EQ(names, (std::vector<std::pair<std::wstring, int>>{{L"a", 0}, {L"b", 1}}));
    list.RemoveTrack(0);
    // After the first removal only index 0 is left, so removing 3 must change nothing.
    list.RemoveTrack(3);
    EXPECT_EQ(list.GetTrackCount(), 1);
}

TEST(TrackListRoute, ClearingAnUnsavedRouteAsksFirst)
{
    CTestTrackHost host;
    const std::wstring clear = L"Route not saved: Clear current route?";
    const std::wstring copy = L"Route not saved: Copy to track list?";
    // One row holds the state of the route, the scripted answers and the expected outcome. A
    // result of 1 means the route was cleared, 0 that the user backed out. Yes to the first
    // question discards at once. No leads to the second one, where OK copies and then clears, and
    // Cancel keeps the route.
    struct Case {
        const char* what;
        bool modified;
        int points;
        std::vector<int> answers;
        int result;
        std::vector<std::wstring> asked;
        bool routeKept;
        bool copied;
    } cases[] = {
        {"No then Cancel keeps everything", true, 3, {platform::IDNO, platform::IDCANCEL}, 0, {clear, copy}, true, false},
        {"No then OK keeps a copy", true, 3, {platform::IDNO, platform::IDOK}, 1, {clear, copy}, false, true},
        {"Yes discards", true, 3, {platform::IDYES}, 1, {clear}, false, false},
        {"unmodified: no question", false, 3, {}, 1, {}, false, false},
        {"empty: no question", true, 0, {}, 1, {}, false, false},
    };
    for (const Case& c : cases) {
        CTrackList list;
        for (int i = 0; i < c.points; ++i)
            list.GetRouteEditor().AppendPoint(Near(0, 100.0 * i));
        // Set after the points are appended, so that the row and not the appending decides the
        // flag.
        list.GetRouteEditor().SetModified(c.modified);
        CAnswers answers(c.answers);
        EXPECT_EQ(list.ClearRoute(), c.result) << c.what;
        EXPECT_EQ(answers.asked, c.asked) << c.what;
        EXPECT_EQ(list.GetRoute().GetPointCount(), c.routeKept ? c.points : 0) << c.what;
        // The route has this name whether it was kept or cleared.
        EXPECT_EQ(list.GetRoute().GetName(), L"Current route");
        EXPECT_EQ(list.GetTrackCount(), c.copied ? 1 : 0) << c.what;
        if (c.copied) {
            EXPECT_EQ(list.GetTrack(0).GetName(), L"Unsaved route");
            EXPECT_EQ(list.GetTrack(0).GetPointCount(), c.points);
        }
        // The mask picks the icon bits out of the box style. The buttons are left out of the
        // comparison because the two questions offer different ones.
        for (unsigned type : answers.types)
            EXPECT_EQ(type & 0xF0u, platform::MB_ICONWARNING);
    }
}

TEST(TrackListRoute, SetRouteCopiesTheTrackAndMayKeepTheRouteUnmodified)
{
    CTestTrackHost host;
    CTrackList list;
    const int index = list.AddTrack(L"walk");
    Line3(list.GetTrack(index), 0);
    // The index -1 names no loaded track, so nothing is copied and the result is 0.
    EXPECT_EQ(list.SetRouteFromTrack(-1, false), 0);
    // With true the copied route counts as unmodified, with false as modified. Neither call raises
    // a question, since the route is empty before the first and unmodified before the second.
    EXPECT_EQ(list.SetRouteFromTrack(index, true), 1);
    EXPECT_EQ(Points(list.GetRoute()), Points(list.GetTrack(index)));
    EXPECT_FALSE(list.GetRouteEditor().IsModified());
    EXPECT_EQ(list.SetRoute(list.GetTrack(index), false), 1);
    EXPECT_TRUE(list.GetRouteEditor().IsModified());

    // A refused question leaves the route as it was.
    list.GetRoute().AddPoint(Near(0, 900), 0, 1.0);
    {
        // The route is modified by now, so replacing it asks the same two questions as ClearRoute.
        // No followed by Cancel refuses the replacement.
        CAnswers answers({platform::IDNO, platform::IDCANCEL});
        EXPECT_EQ(list.SetRouteFromTrack(index, true), 0);
    }
    // Three copied points and the one added by hand.
    EXPECT_EQ(list.GetRoute().GetPointCount(), 4);

    // The route as its own source (following the route from the map) keeps its points.
    {
        // Yes lets the old route go although it is also the source. The points must therefore be
        // taken out before the route is cleared, or nothing would be left to copy.
        CAnswers answers({platform::IDYES});
        EXPECT_EQ(list.SetRoute(list.GetRoute(), true), 1);
    }
    EXPECT_EQ(list.GetRoute().GetPointCount(), 4);
    EXPECT_EQ(list.GetRoute().GetPoint(3), Near(0, 900));
}

TEST(TrackListRoute, SavedRouteReadsBackAndReplacesTheFile)
{
    CTestTrackHost host;
    TempDir dir;
    const std::wstring path = W(dir / "route.plt");
    {
        // The inner scope closes the stream, so the old text is on disk before SaveRoute writes to
        // the same path.
        std::ofstream old(dir / "route.plt");
        old << "an old file\n";
    }
    CTrackList list;
    Line3(list.GetRoute(), 0);
    list.GetRouteEditor().SetModified(true);
    // With both flags false the save has no side effects: the list gains no entry and the route
    // still counts as modified.
    list.SaveRoute(path, false, false);
    EXPECT_EQ(list.GetTrackCount(), 0);
    EXPECT_TRUE(list.GetRouteEditor().IsModified());
    ASSERT_GE(list.LoadTrackFile(path), 0);
    ExpectSamePlaces(Points(list.GetTrack(0)), Points(list.GetRoute()));
    // Frees index 0, where the checks below expect the entry that the next save adds.
    list.RemoveTrack(0);

    // Kept in the list under its path; the modified flag cleared.
    const std::wstring gpx = W(dir / "route.gpx");
    list.SaveRoute(gpx, true, true);
    ASSERT_EQ(list.GetTrackCount(), 1);
    EXPECT_EQ(list.GetTrack(0).GetName(), gpx);
    EXPECT_FALSE(list.GetRouteEditor().IsModified());
    const std::string text = ReadFileText(dir / "route.gpx");
    // The closing tags are 21 characters long, so the match must start 21 before the end: the file
    // ends with them and not even a newline follows.
    EXPECT_EQ(text.rfind("</trkseg></trk></gpx>"), text.size() - 21);
    ASSERT_GE(list.LoadTrackFile(gpx), 0);
    // Index 0 is the copy kept by SaveRoute and index 1 the track just read from the file.
    ExpectSamePlaces(Points(list.GetTrack(1)), Points(list.GetRoute()));

    // Points closer than the track step are left out of the file.
    host.SetStep(150);
    // The route's points lie at 0, 100 and 200 m. The second is only 100 m from the first and is
    // dropped; the third is measured from the last point kept, 200 m away, and stays.
    list.SaveRoute(path, false, false);
    const int closer = list.LoadTrackFile(path);
    ASSERT_GE(closer, 0);
    ExpectSamePlaces(Points(list.GetTrack(closer)), {Near(0, 0), Near(0, 200)});
    host.SetStep(1);

    // An empty route leaves no file at all.
    list.GetRouteEditor().Reset();
    // The path still holds the file from the save before, so saving an empty route has to remove
    // it and not merely skip the writing.
    list.SaveRoute(path, false, false);
    EXPECT_FALSE(std::filesystem::exists(dir / "route.plt"));
    EXPECT_TRUE(host.errors.empty());
}

TEST(TrackListRoute, GpsbabelReadsTheSavedRoute)
{
    if (!ToolExists("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is not installed";
    CTestTrackHost host;
    TempDir dir;
    CTrackList list;
    Line3(list.GetRoute(), 0);
    for (const char* name : {"r.plt", "r.gpx"}) {
        list.SaveRoute(W(dir / name), false, false);
        // The converter knows the .plt format as ozi. It is told the format by name, so a file in
        // the wrong format fails here.
        const std::string format = std::string(name).ends_with(".gpx") ? "gpx" : "ozi";
        // The option -t makes it read tracks, and "-F -" sends the table to standard output. The
        // quotes keep a directory name with spaces in one piece.
        const auto lines = RunTool("gpsbabel -t -i " + format + " -f '" + (dir / name).string() +
                                       "' -o unicsv -F -",
                                   "");
        ASSERT_TRUE(lines) << name;
        ASSERT_EQ(lines->size(), 4u) << name; // a header line and three points
        ASSERT_EQ((*lines)[0].substr(0, 21), "No,Latitude,Longitude");
        for (int i = 0; i < 3; ++i) {
            double lat = 0, lon = 0;
            // The row number is skipped by %*d, which sscanf does not count, so a good line gives
            // 2. Adding 1 to i steps over the header.
            ASSERT_EQ(std::sscanf((*lines)[i + 1].c_str(), "%*d,%lf,%lf", &lat, &lon), 2) << (*lines)[i + 1];
            // A millionth of a degree is about a tenth of a metre on the ground.
            EXPECT_NEAR(lat, UnitsToDegrees(list.GetRoute().GetPoint(i).lat), 1e-6);
            EXPECT_NEAR(lon, UnitsToDegrees(list.GetRoute().GetPoint(i).lon), 1e-6);
        }
    }
}

TEST(TrackListRoute, PaintDrawsLoadedTracksThenTheRouteAndWhileEditingThePreview)
{
    CTestTrackHost host;
    CTrackList list;
    Line3(list.GetTrack(list.AddTrack(L"a")), 10);
    Line3(list.GetRoute(), 0);
    Line3(list.GetCurrentTrack(), 20); // painted by the main paint routine, not here
    const auto route = Points(list.GetRoute());
    const auto loaded = Points(list.GetTrack(0));
    {
        imgtest::CallRecorder rec(kWorld);
        list.Paint(rec);
        // The order matters: the loaded track comes first and the route is drawn over it.
        EXPECT_EQ(Lines(rec), (std::vector<Line>{{252, loaded}, {249, route}}));
    }
    CRouteEditor& editor = list.GetRouteEditor();
    // Mode 1 is editing. The route's line type changes from 249 to 248 in both checks that follow.
    editor.SetMode(1, {});
    {
        imgtest::CallRecorder rec(kWorld);
        list.Paint(rec); // no cursor yet: no preview
        EXPECT_EQ(Lines(rec), (std::vector<Line>{{252, loaded}, {248, route}}));
    }
    const GeoPoint cursor = Near(0, 300);
    editor.SetCursor(cursor);
    {
        imgtest::CallRecorder rec(kWorld);
        list.Paint(rec);
        // The preview is a separate line of type 247 with two points, from the last route point to
        // the cursor, and is painted last.
        EXPECT_EQ(Lines(rec), (std::vector<Line>{{252, loaded}, {248, route}, {247, {route.back(), cursor}}}));
    }
    // With a competition the loaded tracks get their markers.
    editor.SetMode(0, {});
    {
        imgtest::CallRecorder rec(kWorld);
        list.PaintWithCompetition(rec, Near(10, 0), 1);
        // Exactly one marker: the route, 10 m from the start point, gets none. The assertion also
        // keeps the loop below from passing without checking anything.
        ASSERT_EQ(rec.Count(imgtest::PainterCall::PaintPoint), 1u);
        for (const auto& c : rec.calls)
            if (c.op == imgtest::PainterCall::PaintPoint) {
                EXPECT_EQ(c.point, Near(10, 100)); // one second after the pass at the start
            }
        EXPECT_EQ(Lines(rec), (std::vector<Line>{{252, loaded}, {249, route}}));
    }
}

TEST(TrackListRoute, TracksOfOtherProgramsPaintWholeAndSurviveTheWayThroughTheRoute)
{
    namespace fs = std::filesystem;
    const fs::path root(TOLMO_SHARED_TESTDATA);
    if (!fs::is_directory(root))
        GTEST_SKIP() << "no shared test data";
    CTestTrackHost host;
    // No question is expected. If one came it would be cancelled, and the SetRouteFromTrack check
    // would fail.
    CAnswers answers({});
    TempDir dir;
    int files = 0;
    for (const char* kind : {"plt", "gpx"}) {
        if (!fs::is_directory(root / kind))
            continue;
        for (const auto& entry : fs::directory_iterator(root / kind)) {
            CTrackList list;
            const int index = list.LoadTrackFile(W(entry.path()));
            // A file that yields no track is passed over and not counted.
            if (index < 0)
                continue;
            ++files;
            const std::string name = entry.path().filename().string();
            CTrack& track = list.GetTrack(index);
            ASSERT_EQ(list.SetRouteFromTrack(index, true), 1) << name;
            EXPECT_EQ(list.GetRoute().GetPointCount(), track.GetPointCount()) << name;

            // Every point is drawn once per polyline, one polyline per segment.
            imgtest::CallRecorder rec(kWorld);
            list.PaintWithCompetition(rec, track.GetPoint(0), 60);
            // A file of several tracks may have filled several list entries.
            size_t segments = 0, points = 0, passes = 0;
            auto count = [&](const CTrack& t) {
                // Empty segments are left out because they give no polyline; the comparison adds 0
                // or 1.
                for (const auto& s : t.GetSegments())
                    segments += !s.empty();
                points += static_cast<size_t>(t.GetPointCount());
            };
            for (int i = 0; i < list.GetTrackCount(); ++i) {
                count(list.GetTrack(i));
                passes += list.GetTrack(i).GetCompetitionPassTimes().size();
            }
            // The route is painted as well, so its points and segments belong to the totals. Its
            // passes do not, as markers go to loaded tracks only.
            count(list.GetRoute());
            EXPECT_EQ(rec.Count(imgtest::PainterCall::Polyline), segments) << name;
            EXPECT_EQ(rec.Count(imgtest::PainterCall::Point), points) << name;
            // An upper bound, because a pass need not lead to a marker.
            EXPECT_LE(rec.Count(imgtest::PainterCall::PaintPoint), passes) << name;

            // The old extension stays in the name, so a.gpx becomes a.gpx.plt and cannot collide
            // with the copy of a.plt.
            const std::wstring saved = W(dir / (name + ".plt"));
            list.SaveRoute(saved, false, false);
            const int back = list.LoadTrackFile(saved);
            ASSERT_GE(back, 0) << name;
            EXPECT_EQ(list.GetTrack(back).GetPointCount(), list.GetRoute().GetPointCount()) << name;
        }
    }
    // Without this the test would pass when not a single file could be loaded.
    EXPECT_GT(files, 0);
}
