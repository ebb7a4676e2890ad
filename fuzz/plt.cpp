// Reads the bytes as a .plt track file and walks what was read.
#include "tracks/Track.h"
#include "tracks/TrackStatistics.h"

#include <cstdint>

#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto path = fuzz::Folder() / "track.plt";
    fuzz::WriteFile(path, data, size);
    CTrack track;
    track.ReadPlt(fuzz::Wide(path));
    const int n = track.GetPointCount();
    for (int i = 0; i < n; ++i)
        (void)track.GetPoint(i);
    if (n > 0) {
        double distance = 0;
        GeoPoint nearest;
        (void)track.GetDistanceToEnd(track.GetPoint(n / 2), distance, nearest);
        (void)track.GetLastPosition();
        double full = 0, partial = 0, fullGaps = 0, partialGaps = 0;
        int segments = 0;
        track.ComputeLengths(0, n / 2, 5.0, full, partial, fullGaps, partialGaps, segments);
        track.SetStartCursor(n / 3);
        track.SetEndCursor(n / 2);
    }
    // Altitudes and times straight from the file go through the statistics' sums.
    (void)GetTrackStatisticsText(track);
    return 0;
}
