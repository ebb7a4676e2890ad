// The application's tracks: the tracks loaded from files, addressed by position, and the
// current track that records the receiver's fixes. The loaders fill new list entries from
// track files.
#pragma once

#include "tracks/Track.h"

#include <list>
#include <string>

class CTrackList {
public:
    int GetTrackCount() const { return static_cast<int>(m_Tracks.size()); }
    // An index at or past the end gives the last loaded track (callers pass listed indexes;
    // with no loaded track at all the current track stands in).
    CTrack& GetTrack(int index);
    // The current track for -1.
    CTrack& GetTrackOrCurrent(int index);
    CTrack& GetCurrentTrack() { return m_CurrentTrack; }
    // Appends a new empty track and returns its index.
    int AddTrack(const std::wstring& name);
    // Nothing happens when no track has the index.
    void RemoveTrack(int index);

    // Each returns the list index of the loaded track, or -1.
    // By the extension: ".gpx" (any case) reads a GPX file, anything else a .plt file.
    int LoadTrackFile(const std::wstring& path);
    int LoadPltFile(const std::wstring& path);
    // Every trk becomes a list entry (or, with "multitrack as single", all go into one);
    // reports a file without tracks or one it cannot read.
    int LoadGpxFile(const std::wstring& path);

private:
    std::list<CTrack> m_Tracks;
    CTrack m_CurrentTrack;
};
