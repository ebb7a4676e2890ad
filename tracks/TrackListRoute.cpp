// The route's way between the track list, files and the route editor.
#include "tracks/TrackList.h"

#include "foundation/GlobalLock.h"
#include "foundation/TranslationDictionary.h"
#include "platform/Paths.h"
#include "platform/controls/MessageBox.h"

#include <filesystem>
#include <system_error>

namespace {

const wchar_t* Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

} // namespace

int CTrackList::ClearRoute()
{
    bool ask;
    {
        CGlobalLock lock;
        ask = m_RouteEditor.IsModified() && m_RouteEditor.GetPointCount() >= 1;
    }
    // The questions are asked without the lock: other threads go on meanwhile.
    if (ask) {
        const wchar_t* caption = Tr(L"Route not saved");
        if (platform::MessageBox(nullptr, Tr(L"Clear current route?"), caption,
                                 platform::MB_ICONWARNING | platform::MB_YESNO) != platform::IDYES) {
            if (platform::MessageBox(nullptr, Tr(L"Copy to track list?"), caption,
                                     platform::MB_ICONWARNING | platform::MB_OKCANCEL) != platform::IDOK)
                return 0;
            CGlobalLock lock;
            // The copy's name is a fixed mark, not a translated text.
            const int index = AddTrack(L"Unsaved route");
            GetRoute().CopyPointsTo(GetTrack(index));
        }
    }
    CGlobalLock lock;
    m_RouteEditor.Reset();
    return 1;
}

int CTrackList::SetRoute(const CTrack& track, bool clearModified)
{
    // Clearing destroys the route: a route given as its own source is copied first.
    CTrack ownCopy;
    const CTrack* source = &track;
    {
        CGlobalLock lock;
        if (source == &GetRoute()) {
            ownCopy = track;
            source = &ownCopy;
        }
    }
    if (!ClearRoute())
        return 0;
    CGlobalLock lock;
    m_RouteEditor.SetModified(true);
    source->CopyPointsTo(GetRoute());
    if (clearModified)
        m_RouteEditor.SetModified(false);
    return 1;
}

int CTrackList::SetRouteFromTrack(int index, bool clearModified)
{
    if (index == -1)
        return 0;
    const CTrack* track;
    {
        CGlobalLock lock;
        if (index < 0 || index >= GetTrackCount())
            return 0;
        track = &GetTrack(index);
    }
    // List entries keep their place while others are appended, so the pointer stays good.
    return SetRoute(*track, clearModified);
}

void CTrackList::SaveRoute(const std::wstring& path, bool keep, bool clearModified)
{
    // The file work is done without the lock: the old file goes first, and the writer makes
    // the new one, which is complete when this returns.
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(platform::ToUtf8(path)), ec);
    {
        CGlobalLock lock;
        const int index = AddTrack(path);
        CTrack& saved = GetTrack(index);
        saved.StartFile(path);
        // The points pass the new track's filters and take the current time on their way into
        // the file.
        GetRoute().CopyPointsTo(saved);
        saved.EnableFileWriting(false);
        if (!keep)
            RemoveTrack(index);
        if (clearModified)
            m_RouteEditor.SetModified(false);
    }
    WaitForTrackFiles();
}
