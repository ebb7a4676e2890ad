/*
 * Fetches the statistics sections from the track by ascending number and joins them into one text,
 * without changing the track.
 */
#include "dialogs/TrackInfoText.h"

#include "tracks/Track.h"

std::wstring TrackStatisticsSection(const CTrack& track, int section)
{
    return track.GetStatisticsSection(section);
}

std::wstring BuildTrackInfoText(const CTrack& track)
{
    std::wstring text;
    for (int i = 0; i < kTrackInfoSections; ++i)
        text += TrackStatisticsSection(track, i) + L" \n";
    return text;
}
