// The commands that choose files and folders, the current route kept beside the tiles, and
// the opening of files named on the command line or handed over by a later start.
#include "app/MapApp.h"

#include "foundation/GlobalLock.h"
#include "foundation/PathUtil.h"
#include "foundation/TranslationDictionary.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/controls/MessageBox.h"
#include "tracks/TrackSettings.h"
#include "ui/FileDlg.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <filesystem>
#include <system_error>

namespace {

const wchar_t* Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

// The lower-cased last four characters of a path, or empty for a shorter one.
std::wstring Extension4(const std::wstring& path)
{
    if (path.size() < 4)
        return {};
    std::wstring ext = path.substr(path.size() - 4);
    // Only ASCII letters fold: the extensions compared with are plain ASCII.
    for (wchar_t& c : ext)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return ext;
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

// The chooser with a translated description.
std::wstring Choose(platform::HWND owner, FileChoice kind, const wchar_t* description, const wchar_t* mask,
                    const std::wstring& suggested = std::wstring())
{
    return ChooseFile(owner, kind, Tr(description), mask, suggested);
}

} // namespace

void CMapApp::MenuChanged()
{
    UpdateMenu();
}

// ---------------------------------------------------------------------------------------
// Opening by extension

std::vector<std::wstring> CMapApp::SplitCommandLine(const wchar_t* text)
{
    std::vector<std::wstring> paths;
    if (!text)
        return paths;
    const wchar_t* p = text;
    while (*p) {
        if (IsBlank(*p)) {
            ++p;
            continue;
        }
        const wchar_t* start;
        const wchar_t* end;
        if (*p == L'"') {
            start = ++p;
            while (*p && *p != L'"')
                ++p;
            end = p;
            if (*p)
                ++p; // past the closing quote
        } else {
            start = p;
            while (*p && !IsBlank(*p))
                ++p;
            end = p;
        }
        paths.emplace_back(start, end);
    }
    return paths;
}

void CMapApp::OpenFiles(const wchar_t* text)
{
    OpenFiles(SplitCommandLine(text));
}

namespace {

// A list of paths in a message stays within a screen: the first few, each cut to a readable
// length, then how many more there are.
constexpr size_t kMaxListedPaths = 10;
constexpr size_t kMaxListedLength = 200;

std::wstring ListOfPaths(const std::vector<std::wstring>& paths)
{
    std::wstring text;
    for (size_t i = 0; i < paths.size() && i < kMaxListedPaths; ++i) {
        const std::wstring& path = paths[i];
        text += L"\n";
        text += path.size() > kMaxListedLength ? path.substr(0, kMaxListedLength) + L"\u2026" : path;
    }
    if (paths.size() > kMaxListedPaths) {
        wchar_t more[100];
        // The dictionary keeps only translations with the same conversions as the source text.
        if (std::swprintf(more, sizeof more / sizeof more[0], Tr(L"and %d more"),
                          static_cast<int>(std::min<size_t>(paths.size() - kMaxListedPaths, INT_MAX))) > 0)
            text += L"\n" + std::wstring(more);
    }
    return text;
}

} // namespace

void CMapApp::OpenFiles(const std::vector<std::wstring>& paths)
{
    std::vector<std::wstring> refused, unreadable;
    for (const std::wstring& path : paths) {
        if (path.empty())
            continue;
        std::wstring problem;
        if (!OpenFile(path, &problem))
            refused.push_back(path);
        else if (!problem.empty())
            unreadable.push_back(problem);
    }
    // Shown by the timer, outside of whatever is still starting up or handing over.
    if (!refused.empty())
        AddPendingMessage(Tr(L"These files are not of a type that Tolmo opens:") + ListOfPaths(refused));
    if (!unreadable.empty())
        AddPendingMessage(Tr(L"These files cannot be opened:") + ListOfPaths(unreadable));
}

bool CMapApp::CheckFileToOpen(const std::wstring& path, std::wstring& problem)
{
    // A FIFO or a device would hold the reader, and with it the interface, for good; a
    // folder or a path that is not there is said, not dropped without a word.
    if (platform::CheckRegularFile(path, problem) == platform::FileCheck::Regular) {
        problem.clear();
        return true;
    }
    return false;
}

void CMapApp::ReportFileToOpen(const std::wstring& problem)
{
    platform::MessageBox(GetDialogOwner(), std::wstring(Tr(L"This file cannot be opened:")) + L"\n" + problem,
                         L"Tolmo", platform::MB_ICONWARNING | platform::MB_OK);
}

bool CMapApp::OpenFile(const std::wstring& path, std::wstring* problem)
{
    // Only the extension decides, and each kind of file is only ever read as data.
    const std::wstring ext = Extension4(path);
    if (ext != L".img" && ext != L".plt" && ext != L".qxc" && ext != L".wpt")
        return false;
    std::wstring why;
    if (!CheckFileToOpen(path, why)) {
        if (problem)
            *problem = why;
        else
            ReportFileToOpen(why);
        return true;
    }
    if (ext == L".img") {
        AddMapFile(path);
        m_Painter.Redraw();
    } else if (ext == L".plt") {
        ShowLoadedTrack(m_TrackList.LoadTrackFile(path));
    } else if (ext == L".qxc") {
        // Over the scheme in use; "ToolsFile" stays as it is, so the next start is as before.
        m_Painter.LoadSchemeFile(path);
        m_Painter.Redraw();
    } else {
        // The store takes the lock for the list itself; its write-back may tell of a failure.
        CWaypoints incoming;
        incoming.Load(path);
        m_Waypoints.Merge(incoming);
        m_Painter.Redraw();
    }
    return true;
}

void CMapApp::ShowLoadedTrack(int index)
{
    // Loaded tracks are only ever touched by this thread; the lock is for the view's sake.
    if (index < 0)
        return;
    GeoPoint last{0, 0};
    {
        CGlobalLock lock;
        last = m_TrackList.GetTrack(index).GetLastPosition();
    }
    m_Painter.SetCenter(last, true);
    m_Painter.Redraw();
}

// ---------------------------------------------------------------------------------------
// Maps, tracks and waypoints

bool CMapApp::AddMapFile(const std::wstring& path)
{
    if (m_Atlas.AddMap(path, m_Painter))
        return true;
    // Shown by the timer: a folder of such files gives one message, and no box opens while a
    // command is still under way.
    if (m_Atlas.GetAddFailure() == CAtlas::AddFailure::NoMap)
        AddPendingMessage(std::wstring(Tr(L"This file holds no map:")) + L"\n" + path);
    return false;
}

void CMapApp::OpenMapFile()
{
    const std::wstring path = Choose(GetDialogOwner(), FileChoice::OpenExisting, L"Map files", L"*.img");
    if (path.empty())
        return;
    std::wstring problem;
    if (!CheckFileToOpen(path, problem)) {
        ReportFileToOpen(problem);
        return;
    }
    AddMapFile(path);
    m_Painter.Redraw();
}

void CMapApp::OpenMapFolder()
{
    const std::wstring folder = Choose(GetDialogOwner(), FileChoice::Folder, L"", L"");
    if (folder.empty())
        return;
    // The maps of the folder itself, in the order of their names; "*.img" in any case, as the
    // file dialog lists them.
    std::vector<std::wstring> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(platform::ToUtf8(folder)),
                                           std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        const std::wstring name = platform::FromUtf8(it->path().filename().string());
        if (Extension4(name) == L".img")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::wstring& name : names)
        AddMapFile(JoinPath(folder, name));
    m_Painter.Redraw();
}

void CMapApp::OpenTrackFile()
{
    const std::wstring path = Choose(GetDialogOwner(), FileChoice::OpenExisting, L"Track files", L"*.plt;*.gpx");
    if (path.empty())
        return;
    std::wstring problem;
    if (!CheckFileToOpen(path, problem)) {
        ReportFileToOpen(problem);
        return;
    }
    // Without the lock: the GPX reader tells of a broken file in a message box.
    ShowLoadedTrack(m_TrackList.LoadTrackFile(path));
}

void CMapApp::SelectWaypointsFile()
{
    const std::wstring previous = m_WaypointsFile.Get();
    const std::wstring path =
        Choose(GetDialogOwner(), FileChoice::OpenExisting, L"Waypoint files", L"*.wpt;*.gpx", previous);
    if (path.empty())
        return;
    std::wstring problem;
    if (!CheckFileToOpen(path, problem)) {
        ReportFileToOpen(problem);
        return;
    }
    // Changes kept in memory only (the working file was refused) would go without a word
    // when another file takes their place.
    bool unsaved;
    {
        CGlobalLock lock;
        unsaved = m_Waypoints.HasUnsavedChanges();
    }
    if (unsaved &&
        platform::MessageBox(GetDialogOwner(),
                             Tr(L"The waypoints added or changed since they could not be saved to ") + previous +
                                 Tr(L" are in no file and are lost when another file is selected. Select the other "
                                    L"file anyway?"),
                             Tr(L"Waypoints not saved"), platform::MB_ICONWARNING | platform::MB_YESNO) !=
            platform::IDYES)
        return;
    if (!m_Waypoints.Load(path)) {
        // The reader has told what is wrong with the file; that it would be no file of the
        // program's is beside the point for a file that cannot be read.
        m_Waypoints.Load(previous);
        m_Painter.Redraw();
        return;
    }
    bool own;
    {
        CGlobalLock lock;
        own = m_Waypoints.IsOwnFile();
    }
    if (own) {
        m_WaypointsFile.Set(path);
        m_Painter.Redraw();
        return;
    }
    // A file of another program is taken in by the import, which leaves it as it is; kept as
    // the waypoints file, every change would be written over it.
    platform::MessageBox(GetDialogOwner(), Tr(L"This isn't a tolmo file. Please use the import function."),
                         Tr(L"Not a Tolmo file"), platform::MB_ICONWARNING | platform::MB_OK);
    m_Waypoints.Load(previous);
    m_Painter.Redraw();
}

// ---------------------------------------------------------------------------------------
// Colour schemes and translations

void CMapApp::OpenColorScheme()
{
    const std::wstring path = Choose(GetDialogOwner(), FileChoice::OpenExisting, L"Color scheme files", L"*.qxc");
    std::wstring problem;
    if (!path.empty() && !CheckFileToOpen(path, problem)) {
        ReportFileToOpen(problem);
    } else if (!path.empty()) {
        m_Painter.LoadSchemeResources(m_ToolsResource.Get() != 0);
        m_Painter.LoadSchemeFile(path);
        m_ToolsFile.Set(path);
        m_Painter.Redraw();
    }
    MenuChanged();
}

void CMapApp::CloseColorScheme()
{
    m_Painter.LoadSchemeResources(m_ToolsResource.Get() != 0);
    m_ToolsFile.Set(L"");
    m_Painter.Redraw();
    MenuChanged();
}

void CMapApp::OpenTranslation()
{
    const std::wstring path = Choose(GetDialogOwner(), FileChoice::OpenExisting, L"Translation files", L"*.qxl");
    if (path.empty())
        return;
    // The texts in use stay as they are until the next start.
    m_TranslationFile.Set(path);
    platform::MessageBox(nullptr, Tr(L"Language settings will be applied after restart"), Tr(L"Language settings"),
                         platform::MB_ICONINFORMATION | platform::MB_OK);
    MenuChanged();
}

void CMapApp::CloseTranslation()
{
    m_TranslationFile.Set(L"");
    platform::MessageBox(nullptr, Tr(L"Language settings will be applied after restart"), Tr(L"Language settings"),
                         platform::MB_ICONINFORMATION | platform::MB_OK);
    MenuChanged();
}

// ---------------------------------------------------------------------------------------
// Folders

void CMapApp::SetTrackFolder()
{
    const std::wstring folder = Choose(GetDialogOwner(), FileChoice::Folder, L"", L"");
    if (folder.empty())
        return;
    // The recording names its next file from it on the GPS thread.
    CGlobalLock lock;
    GetTrackSettings().TrackFolder.Set(folder);
}

void CMapApp::SetRasterCacheFolder()
{
    const std::wstring folder = Choose(GetDialogOwner(), FileChoice::Folder, L"", L"");
    if (folder.empty())
        return;
    {
        CGlobalLock lock;
        m_RasterMapFolder.Set(folder);
    }
    m_pGMPainter->SetRoot(folder, GetAppVersion());
    // The route is kept in the tile folder: it goes along to the new one.
    SaveCurrentRoute();
}

// ---------------------------------------------------------------------------------------
// NMEA replay and dump

void CMapApp::ReplayNmeaFile()
{
    const std::wstring path = Choose(GetDialogOwner(), FileChoice::OpenExisting, L"All files", L"*.*");
    if (path.empty())
        return;
    // The GPS thread reads the name under the lock at the start of each pass.
    CGlobalLock lock;
    m_NMEAReplayFile = path;
}

std::wstring CMapApp::GetNMEAReplayFile() const
{
    CGlobalLock lock;
    return m_NMEAReplayFile;
}

void CMapApp::ToggleNmeaDump()
{
    bool dumping;
    {
        CGlobalLock lock;
        dumping = !m_GPSData.GetDumpFile().empty();
        if (dumping)
            m_GPSData.SetDumpFile(L"");
    }
    if (!dumping) {
        // The dialog runs without the lock: the receiver goes on meanwhile.
        const std::wstring path = Choose(GetDialogOwner(), FileChoice::Save, L"All files", L"*.*");
        if (!path.empty()) {
            CGlobalLock lock;
            m_GPSData.SetDumpFile(path);
        }
    }
    MenuChanged();
}

// ---------------------------------------------------------------------------------------
// The current route

std::wstring CMapApp::GetCurrentRouteFile() const
{
    CGlobalLock lock;
    const std::wstring folder = m_RasterMapFolder.Get();
    return folder.empty() ? std::wstring() : JoinPath(folder, L"route.plt");
}

void CMapApp::SaveCurrentRoute()
{
    const std::wstring path = GetCurrentRouteFile();
    if (path.empty())
        return;
    const std::filesystem::path file(platform::ToUtf8(path));
    std::error_code ec;
    // The route is taken under the lock; the file is made without it, since the writer waits
    // for the disk on the way.
    CTrack route;
    {
        CGlobalLock lock;
        route = GetRoute();
    }
    if (route.GetPointCount() == 0) {
        // No route, no file: the next start begins without one.
        std::filesystem::remove(file, ec);
        return;
    }
    // The new file is written beside the old one and takes its place only when complete:
    // a full disk or a crash while saving leaves the last route as it was.
    const std::wstring partPath = path + L".part";
    const std::filesystem::path part(platform::ToUtf8(partPath));
    std::filesystem::remove(part, ec);
    bool written;
    {
        CTrack copy(path);
        {
            CGlobalLock lock;
            copy.StartFile(partPath);
            route.CopyPointsTo(copy);
        }
        // Every point is in the file and on the disk when this returns, or the error says
        // why not.
        written = copy.FinishFile().empty() && copy.HasData();
        CGlobalLock lock;
        copy.EnableFileWriting(false);
    }
    if (written) {
        std::filesystem::rename(part, file, ec);
        written = !ec;
    }
    if (!written)
        std::filesystem::remove(part, ec);
}

void CMapApp::LoadCurrentRoute()
{
    const std::wstring path = GetCurrentRouteFile();
    if (path.empty())
        return;
    // Read without the lock: the GPX reader tells of a broken file in a message box.
    const int index = m_TrackList.LoadTrackFile(path);
    if (index < 0)
        return;
    CGlobalLock lock;
    // Taken over without questions: nothing of a route exists yet at start-up.
    m_TrackList.SetRouteFromTrack(index, true);
    m_TrackList.RemoveTrack(index);
}
