#include "tracks/TrackList.h"

#include <cwctype>
#include <iterator>

CTrack& CTrackList::GetTrack(int index)
{
    if (m_Tracks.empty())
        return m_CurrentTrack;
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
    m_Tracks.erase(std::next(m_Tracks.begin(), index));
}

int CTrackList::LoadTrackFile(const std::wstring& path)
{
    if (path.size() >= 4) {
        std::wstring ext = path.substr(path.size() - 4);
        for (wchar_t& c : ext)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        // GPX tracks are read by the GPX reader, which this list does not have yet.
        if (ext == L".gpx")
            return -1;
    }
    return LoadPltFile(path);
}

int CTrackList::LoadPltFile(const std::wstring& path)
{
    m_Tracks.emplace_back();
    m_Tracks.back().ReadPlt(path);
    if (!m_Tracks.back().HasData()) {
        m_Tracks.pop_back();
        return -1;
    }
    return GetTrackCount() - 1;
}
