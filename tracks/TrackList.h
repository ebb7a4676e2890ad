// The application's tracks: the tracks loaded from files, addressed by position, the current
// track that records the receiver's fixes, and the route editor with the route. The loaders
// fill new list entries from track files; the route moves between the list, files and the
// editor, with a question before an unsaved route is dropped. Callers hold the global lock,
// except around the operations that may ask (ClearRoute, SetRoute, SetRouteFromTrack), which
// take it themselves while they change anything.
#pragma once

#include "tracks/RouteEditor.h"
#include "tracks/Track.h"

#include <functional>
#include <list>
#include <string>

class IPainter;

class CTrackList {
public:
    // Object types of the painting.
    static constexpr unsigned kTypeCurrentTrack = 255;
    static constexpr unsigned kTypeLoadedTrack = 252;
    static constexpr unsigned kTypeRouteEdited = 248;
    static constexpr unsigned kTypeRoute = 249;
    // The index FindNearestTrack gives for the route, which is no list entry.
    static constexpr int kRouteIndex = -2;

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
    // Calls back with (name, index) for every loaded track in order.
    void EnumTrackNames(const std::function<void(const std::wstring& name, int index)>& callback) const;

    // Over the loaded tracks: the one whose nearest point is nearest to p (the first on ties);
    // track is null, distance 2147483647 and index -1 when no loaded track has a point.
    void FindNearestLoadedTrack(const GeoPoint& p, CTrack*& track, int& distance, int& index);
    // The track holding the point nearest to p among the current track (index -1), the loaded
    // tracks and the route (index kRouteIndex); on ties the current track wins over a loaded
    // track and a loaded track over the route. The current track with -1 when none has points.
    CTrack& FindNearestTrack(const GeoPoint& p, int& index);

    CRouteEditor& GetRouteEditor() { return m_RouteEditor; }
    CTrack& GetRoute() { return m_RouteEditor.GetRoute(); }
    // 1 when the route was cleared, 0 when the user kept it. A modified route with points is
    // only dropped after a question: "No" offers to keep a copy in the track list.
    int ClearRoute();
    // The route becomes a copy of the track's points (after ClearRoute; 0 when that was
    // refused). The track may be the route itself.
    int SetRoute(const CTrack& track, bool clearModified);
    // SetRoute with the loaded track at the index; 0 for -1.
    int SetRouteFromTrack(int index, bool clearModified);
    // Writes the route to the path (.gpx by extension, else .plt), replacing the file there;
    // with keep the written track also stays in the list. An empty route leaves no file. Not
    // with the global lock held: it waits until the file is written.
    void SaveRoute(const std::wstring& path, bool keep, bool clearModified);

    // The loaded tracks, then the route (and while editing the insert preview at the editor's
    // cursor). Tracks show the competition's markers for the start point and elapsed time.
    void PaintWithCompetition(IPainter& painter, const GeoPoint& start, unsigned elapsedSeconds);
    void Paint(IPainter& painter);

    // Each returns the list index of the loaded track, or -1.
    // By the extension: ".gpx" (any case) reads a GPX file, anything else a .plt file.
    int LoadTrackFile(const std::wstring& path);
    int LoadPltFile(const std::wstring& path);
    // Every trk becomes a list entry (or, with "multitrack as single", all go into one);
    // reports a file without tracks or one it cannot read.
    int LoadGpxFile(const std::wstring& path);

private:
    // Destroyed in reverse: the editor with the route first, then the current track (which
    // flushes its file), then the loaded tracks in list order.
    std::list<CTrack> m_Tracks;
    CTrack m_CurrentTrack;
    CRouteEditor m_RouteEditor;
};
