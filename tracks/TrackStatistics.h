// The track information text: every statistics section of a track, one after the other, as
// the track information dialog shows it.
#pragma once

#include <string>

class CTrack;

// Each section followed by " \n"; the dialog cuts the text into lines at "\n".
std::wstring GetTrackStatisticsText(const CTrack& track);
