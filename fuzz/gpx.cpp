// Reads the bytes as a GPX file three ways: walking the reader's waypoints, tracks, segments
// and points by hand, loading it as the waypoint store's file, and loading it into the track
// list; the waypoints read are written back and read again. The loaders' message boxes are
// answered at once.
#include "tracks/GPXFile.h"
#include "tracks/TrackList.h"
#include "tracks/Waypoints.h"

#include "platform/controls/MessageBox.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzFile.h"

namespace {

void Walk(const std::wstring& path)
{
    try {
        CGPXFileReader reader(path);
        (void)reader.IsOwnWaypointFile();
        CGPXWaypointIterator it = reader.GetWaypoints();
        for (; it.Current().HasElement(); it.Next()) {
            CDOMGPXWaypoint& w = it.Current();
            (void)w.GetLatitude();
            (void)w.GetLongitude();
            if (w.HasElevation())
                (void)w.GetElevation();
            if (w.HasRadius())
                (void)w.GetRadius();
            (void)w.GetName();
            (void)w.GetExtensionText(L"radius");
            for (std::unique_ptr<CGPXField> f(w.GetFirstField()); f && !f->IsEnd(); f.reset(w.GetNextField())) {
                (void)f->GetName();
                (void)f->GetText();
                (void)f->GetKey();
                (void)f->GetValue();
            }
        }
        for (std::unique_ptr<CGPXTrack> t(reader.GetFirstTrack()); t && t->HasElement(); t.reset(reader.GetNextTrack())) {
            (void)t->GetName();
            for (std::unique_ptr<CGPXTrackSeg> s(t->GetFirstSegment()); s && s->HasElement(); s.reset(t->GetNextSegment())) {
                for (std::unique_ptr<CGPXTrackPoint> p(s->GetFirstPoint()); p && p->HasElement(); p.reset(s->GetNextPoint())) {
                    (void)p->GetTime();
                    (void)p->GetElevation();
                }
            }
        }
    } catch (const CGPXFile::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        platform::SetMessageBoxHandler([](const std::wstring&, const std::wstring&, unsigned) { return platform::IDOK; });
        return true;
    }();
    (void)once;
    const auto path = fuzz::Folder() / "points.gpx";
    fuzz::WriteFile(path, data, size);
    const std::wstring wide = fuzz::Wide(path);
    Walk(wide);
    {
        // What was read is written as the program's own file, which must read back whole.
        CWaypoints waypoints;
        if (waypoints.LoadGpx(wide)) {
            const std::wstring copy = fuzz::Wide(fuzz::Folder() / "copy.gpx");
            if (waypoints.SaveGpx(copy)) {
                CWaypoints again;
                if (!again.LoadGpx(copy) || again.GetPointCount() != waypoints.GetPointCount() || !again.IsOwnFile())
                    std::abort();
            }
        }
    }
    {
        CTrackList list;
        (void)list.LoadGpxFile(wide);
        for (int i = 0; i < list.GetTrackCount(); ++i)
            (void)list.GetTrack(i).GetPointCount();
    }
    return 0;
}
