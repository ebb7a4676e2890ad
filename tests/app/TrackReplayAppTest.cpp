// "Replay track" in the running application: a .plt file put into the replay slot is replayed
// by the application's own GPS thread, and its points come back through the fix path into the
// current track, a segment per segment of the file.
#include "app/MapApp.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "platform/Paths.h"
#include "platform/gdi/GuiApplication.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/MessageBoxLog.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A track without a cursor range paints one line per segment.
void PaintWhole(CTrack& track, IPainter& painter)
{
    for (const CTrack::CSegment& segment : track.GetSegments()) {
        if (segment.empty())
            continue;
        painter.StartPolyline(0, nullptr);
        for (const CTrack::CPoint& point : segment)
            painter.AddPoint(point.pt);
        painter.FinishObject();
    }
}

std::vector<std::vector<GeoPoint>> Segments(const CTrack& track)
{
    std::vector<std::vector<GeoPoint>> out;
    for (const auto& segment : track.GetSegments()) {
        if (segment.empty())
            continue;
        out.emplace_back();
        for (const auto& point : segment)
            out.back().push_back(point.pt);
    }
    return out;
}

} // namespace

TEST(TrackReplayApp, AReplayedPltComesBackThroughTheFixPathIntoTheCurrentTrack)
{
    platform::gdi::EnsureGuiApplication();
    // A replayed segment's end asks for a traffic refresh, and the worker may ask for the
    // traffic agreement meanwhile: answered here, so that no box waits for a user.
    MessageBoxLog boxes;
    TempHome home;
    TempDir dir;
    app_test::WriteView(48.1, 9.2, 1200);

    // Two segments of 3 and 2 points, 100 m apart, as another program writes them.
    const auto path = dir / "replay.plt";
    {
        std::ofstream out(path);
        out << "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n"
               "0,2,255,Replay,0,0,2,8421376\r\n5\r\n";
        const double lats[] = {48.100, 48.101, 48.102, 48.110, 48.111};
        for (int i = 0; i < 5; ++i) {
            char line[128];
            std::snprintf(line, sizeof line, "  %.6f,   9.200000,%d, 1000.0,46174.5%02d, , \r\n", lats[i],
                          i == 0 || i == 3 ? 1 : 0, i);
            out << line;
        }
    }

    CMapApp app;
    platform::window::CMainWindow window(L"Tolmo", app);
    ASSERT_TRUE(window.Create());
    CTrack expected;
    expected.ReadPlt(platform::FromUtf8(path.string()));
    ASSERT_EQ(expected.GetPointCount(), 5);

    {
        CGlobalLock lock;
        app.GetReplaySlot().SetTrackPainter(PaintWhole);
    }
    // Read without the lock; the slot takes it to put the track in.
    app.ReplayTrackFile(platform::FromUtf8(path.string()));
    {
        CGlobalLock lock;
        EXPECT_TRUE(app.GetReplaySlot().HasData());
    }
    auto replayed = [&] {
        CGlobalLock lock;
        return !app.GetReplaySlot().HasData() && !app.IsFixShown() &&
               app.GetTrackList().GetCurrentTrack().GetPointCount() == 5;
    };
    ASSERT_TRUE(app_test::PumpUntil(replayed, 15000));

    {
        CGlobalLock lock;
        const CTrack& current = app.GetTrackList().GetCurrentTrack();
        EXPECT_EQ(Segments(current), Segments(expected));
        // The fixes carried no time: the application stamped them as they came.
        EXPECT_GT(current.GetSegments().back().back().time, expected.GetSegments().back().back().time);
    }
    app.Exit();
}
