// The command dispatcher: every menu item, soft key, key binding and posted command ends in
// CMapApp::OnCommand, which runs it; and the main menu's check marks and enabled states,
// brought in line with the state after a change by CMapApp::UpdateMenu.
#include "app/CommandIds.h"
#include "app/MapApp.h"

#include "foundation/Formatting.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "foundation/TranslationDictionary.h"
#include "platform/controls/MessageBox.h"
#include "tracks/TrackSettings.h"
#include "tracks/TrackTime.h"
#include "ui/Menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Turns a command id into an action, then brings the screen and the main menu back in line with
// the new state. OnCommand replaces an aliased id, offers the result to RunCommand and
// RunNavigationCommand, then tries it as a raster map type and last as a boolean option. The plain
// setters share one pattern: the value is written under the global lock, the lock is released, and
// UpdateMenu follows, which locks again to take its own snapshot. Arrow and click commands act on
// the map or on the selected monitor, depending on optMonitorsMode.
const wchar_t* Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

// Handed to Toggle and UpdateMenuChecks as their callback, so that the check mark of an option
// reaches g_MainMenu.
void SetMenuCheck(int id, bool checked)
{
    g_MainMenu.CheckItem(id, checked);
}

} // namespace

// The map lives in a function static, so it is built on first use and stays for the whole run. It
// is returned by reference: whatever a caller puts in takes effect with the next OnCommand.
std::map<int, int>& CMapApp::GetCommandAliases()
{
    static std::map<int, int> aliases;
    return aliases;
}

void CMapApp::OnCommand(int id)
{
    {
        // One lookup only, the replacement is not looked up again. With 5000 mapped to 5001 and
        // 5001 mapped to 5002, the id 5000 runs 5001; a pair that points at each other therefore
        // cannot loop.
        const std::map<int, int>& aliases = GetCommandAliases();
        const auto alias = aliases.find(id);
        if (alias != aliases.end())
            id = alias->second;
    }
    // The order decides: an id that RunCommand takes never reaches RunNavigationCommand, and
    // neither the map types nor the options see an id that one of the two has handled.
    if (RunCommand(id) || RunNavigationCommand(id))
        return;
    if (id >= cmdMapTypeFirst && id <= cmdMapTypeLast) {
        // With type 3 shown, id 8195 equals 8192 + 3 and passes 0 to SetMapType, while 8197 passes
        // 5. The lock covers only the read, because SetMapType takes it again for the write.
        int current;
        {
            CGlobalLock lock;
            current = m_GMapType.Get();
        }
        // Choosing the map type that is shown already switches raster maps off.
        SetMapType(id == cmdMapTypeFirst + current ? 0 : id - cmdMapTypeFirst);
        return;
    }
    if (GetOptions().Toggle(id, SetMenuCheck)) {
        // The callback sets check marks only. This option also decides whether the download items
        // are enabled, and that is worked out in UpdateMenu.
        if (id == optDownloadGoogleMaps)
            UpdateMenu();
        ApplyOptions();
        m_Painter.Redraw();
    }
    // Anything else is no command of this program and does nothing.
}

// One case per command; a command whose handler is not part of the program yet has no case
// and does nothing until it is added here.
bool CMapApp::RunCommand(int id)
{
    // The result tells whether the id was recognised, not whether anything changed: a detail step
    // past the limit also returns true. A new case must return true, or OnCommand goes on to try
    // the id as something else.
    switch (id) {
    // Maps
    case cmdMapList: ShowMapsDialog(); return true;
    case cmdOpenMap: OpenMapFile(); return true;
    case cmdOpenMapFolder: OpenMapFolder(); return true;
    case cmdUnloadAllMaps: UnloadAllMaps(); return true;
    case cmdAboutMaps:
        ShowInformation(Tr(L"About maps"),
                        Tr(L"Maps for Tolmo, and how to make and load them, are described on the maps page of the "
                           L"Tolmo web site."));
        return true;
    case cmdUnknownPointTypes: ShowUnknownPointTypesDialog(); return true;
    // The five ids are consecutive, 4128 to 4132, with normal in the middle, so the subtraction
    // gives -2 to 2: cmdSetHighDetail is 4131 - 4130 = 1. Renumbering them breaks this and the
    // loop in UpdateMenu.
    case cmdSetLowestDetail:
    case cmdSetLowDetail:
    case cmdSetNormalDetail:
    case cmdSetHighDetail:
    case cmdSetHighestDetail: SetDetail(id - cmdSetNormalDetail); return true;
    // No limit is tested here; SetDetail ignores a value outside -2 to 2, so a step up from 2
    // changes nothing.
    case cmdIncreaseDetail: SetDetail(GetDetail() + 1); return true;
    case cmdDecreaseDetail: SetDetail(GetDetail() - 1); return true;
    // Only the count is read under the lock. The inner block ends before a dialog opens, as a lock
    // held there would last until the person closes it.
    case cmdSearchResults: {
        bool found;
        {
            CGlobalLock lock;
            found = m_SearchResults.GetPointCount() > 0;
        }
        if (found)
            ShowSearchResultsDialog();
        else
            ShowInformation(Tr(L"Search results"), Tr(L"Nothing found"));
        return true;
    }
    case cmdSearchOSM: ShowSearchOSMDialog(); return true;

    // View
    case cmdZoomIn: m_Painter.ZoomInAtCursor(); return true;
    case cmdZoomOut: m_Painter.ZoomOutAtCursor(); return true;
    case cmdLeft: OnLeft(); return true;
    case cmdRight: OnRight(); return true;
    case cmdUp: OnUp(); return true;
    case cmdDown: OnDown(); return true;
    case cmdClick: OnClick(); return true;
    case cmdContextMenu: OnContextMenuCommand(); return true;
    case cmdCursorHere: SimulateFixAtCenter(); return true;
    case cmdNoFix: NoFix(); return true;
    case cmdGoToDemoPoint: GoToDemoPoint(); return true;
    case cmdToggleDayNight: ToggleDayNightScheme(); return true;

    // Monitors
    case cmdNextMonitorsRow: NextMonitorsRow(); return true;
    case cmdPreviousMonitorsRow: PreviousMonitorsRow(); return true;

    // Waypoints
    case cmdAddWaypoint: AddWaypointAndEdit(); return true;
    case cmdWaypointsList: ShowWaypointsDialog(); return true;
    case cmdSelectWaypointsFile: SelectWaypointsFile(); return true;
    case cmdImportWaypoints: ImportWaypoints(); return true;
    case cmdNewWptFile: NewWptFile(); return true;
    case cmdNewGpxFile: NewGpxFile(); return true;
    case cmdExportWpt: ExportWaypointsAsWpt(); return true;
    case cmdExportGpx: ExportWaypointsAsGpx(); return true;
    case cmdExportOsm: ExportWaypointsAsOsm(); return true;

    // Tracks and route
    case cmdOpenTrack: OpenTrackFile(); return true;
    case cmdTrackList: ShowTracksDialog(); return true;
    case cmdStartNewTrack: StartNewTrack(); return true;
    case cmdTrackFormatPlt: SetTrackFormat(CTrack::kFormatPlt); return true;
    case cmdTrackFormatGpx: SetTrackFormat(CTrack::kFormatGpx); return true;
    case cmdSetTrackFolder: SetTrackFolder(); return true;
    case cmdReplayTrack: ReplayTrack(); return true;
    case cmdReplayNmea: ReplayNmeaFile(); return true;
    case cmdDumpToFile: ToggleNmeaDump(); return true;
    case cmdInfoCurrentTrack: ShowTrackInfo(GetDialogOwner(), m_TrackList.GetTrackOrCurrent(-1)); return true;
    case cmdInfoRoute: ShowTrackInfo(GetDialogOwner(), m_TrackList.GetRoute()); return true;
    // One command both starts and stops the editing; UpdateMenu shows which of the two comes next
    // through the item's check mark.
    case cmdEditRoute:
        if (IsEditingRoute())
            StopEditingRoute();
        else
            StartEditingRoute();
        return true;
    case cmdImportRouteFromTrack: ImportRouteFromTrack(); return true;
    case cmdExportRouteAsTrack: ExportRouteAsTrack(); return true;
    case cmdTestReadTrackFile: TestReadTrackFile(); return true;

    // GPS
    case cmdConnectAlways: SetConnectPeriod(0); return true;
    // The argument is the number stored in m_ConnectPeriod, and UpdateMenu compares with the same
    // numbers. A new period needs a case here and a CheckItem line there.
    case cmdConnect1Minute: SetConnectPeriod(1); return true;
    case cmdConnect2Minutes: SetConnectPeriod(2); return true;
    case cmdConnect4Minutes: SetConnectPeriod(4); return true;
    case cmdConnect9Minutes: SetConnectPeriod(9); return true;
    // The braces give the lock a scope of its own, which C++ requires when later case labels
    // follow a declaration with an initializer. It is released on return.
    case cmdSynchronizeTime: {
        CGlobalLock lock;
        m_GPSData.SetSystemTimeFromGPS();
        return true;
    }
    case cmdShowTimes: {
        CGlobalLock lock;
        m_GPSData.SetGPSTimeFromSystem();
        return true;
    }
    case cmdNmeaCommands: ShowNmeaCommandsDialog(); return true;

    // Raster maps
    case cmdSetRasterCacheFolder: SetRasterCacheFolder(); return true;
    case cmdPreviousMapType: StepMapType(-1); return true;
    case cmdNextMapType: StepMapType(1); return true;
    case cmdAreaUseView:
        m_pGMPainter->SetAreaToView();
        AreaChanged();
        return true;
    case cmdAreaClear:
        m_pGMPainter->ClearArea();
        AreaChanged();
        return true;
    case cmdAreaFirstCorner: SetAreaFirstCorner(); return true;
    case cmdAreaSecondCorner: SetAreaSecondCorner(); return true;
    // The case labels rely on the ids 4243 to 4249 being consecutive. The zoom comes from the
    // distance to the first: 4246 gives 4246 - 4243 + 8 = 11.
    case cmdAreaZoom8:
    case cmdAreaZoom8 + 1:
    case cmdAreaZoom8 + 2:
    case cmdAreaZoom8 + 3:
    case cmdAreaZoom8 + 4:
    case cmdAreaZoom8 + 5:
    case cmdAreaZoom14:
        // The items run from zoom 8 to zoom 14.
        m_pGMPainter->SetAreaToCentreTile(id - cmdAreaZoom8 + 8);
        AreaChanged();
        return true;
    case cmdDownloadCurrentZoom:
        m_pGMPainter->DownloadArea(false);
        UpdateMenu();
        return true;
    case cmdDownloadAllZooms:
        m_pGMPainter->DownloadArea(true);
        UpdateMenu();
        return true;
    case cmdShowAvailableTiles:
        m_pGMPainter->ShowAvailableTiles(m_TrackList);
        AreaChanged();
        return true;
    case cmdRefreshAll: m_pGMPainter->RefreshAll(); return true;
    case cmdRefreshInsideRegion: m_pGMPainter->RefreshInsideView(); return true;

    // Online
    case cmdAboutTraffic:
        ShowInformation(Tr(L"About traffic"),
                        Tr(L"How the traffic information is gathered and shared is described on the traffic page of "
                           L"the Tolmo web site."));
        return true;
    case cmdCheckNewerVersion: RequestVersionCheck(); return true;
    case cmdRefreshTraffic: m_TrafficNodes.RequestRefresh(); return true;
    case cmdTeamSettings: ShowTeamSettingsDialog(); return true;
    case cmdTeamUpdateNow: m_TeamGPS.RequestUpdate(); return true;
    case cmdInternetNever: SetAllowInternet(0); return true;
    case cmdInternetAlways: SetAllowInternet(1); return true;
    case cmdInternetHomeOnly: SetAllowInternet(2); return true;

    // Setup and help
    case cmdOpenColorScheme: OpenColorScheme(); return true;
    case cmdCloseColorScheme: CloseColorScheme(); return true;
    case cmdOpenTranslation: OpenTranslation(); return true;
    case cmdCloseTranslation: CloseTranslation(); return true;
    case cmdKeymap: ShowKeymapDialog(); return true;
    case cmdSettings: ShowSettingsDialog(); return true;
    case cmdRegisterFileTypes: RegisterFileTypes(); return true;
    case cmdAbout: ShowAbout(); return true;
    case cmdExit: Exit(); return true;

    default: return false;
    }
}

// Takes the caption first and the text second, while platform::MessageBox wants the text first;
// the call below swaps them.
void CMapApp::ShowInformation(const std::wstring& caption, const std::wstring& text)
{
    platform::MessageBox(GetDialogOwner(), text, caption,
                         platform::MB_ICONINFORMATION | platform::MB_OK);
}

// ---------------------------------------------------------------------------------------
// The raster painter's side of the commands

void CMapApp::AreaChanged()
{
    // The outline of the download area is drawn over the map, and the download items follow it.
    m_Painter.Redraw();
    UpdateMenu();
}

// The corner is the centre of the view, not the cursor or a tapped point. To span an area the map
// has to be moved between this command and SetAreaSecondCorner.
void CMapApp::SetAreaFirstCorner()
{
    m_pGMPainter->SetAreaCorner(1, m_Painter.GetCenter());
    AreaChanged();
}

void CMapApp::SetAreaSecondCorner()
{
    m_pGMPainter->SetAreaCorner(2, m_Painter.GetCenter());
    AreaChanged();
}

// Fills in the demo point of the current raster type and tells whether there is one. The position
// 0, 0 means none: both outputs are reset first, so a type for which nothing is filled in gives
// false and a scale of 0. UpdateMenu uses the same answer to enable the menu item.
bool CMapApp::GetRasterDemoPoint(GeoPoint& point, double& scale)
{
    int type;
    {
        CGlobalLock lock;
        type = m_GMapType.Get();
    }
    point = GeoPoint{0, 0};
    scale = 0.0;
    m_pGMPainter->GetFileHolder().GetDemoPoint(type, point, scale);
    return !(point == GeoPoint{0, 0});
}

void CMapApp::GoToDemoPoint()
{
    GeoPoint point;
    double scale;
    // Without a demo point (no raster type, or a source that names none) the view stays: the
    // menu offers the command only with one, but a key may still run it.
    if (!GetRasterDemoPoint(point, scale))
        return;
    m_Painter.SetCenter(point, true);
    // A scale of 0 means that the source names only a place; the map then moves there and keeps
    // its present scale.
    if (scale > 0.0)
        m_Painter.SetScale(scale);
    m_Painter.Redraw();
}

// Moves the map scale to the nearest one that CGMPainter offers for a zoom level, but only while
// optGoogleZoomLevels is on. It does not redraw, that is left to the caller.
void CMapApp::SnapScaleToRasterZoom()
{
    if (!GetOptions().Get(optGoogleZoomLevels))
        return;
    m_Painter.UpdateViewCache();
    const double v = m_Painter.GetScale();
    // Written as a negated comparison so that a NaN is turned away as well as zero and negative
    // values; the division below needs a positive scale.
    if (!(v > 0.0))
        return;
    const double u = CGMPainter::SnapScaleToZoom(v);
    // A difference under 0.4 percent is left alone. From 500 to 501 is 0.002 and changes nothing,
    // from 500 to 503 is 0.006 and sets the new scale. Without the margin, rounding alone could
    // keep setting the scale.
    if (std::fabs(v - u) / v >= 0.004)
        m_Painter.SetScale(u);
}

// ---------------------------------------------------------------------------------------
// Settings behind commands

int CMapApp::GetDetail()
{
    CGlobalLock lock;
    return m_Detail.Get();
}

void CMapApp::SetDetail(int detail)
{
    // Values outside the range are dropped, not clamped. This is what stops cmdIncreaseDetail and
    // cmdDecreaseDetail at the ends.
    if (detail < -2 || detail > 2)
        return;
    {
        CGlobalLock lock;
        m_Detail.Set(detail);
    }
    UpdateMenu();
    m_Painter.Redraw();
}

void CMapApp::SetConnectPeriod(int period)
{
    {
        CGlobalLock lock;
        m_ConnectPeriod.Set(period);
    }
    UpdateMenu();
}

// Stores the type without checking it against the number of sources. Type 0 is the state without
// raster maps, and UpdateMenu has to follow because the demo point item depends on the type.
void CMapApp::SetMapType(int type)
{
    {
        CGlobalLock lock;
        m_GMapType.Set(type);
    }
    m_Painter.Redraw();
    UpdateMenu();
}

void CMapApp::StepMapType(int step)
{
    const int n = m_pGMPainter->GetSourceCount();
    // Without sources there is nothing to step through, and StepMapTypeValue would divide by zero.
    if (n <= 0)
        return;
    int current;
    {
        CGlobalLock lock;
        current = m_GMapType.Get();
    }
    SetMapType(StepMapTypeValue(current, step, n));
}

// Wraps in both directions. With 5 types, a step of -1 from 0 gives (5 + 0 - 1) % 5 = 4, and a
// step of 1 from 4 gives 10 % 5 = 0. A stored -20 with step 1 gives -14 % 5 = -4, which the last
// line lifts to 1. The sum is made in long long so that a very large stored value cannot overflow.
// The count must be positive.
int CMapApp::StepMapTypeValue(int current, int step, int count)
{
    // Round the list; a stored type outside it still gives one of the list.
    const long long next = (static_cast<long long>(count) + current + step) % count;
    return static_cast<int>(next < 0 ? next + count : next);
}

// Changes the format for files to come and starts a new one at once. The setting may already
// differ from the open file, which is why StartNewTrack asks the track for its format and not the
// settings.
void CMapApp::SetTrackFormat(int format)
{
    {
        CGlobalLock lock;
        GetTrackSettings().TrackFormat.Set(format);
    }
    UpdateMenu();
    StartNewTrack();
}

void CMapApp::SetAllowInternet(int allow)
{
    {
        CGlobalLock lock;
        m_AllowInternet.Set(allow);
    }
    UpdateMenu();
}

// The lock is held over both steps, so that no other holder of it can add a point between emptying
// the buffer and restarting the header.
void CMapApp::StartNewTrack()
{
    // What the current recording still buffers goes to its file in the file's own format;
    // then the next points begin a new file.
    CGlobalLock lock;
    CTrack& track = m_TrackList.GetCurrentTrack();
    if (track.GetFileFormat() == CTrack::kFormatGpx)
        track.AppendBufferToGpx(track.GetBufferLength());
    else
        track.AppendBufferToPlt(track.GetBufferLength());
    track.RestartFileHeader();
}

// An open scheme file goes first: the first run only clears it and returns to the built-in scheme
// last used, and the next run switches between day and night. With a file open and resource 1
// stored, the runs give night, then day.
void CMapApp::ToggleDayNightScheme()
{
    bool night;
    {
        CGlobalLock lock;
        if (!m_ToolsFile.Get().empty())
            m_ToolsFile.Set(L"");
        else
            m_ToolsResource.Set((m_ToolsResource.Get() + 1) % 2);
        // Read after the change and inside the same lock, so that the resources loaded below match
        // what was stored.
        night = m_ToolsResource.Get() != 0;
    }
    m_Painter.LoadSchemeResources(night);
    m_Painter.Redraw();
    // "Close color scheme" follows the scheme file.
    UpdateMenu();
}

void CMapApp::UnloadAllMaps()
{
    const int answer = platform::MessageBox(GetDialogOwner(), Tr(L"Are you sure"),
                                            Tr(L"Unload all"), platform::MB_ICONWARNING | platform::MB_YESNO);
    // Anything but a clear Yes leaves the maps loaded, as they go all at once.
    if (answer != platform::IDYES)
        return;
    m_Atlas.RemoveAll();
    m_Painter.Redraw();
}

// ---------------------------------------------------------------------------------------
// Monitor rows and the arrow commands

void CMapApp::NextMonitorsRow()
{
    const int cells = m_MonitorBar.GetCellCount();
    // At least 1, since a bar that reports no cells per row would make the limit below 0 for every
    // row, and the row would grow without end.
    const int perRow = std::max(1, m_MonitorBar.GetCellsPerRow());
    // With 10 cells, 4 in a row, the last cell has index 9. Row 2 starts at 8 and is accepted; row
    // 3 would start at 12, beyond 9, and becomes 0.
    unsigned row = m_MonitorBar.GetCurRow() + 1;
    // Past the row that holds the last cell the strip starts again at the first row (and an
    // empty bar stays at it).
    if (cells - 1 < perRow * static_cast<long long>(row))
        row = 0;
    m_MonitorBar.SetCurRow(row);
    m_MonitorBar.Save();
    m_Painter.RedrawMonitorBar();
}

void CMapApp::PreviousMonitorsRow()
{
    const int cells = m_MonitorBar.GetCellCount();
    const int perRow = std::max(1, m_MonitorBar.GetCellsPerRow());
    // The cast comes before the subtraction: the row is unsigned, and 0 - 1 would otherwise wrap
    // to a huge number instead of giving -1.
    const int row = static_cast<int>(m_MonitorBar.GetCurRow()) - 1;
    // Going back from the first row lands on the row of the last cell: 10 cells with 4 in a row
    // give 9 / 4 = 2. An empty bar gives 0.
    m_MonitorBar.SetCurRow(static_cast<unsigned>(row < 0 ? std::max(0, cells - 1) / perRow : row));
    m_MonitorBar.Save();
    m_Painter.RedrawMonitorBar();
}

// The sign carries the direction, the size the number of cells. SelectPrevious gets a positive
// count, so -4 becomes four cells back.
void CMapApp::MoveSelectedMonitor(int step)
{
    if (step < 0)
        m_MonitorBar.SelectPrevious(-step);
    else
        m_MonitorBar.SelectNext(step);
    m_Painter.Redraw();
}

void CMapApp::OnLeft()
{
    if (GetOptions().Get(optMonitorsMode))
        MoveSelectedMonitor(-1);
    else
        m_Painter.ScrollLeft();
}

void CMapApp::OnRight()
{
    if (GetOptions().Get(optMonitorsMode))
        MoveSelectedMonitor(1);
    else
        m_Painter.ScrollRight();
}

void CMapApp::OnUp()
{
    // Up and down move by a whole row of cells, so the selection stays in its column as long as it
    // does not run over an end. The minimum of 1 keeps the key working when no cells per row are
    // reported.
    if (GetOptions().Get(optMonitorsMode))
        MoveSelectedMonitor(-std::max(1, m_MonitorBar.GetCellsPerRow()));
    else
        m_Painter.ScrollUp();
}

void CMapApp::OnDown()
{
    if (GetOptions().Get(optMonitorsMode))
        MoveSelectedMonitor(std::max(1, m_MonitorBar.GetCellsPerRow()));
    else
        m_Painter.ScrollDown();
}

// ---------------------------------------------------------------------------------------
// Click and context menu

platform::gdi::Point CMapApp::GetPointOfAction()
{
    // Commands from a key have no finger position. In monitors mode the middle of the selected
    // monitor stands in for it, so that OnTapAndHold reaches that monitor; otherwise it is the
    // cursor.
    if (GetOptions().Get(optMonitorsMode)) {
        const platform::gdi::Rect& r = m_Painter.GetSelectedMonitorRect();
        return platform::gdi::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    return m_Painter.GetCursorScreenPos();
}

void CMapApp::OnClick()
{
    OnTap(GetPointOfAction());
}

void CMapApp::OnContextMenuCommand()
{
    OnTapAndHold(GetPointOfAction());
}

// While a route is edited, a tap inserts a point at once, without a menu. In all other cases a
// short tap does the same as tap and hold.
void CMapApp::OnTap(platform::gdi::Point point)
{
    if (!GetOptions().Get(optMonitorsMode) && IsEditingRoute()) {
        const GeoPoint at = m_Painter.ScreenToGeo(point);
        {
            CGlobalLock lock;
            m_TrackList.GetRouteEditor().InsertPoint(at);
        }
        m_Painter.Redraw();
        return;
    }
    OnTapAndHold(point);
}

void CMapApp::OnTapAndHold(platform::gdi::Point point)
{
    if (!GetOptions().Get(optMonitorsMode)) {
        // Screen buttons come before the map, because they lie on top of it. A hit ends the
        // handling even if no command was chosen, so the tap does not also open the map menu
        // beneath.
        const int button = m_Painter.HitTestScreenButton(point);
        if (button >= 0) {
            if (m_pWindow &&
                g_MainMenu.GetRootCommandList().ChooseButtonCommand(button, point, m_pWindow->GetHwnd()))
                m_Painter.Redraw();
            return;
        }
        if (m_Painter.IsOnScreen(point)) {
            if (IsEditingRoute())
                ShowRouteEditMenu(point);
            else
                ShowMapContextMenu(point);
            return;
        }
    }
    // Reached in monitors mode and for points outside the map area. The window may be gone
    // already, and the bar needs its handle.
    if (m_pWindow)
        m_MonitorBar.OnTap(m_pWindow->GetHwnd(), point);
    m_Painter.Redraw();
}

// ---------------------------------------------------------------------------------------
// Waypoints

int CMapApp::AddWaypointAtCursor(const std::wstring& name)
{
    const GeoPoint point = m_Painter.GetCursorGeo();
    int altitude;
    {
        CGlobalLock lock;
        // -777 is stored when no altitude is known. A known one loses its fraction: 123.9 becomes
        // 123.
        altitude = m_Altitude.HasValue() ? static_cast<int>(m_Altitude.GetValue()) : -777;
    }
    // The store locks itself; its write-back may report a failure in a message box, which
    // must not open with the lock held.
    return m_Waypoints.AddPoint(point.lon, point.lat, altitude, name, 0);
}

// A place picked on the screen has no measured altitude, so -777 goes in even while the receiver
// reports one.
int CMapApp::AddWaypointAtScreenPoint(platform::gdi::Point screen, const std::wstring& name)
{
    const GeoPoint point = m_Painter.ScreenToGeo(screen);
    return m_Waypoints.AddPoint(point.lon, point.lat, -777, name, 0);
}

void CMapApp::AddWaypointAndEdit()
{
    // The waypoint is stored before the dialog opens, since EditWaypoint works on an existing
    // entry by its id. The same id then takes it out again.
    const int id = AddWaypointAtCursor(MakeWaypointName());
    // A cancelled dialog takes the new waypoint back: the list is as it was.
    if (!EditWaypoint(id))
        m_Waypoints.DeletePoint(id);
    m_Painter.Redraw();
}

// The name is the local time to the second. Fixed widths with leading zeros, such as 05 for the
// fifth month, make names sort in the order they were made. Two points within one second get the
// same name.
std::wstring CMapApp::MakeWaypointName()
{
    const double utc = CurrentUtcOleDate();
    double local = utc;
    // The value is set back to UTC on failure, because the call may have written to it before
    // giving up.
    if (!UTCToLocalTime(utc, local))
        local = utc;
    const CCivilTime t = OleDateToCivil(local);
    wchar_t name[64];
    std::swprintf(name, 64, L"%04d.%02d.%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return name;
}

// ---------------------------------------------------------------------------------------
// The menu's state

void CMapApp::UpdateMenu()
{
    CMenu& menu = g_MainMenu;
    int detail, period, trackFormat, mapType, allow, navigate;
    bool toolsFile, translationFile, dumping;
    {
        // All settings are copied in one go, so that the marks below describe a single moment, and
        // the lock is free again before the menu is touched.
        CGlobalLock lock;
        detail = m_Detail.Get();
        period = m_ConnectPeriod.Get();
        trackFormat = GetTrackSettings().TrackFormat.Get();
        mapType = m_GMapType.Get();
        allow = m_AllowInternet.Get();
        navigate = m_Navigate.Get();
        toolsFile = !m_ToolsFile.Get().empty();
        translationFile = !m_TranslationFile.Get().empty();
        dumping = !m_GPSData.GetDumpFile().empty();
    }

    GetOptions().UpdateMenuChecks(SetMenuCheck);
    // k runs over the five detail ids and k - 2 over the details -2 to 2. Detail 1 matches at k =
    // 3, which is id 4131, and the other four are cleared.
    for (int k = 0; k <= 4; ++k)
        menu.CheckItem(cmdSetLowestDetail + k, k - 2 == detail);
    // Each item of a group is set on every call, also to false; this is what clears the mark of
    // the previous choice.
    menu.CheckItem(cmdConnectAlways, period == 0);
    menu.CheckItem(cmdConnect1Minute, period == 1);
    menu.CheckItem(cmdConnect2Minutes, period == 2);
    menu.CheckItem(cmdConnect4Minutes, period == 4);
    menu.CheckItem(cmdConnect9Minutes, period == 9);
    menu.CheckItem(cmdTrackFormatPlt, trackFormat == CTrack::kFormatPlt);
    menu.CheckItem(cmdTrackFormatGpx, trackFormat == CTrack::kFormatGpx);
    // Marks by position in the source list. A stored type outside the list leaves all of them
    // unmarked.
    const int sources = m_pGMPainter->GetSourceCount();
    for (int i = 0; i < sources; ++i)
        menu.CheckItem(cmdMapTypeFirst + i, i == mapType);
    // SetAllowInternet stores 0, 1 or 2, but the marks test 1 and 2 as separate bits, so a stored
    // 3 would mark both items.
    menu.CheckItem(cmdInternetNever, allow == 0);
    menu.CheckItem(cmdInternetAlways, (allow & 1) != 0);
    menu.CheckItem(cmdInternetHomeOnly, (allow & 2) != 0);
    menu.EnableItem(cmdCloseColorScheme, toolsFile);
    menu.EnableItem(cmdCloseTranslation, translationFile);

    // These items have no effect without a loaded vector map, so they are greyed together when the
    // atlas is empty.
    const bool maps = !m_Atlas.GetEntries().empty();
    for (int id : std::initializer_list<int>{optShowGarminMaps, optShowPOIs, optShowDetailMaps, optShowUnknownTypes, optShowPolygonLabels,
                   optShowAreaAsOutline, optShowRoadName, optShowAreaName, cmdUnloadAllMaps, cmdMapList})
        menu.EnableItem(id, maps);

    // Downloading needs both the option and a chosen area. That is why AreaChanged and the toggle
    // of this option in OnCommand both end in UpdateMenu.
    const bool download = GetOptions().Get(optDownloadGoogleMaps) && m_pGMPainter->IsAreaSet();
    for (int id : std::initializer_list<int>{cmdDownloadCurrentZoom, cmdDownloadAllZooms, cmdShowAvailableTiles})
        menu.EnableItem(id, download);
    menu.CheckItem(cmdDumpToFile, dumping);
    GeoPoint demo;
    double demoScale;
    // Only the answer counts here; the point and the scale are filled in and dropped.
    menu.EnableItem(cmdGoToDemoPoint, GetRasterDemoPoint(demo, demoScale));
    menu.CheckItem(cmdEditRoute, IsEditingRoute());
    menu.CheckItem(cmdNavigateOff, navigate == navNone);
    menu.CheckItem(cmdNavigatePoint, navigate == navPoint);
    menu.CheckItem(cmdNavigateRoute, navigate == navRoute);
}
