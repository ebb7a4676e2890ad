// "Replay track": a recorded .plt track replayed by the GPS thread as if a receiver sent it.
#include "app/MapApp.h"

#include "foundation/GlobalLock.h"
#include "foundation/TranslationDictionary.h"
#include "ui/FileDlg.h"

void CMapApp::ReplayTrack()
{
    wchar_t file[kFileDlgBufferLength] = {};
    FileDlgRequest request;
    InitFileDlgRequest(request, m_pWindow ? m_pWindow->GetHwnd() : nullptr,
                       Translate(GetTranslationDictionary(), L"Track files"), L"*.plt", file, false, true, false);
    // The chooser runs without the lock; only the reading into the slot holds it.
    if (!ShowOpenFileDlg(request))
        return;
    ReplayTrackFile(file);
}

void CMapApp::ReplayTrackFile(const std::wstring& path)
{
    CGlobalLock lock;
    m_ReplaySlot.ReadPlt(path);
}

void CMapApp::TestReadTrackFile()
{
    wchar_t file[kFileDlgBufferLength] = {};
    FileDlgRequest request;
    InitFileDlgRequest(request, m_pWindow ? m_pWindow->GetHwnd() : nullptr,
                       Translate(GetTranslationDictionary(), L"Track files"), L"*.plt", file, false, true, false);
    if (!ShowOpenFileDlg(request))
        return;
    CTrack track;
    track.ReadPlt(file);
}
