// Reads the bytes as an OziExplorer waypoint file, writes what was read back as a .wpt file
// and reads that again.
#include "tracks/Waypoints.h"

#include "platform/controls/MessageBox.h"

#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        platform::SetMessageBoxHandler([](const std::wstring&, const std::wstring&, unsigned) { return platform::IDOK; });
        return true;
    }();
    (void)once;
    const auto path = fuzz::Folder() / "points.wpt";
    fuzz::WriteFile(path, data, size);
    CWaypoints waypoints;
    if (!waypoints.LoadWpt(fuzz::Wide(path)))
        return 0;
    for (const CWaypoints::CPoint& p : waypoints.GetPoints())
        (void)waypoints.GetPointName(p.m_iId);
    const auto copy = fuzz::Folder() / "copy.wpt";
    if (waypoints.SaveWpt(fuzz::Wide(copy))) {
        CWaypoints again;
        if (!again.LoadWpt(fuzz::Wide(copy)) || again.GetPointCount() != waypoints.GetPointCount())
            std::abort(); // the program's own file did not read back whole
    }
    return 0;
}
