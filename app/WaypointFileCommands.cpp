// The commands that move waypoints between the working list and files: new working files,
// import, export of the whole list (.wpt, GPX, OpenStreetMap) and of one point. They work
// through short-lived stores whose write-back writes the result.
#include "app/MapApp.h"

#include "foundation/Formatting.h"
#include "foundation/GlobalLock.h"
#include "foundation/TranslationDictionary.h"
#include "tracks/TrackTime.h"
#include "tracks/Waypoints.h"
#include "ui/FileDlg.h"

#include <cmath>
#include <cwchar>

namespace {

const wchar_t* Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

// A default file name: the format filled with the local year, month, day, hour and minute.
std::wstring DefaultName(const wchar_t* format)
{
    const double utc = CurrentUtcOleDate();
    double local = 0.0;
    if (!UTCToLocalTime(utc, local))
        local = utc;
    const CCivilTime c = OleDateToCivil(std::floor(local * 1440.0 + 0.001) / 1440.0);
    wchar_t name[kFileDlgBufferLength];
    if (std::swprintf(name, kFileDlgBufferLength, format, c.year, c.month, c.day, c.hour, c.minute) < 0)
        return {};
    return name;
}

// The chosen name with the extension appended unless it ends in it already (in any case). A
// name of fewer than four characters is taken as it stands.
std::wstring WithExtension(const std::wstring& name, const wchar_t* extension)
{
    if (name.size() < 4)
        return name;
    for (size_t i = 0; i < 4; ++i) {
        wchar_t c = name[name.size() - 4 + i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != extension[i])
            return name + extension;
    }
    return name;
}

// Runs the program's chooser; the chosen path, or empty when the person cancelled. Never
// called with the global lock held: the other threads go on while the chooser is open.
std::wstring AskForFile(platform::HWND owner, const wchar_t* description, const wchar_t* mask,
                        const std::wstring& suggested, bool save, bool mustExist = false)
{
    const FileChoice kind = save ? FileChoice::Save : mustExist ? FileChoice::OpenExisting : FileChoice::Open;
    return ChooseFile(owner, kind, Tr(description), mask, suggested);
}

} // namespace

void CMapApp::NewWptFile()
{
    const platform::HWND owner = GetDialogOwner();
    std::wstring path = AskForFile(owner, L"Waypoint files", L"*.wpt", DefaultName(L"Wpt-%04d-%02d-%02d-%02d-%02d.wpt"), true);
    if (path.empty())
        return;
    path = WithExtension(path, L".wpt");
    // A file that cannot be written must not become the working file: every later change
    // would be lost with it.
    CWaypoints empty;
    if (!empty.SaveWpt(path))
        return;
    m_Waypoints.Load(path);
    m_WaypointsFile.Set(path);
    m_Painter.Redraw();
}

void CMapApp::NewGpxFile()
{
    const platform::HWND owner = GetDialogOwner();
    std::wstring path = AskForFile(owner, L"Waypoint files", L"*.gpx", DefaultName(L"Wpt-%04d-%02d-%02d-%02d-%02d.gpx"), true);
    if (path.empty())
        return;
    path = WithExtension(path, L".gpx");
    // The writer has told why the file could not be written; the working file stays.
    CWaypoints empty;
    if (!empty.SaveGpx(path))
        return;
    m_Waypoints.Load(path);
    m_WaypointsFile.Set(path);
    m_Painter.Redraw();
}

void CMapApp::ImportWaypoints()
{
    const platform::HWND owner = GetDialogOwner();
    const std::wstring path = AskForFile(owner, L"Waypoint files", L"*.wpt;*.gpx", std::wstring(), false, true);
    if (path.empty())
        return;
    std::wstring problem;
    if (!CheckFileToOpen(path, problem)) {
        ReportFileToOpen(problem);
        return;
    }
    // The file is only read: the temporary store is never changed, so nothing is written back.
    CWaypoints imported;
    imported.Load(path);
    m_Waypoints.Merge(imported);
    m_Painter.Redraw();
}

namespace {

// The whole list into a new file: a store bound to the path, whose write-back after the merge
// writes it in the format of its extension. Points at the position of an earlier one are left
// out by the merge.
void ExportList(CWaypoints& list, const std::wstring& path)
{
    CWaypoints exported;
    exported.SetFileName(path);
    exported.SetOwnFile(true);
    exported.Merge(list);
}

} // namespace

void CMapApp::ExportWaypointsAsWpt()
{
    const platform::HWND owner = GetDialogOwner();
    const std::wstring path =
        AskForFile(owner, L"Waypoint files", L"*.wpt", DefaultName(L"Exported_wpt-%04d-%02d-%02d-%02d-%02d.wpt"), true);
    if (!path.empty())
        ExportList(m_Waypoints, WithExtension(path, L".wpt"));
}

void CMapApp::ExportWaypointsAsGpx()
{
    const platform::HWND owner = GetDialogOwner();
    const std::wstring path =
        AskForFile(owner, L"Waypoint files", L"*.gpx", DefaultName(L"Exported_wpt-%04d-%02d-%02d-%02d-%02d.gpx"), true);
    if (!path.empty())
        ExportList(m_Waypoints, WithExtension(path, L".gpx"));
}

void CMapApp::ExportWaypointsAsOsm()
{
    const platform::HWND owner = GetDialogOwner();
    const std::wstring path =
        AskForFile(owner, L"OpenStreetMap files", L"*.osm", DefaultName(L"tolmo-wpt-%04d-%02d-%02d-%02d-%02d.osm"), true);
    if (!path.empty())
        m_Waypoints.ExportOsm(WithExtension(path, L".osm"));
}

void CMapApp::ExportWaypoint(int id, platform::HWND owner)
{
    // A copy that keeps the id; a point no longer in the list is not exported as an empty
    // point at 0,0.
    auto current = [&](CWaypoints::CPoint& point) {
        CGlobalLock lock;
        const CWaypoints::CPoint* found = m_Waypoints.GetPointForEdit(id);
        if (found)
            point = CWaypoints::CPoint(*found);
        return found != nullptr;
    };
    CWaypoints::CPoint point;
    if (!current(point))
        return;
    std::wstring path = AskForFile(owner, L"Waypoint files", L"*.wpt", std::wstring(), false);
    if (path.empty() || !current(point))
        return;
    path = WithExtension(path, L".wpt");
    // One line at the end of the file: the points, descriptions and symbols of another
    // program's file stay as they are, byte for byte.
    CWaypoints::AppendWpt(path, point);
}
