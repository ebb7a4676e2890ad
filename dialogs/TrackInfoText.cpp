#include "dialogs/TrackInfoText.h"

#include "tracks/Track.h"

std::wstring TrackStatisticsSection(const CTrack& track, int section)
{
    // The track statistics are not computed yet; once they are, this becomes
    // return track.GetStatisticsSection(section);
    (void)track;
    (void)section;
    return std::wstring();
}

std::wstring BuildTrackInfoText(const CTrack& track)
{
    std::wstring text;
    for (int i = 0; i < kTrackInfoSections; ++i)
        text += TrackStatisticsSection(track, i) + L" \n";
    return text;
}
