// "Replay track": a recorded .plt track replayed by the GPS thread as if a receiver sent it.
#include "app/MapApp.h"

#include "foundation/GlobalLock.h"
#include "foundation/TranslationDictionary.h"
#include "ui/FileDlg.h"

namespace {

// A recorded .plt track, from the chooser; empty when cancelled.
std::wstring ChooseTrackFile(platform::HWND owner)
{
    return ChooseFile(owner, FileChoice::OpenExisting, Translate(GetTranslationDictionary(), L"Track files"), L"*.plt");
}

} // namespace

void CMapApp::ReplayTrack()
{
    // The chooser runs without the lock; only the reading into the slot holds it.
    const std::wstring file = ChooseTrackFile(GetDialogOwner());
    if (file.empty())
        return;
    // A FIFO or a device would hold the reading for good.
    std::wstring problem;
    if (!CheckFileToOpen(file, problem)) {
        ReportFileToOpen(problem);
        return;
    }
    ReplayTrackFile(file);
}

void CMapApp::ReplayTrackFile(const std::wstring& path)
{
    // The slot reads the file without the lock and takes it only to put the track in place.
    m_ReplaySlot.ReadPlt(path);
}

void CMapApp::TestReadTrackFile()
{
    const std::wstring file = ChooseTrackFile(GetDialogOwner());
    if (file.empty())
        return;
    CTrack track;
    track.ReadPlt(file);
}
