// The text of the track information dialog: the statistics sections of a track one after the
// other.
#pragma once

#include <string>

class CTrack;

// The number of statistics sections of a track.
constexpr int kTrackInfoSections = 7;

// Section 0 to 6 of the track's statistics (name, counts, raw lengths, smoothed lengths,
// times, elevation, smoothed elevation).
std::wstring TrackStatisticsSection(const CTrack& track, int section);

// Every section followed by " \n". Call it under the global lock: the current track grows on
// the GPS thread.
std::wstring BuildTrackInfoText(const CTrack& track);
