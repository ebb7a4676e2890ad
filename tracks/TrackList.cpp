/*
 * Keeps the loaded tracks in a list and looks them up, searches, paints and fills them. The
 * loaders append an entry first and read the file straight into it, then drop the entry if it got
 * no data, so a failed load leaves no empty track behind. Searching and painting also take in the
 * route, which lives in the editor and not in the list.
 */
#include "tracks/TrackList.h"

#include "display/IPainter.h"
#include "foundation/Options.h"
#include "foundation/TranslationDictionary.h"
#include "platform/controls/MessageBox.h"
#include "tracks/GPXFile.h"
#include "tracks/GPXTrackReader.h"

#include <climits>
#include <cwctype>
#include <iterator>
#include <memory>

CTrack& CTrackList::GetTrack(int index)
{
    if (m_Tracks.empty())
        return m_CurrentTrack;
    // A negative index gives the last track as well, so a caller that means the current track by
    // -1 has to use GetTrackOrCurrent.
    if (index < 0 || index >= GetTrackCount())
        return m_Tracks.back();
    return *std::next(m_Tracks.begin(), index);
}

CTrack& CTrackList::GetTrackOrCurrent(int index)
{
    return index == -1 ? m_CurrentTrack : GetTrack(index);
}

int CTrackList::AddTrack(const std::wstring& name)
{
    m_Tracks.emplace_back(name);
    return GetTrackCount() - 1;
}

void CTrackList::RemoveTrack(int index)
{
    if (index < 0 || index >= GetTrackCount())
        return;
    // References to the other tracks stay valid in a std::list, but each later track's index drops
    // by one.
    m_Tracks.erase(std::next(m_Tracks.begin(), index));
}

void CTrackList::EnumTrackNames(const std::function<void(const std::wstring&, int)>& callback) const
{
    int index = 0;
    for (const CTrack& track : m_Tracks)
        callback(track.GetName(), index++);
}

void CTrackList::FindNearestLoadedTrack(const GeoPoint& p, CTrack*& track, int& distance, int& index)
{
    track = nullptr;
    distance = INT_MAX;
    index = -1;
    int i = 0;
    for (CTrack& t : m_Tracks) {
        int d;
        if (t.FindNearestPoint(p, d) >= 0 && d < distance) {
            track = &t;
            distance = d;
            index = i;
        }
        ++i;
    }
}

CTrack& CTrackList::FindNearestTrack(const GeoPoint& p, int& index)
{
    CTrack* result = &m_CurrentTrack;
    index = -1;
    int best;
    m_CurrentTrack.FindNearestPoint(p, best);

    CTrack* loaded;
    int distance, loadedIndex;
    FindNearestLoadedTrack(p, loaded, distance, loadedIndex);
    if (loaded && distance < best) {
        result = loaded;
        index = loadedIndex;
        // The route has to beat the loaded track, not just the current one: with distances of 40
        // (current), 25 (loaded) and 30 (route), the loaded track must stay the result.
        best = distance;
    }
    CTrack& route = GetRoute();
    if (route.GetPointCount() > 0 && route.FindNearestPoint(p, distance) >= 0 && distance < best) {
        result = &route;
        index = kRouteIndex;
    }
    return *result;
}

void CTrackList::PaintWithCompetition(IPainter& painter, const GeoPoint& start, unsigned elapsedSeconds)
{
    for (CTrack& track : m_Tracks) {
        // The marks are brought up to date first because the track's own Paint draws them.
        track.UpdateCompetitionMarks(start, elapsedSeconds);
        track.Paint(painter, kTypeLoadedTrack);
    }
    const bool editing = m_RouteEditor.GetMode() != CRouteEditor::modeOff;
    GetRoute().Paint(painter, editing ? kTypeRouteEdited : kTypeRoute);
    const GeoPoint cursor = m_RouteEditor.GetCursor();
    // A cursor at exactly (0, 0) counts as no position, so no preview is drawn for it.
    if (editing && !(cursor == GeoPoint{0, 0}))
        m_RouteEditor.PaintInsertPreview(painter, cursor);
}

void CTrackList::Paint(IPainter& painter)
{
    PaintWithCompetition(painter, GeoPoint{0, 0}, 0);
}

int CTrackList::LoadTrackFile(const std::wstring& path)
{
    // Without this check the unsigned subtraction would wrap for a shorter path and substr would
    // throw.
    if (path.size() >= 4) {
        std::wstring ext = path.substr(path.size() - 4);
        for (wchar_t& c : ext)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        if (ext == L".gpx")
            return LoadGpxFile(path);
    }
    return LoadPltFile(path);
}

int CTrackList::LoadPltFile(const std::wstring& path)
{
    // ReadPlt reports nothing itself: a file that cannot be opened and one without points both
    // leave the entry without data, and both end in -1.
    m_Tracks.emplace_back();
    m_Tracks.back().ReadPlt(path);
    if (!m_Tracks.back().HasData()) {
        m_Tracks.pop_back();
        return -1;
    }
    return GetTrackCount() - 1;
}

int CTrackList::LoadGpxFile(const std::wstring& path)
{
    const wchar_t* caption = Translate(GetTranslationDictionary(), L"GPX read error");
    int result = -1;
    bool filling = false;  // a fault now comes while the last entry of the list takes points
    bool appended = false; // and that entry was begun for them
    try {
        const bool quick = GetOptions().Get(optQuickReadGPX);
        // Scanned, not held as a document: a long recording loads fast and in little memory.
        const std::unique_ptr<CGPXFile> reader = OpenGpxTrackFile(path, !quick, !quick);
        std::unique_ptr<CGPXTrack> trk(reader->GetFirstTrack());
        if (!trk->HasElement())
            platform::MessageBox(nullptr, Translate(GetTranslationDictionary(), L"No track in this file"), caption,
                                 platform::MB_ICONWARNING);
        const bool single = GetOptions().Get(optMultitrackAsSingle);
        for (; trk->HasElement(); trk.reset(reader->GetNextTrack())) {
            std::wstring name;
            // In single mode only a track with data opens the shared entry. If the first of three
            // tracks is empty, its entry is dropped, the second begins a new one, and the third
            // joins that and renames it to the plain path.
            if (single && result != -1) {
                name = path;
            } else {
                m_Tracks.emplace_back();
                appended = true;
                name = trk->GetName() + L" - " + path;
            }
            filling = true;
            m_Tracks.back().ImportGpxTrack(*trk, name);
            // From here until the next import, a fault, such as one in GetNextTrack, must leave
            // the finished entry alone.
            filling = appended = false;
            // A shared entry already holds data from an earlier track, so the removal below can
            // only hit an entry begun in this round.
            if (m_Tracks.back().HasData())
                result = GetTrackCount() - 1;
            else
                m_Tracks.pop_back();
        }
    } catch (const CGPXFile::Error& error) {
        // The points read before the fault stay in their track; an entry begun for the track
        // that failed before its first point goes.
        if (filling && m_Tracks.back().HasData())
            result = GetTrackCount() - 1;
        else if (filling && appended)
            m_Tracks.pop_back();
        platform::MessageBox(nullptr, Translate(GetTranslationDictionary(), L"Error while reading track: ") + error.m_Message,
                             caption, platform::MB_ICONWARNING);
    }
    // After several tracks this is the index of the last one kept, and an error does not force -1:
    // tracks read before it still count.
    return result;
}
