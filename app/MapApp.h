// CMapApp: the application object. One instance owns almost every long-lived object of the
// program, receives the GPS data (IGPSClient) and handles the main window's messages. Its
// members are declared in construction order; they are destroyed in reverse.
#pragma once

#include "display/GDIPainter.h"
#include "display/Monitors.h"
#include "display/OptionMonitor.h"
#include "display/SharedDC.h"
#include "display/SunMonitors.h"
#include "foundation/GeoPoint.h"
#include "foundation/RegBase.h"
#include "gps/GPSPortThread.h"
#include "gps/IGPSClient.h"
#include "gps/NMEAParser.h"
#include "online/TeamGPS.h"
#include "online/TrafficNodes.h"
#include "platform/Registry.h"
#include "platform/system/Power.h"
#include "platform/window/MainWindow.h"
#include "raster/GMPainter.h"
#include "tracks/Sounds.h"
#include "tracks/MRUPoints.h"
#include "tracks/ReplaySlot.h"
#include "tracks/Track.h"
#include "tracks/TrackCompetition.h"
#include "tracks/TrackList.h"
#include "tracks/Waypoints.h"
#include "ui/MonitorBar.h"
#include "vectormap/Atlas.h"
#include "vectormap/ElementTypes.h"
#include "vectormap/ObjectFinder.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CMenu;
class CHttpResponse;

class CMapApp : public IGPSClient, public platform::window::IWindowHandler {
public:
    // Navigation target kinds (the "Navigate" setting).
    enum enumNavigateMode : int { navNone = 0, navPoint = 1, navRoute = 2 };

    // The program's settings key under HKEY_CURRENT_USER.
    static constexpr const wchar_t* kRegistryKey = L"Software\\Ostrand\\Corvexa";
    // Ids of the soft keys of the menu bar, and the command of the left one.
    static constexpr unsigned kSoftKeyContext = 1083;
    static constexpr unsigned kSoftKeyMenu = 1085;
    static constexpr int kCmdContextMenu = 4225;
    // Posted by the online worker when the place-search results are in.
    static constexpr int kCmdSearchResults = 4206;

    // Types of the program's own marks on the map.
    static constexpr unsigned kTypeNavigationLine = 512;
    static constexpr unsigned kTypeSunAzimuth = 516;
    static constexpr unsigned kTypeGpsCursor = 0x10000;
    static constexpr unsigned kTypeScreenCenter = 0x10001;
    static constexpr unsigned kTypeCurrentTrack = 255;

    CMapApp();
    ~CMapApp();
    CMapApp(const CMapApp&) = delete;
    CMapApp& operator=(const CMapApp&) = delete;

    // Set by the process start before the window exists.
    void SetModulePath(const std::wstring& path) { m_ModulePath = path; }
    void SetCommandLine(const std::vector<std::wstring>& paths) { m_CommandLine = paths; }
    // The module path up to and including its last '/'; empty when it holds none.
    std::wstring GetProgramFolder() const;
    // Whether a screen of this pixel density gets "Large fonts" by default (a stored value
    // is kept).
    static bool IsDenseScreen(double dotsPerInch);

    // Runs once when the main window is created.
    void Init(platform::window::CMainWindow& window, const std::wstring& documentsFolder);
    // Stops both worker threads (each wakes within a second to see its flag) and joins them;
    // a second call does nothing.
    void StopThreads();
    // The orderly end of the program, for the exit command and for a window closed by the
    // window manager: the workers stop first, then the window goes.
    void Exit();

    // IGPSClient
    void NoFix() override;
    void Fix(const GeoPoint& point, double time, double hdop) override;
    void NoAltitude() override;
    void Altitude(double altitude, double separation) override;
    void Status(int status) override;
    void AddToOdometers(double metres);
    // "Cursor here": a fix at the view centre, through the whole fix path.
    void SimulateFixAtCenter();

    // IWindowHandler: the main window's messages.
    bool OnCreate(platform::window::CMainWindow& window) override;
    void OnDestroy() override;
    void OnClose() override;
    void OnActivate(bool active) override;
    void OnPaint() override;
    void OnKeyDown(int virtualKey) override;
    void OnCommand(int id) override;
    void OnTimer(int id) override;
    void OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    // The pointer on the map (app/Pointer.cpp). A tap on a screen button runs its command,
    // a tap on the monitor bar is the bar's, any other tap is OnTap; a hold is OnTapAndHold;
    // a drag that began on the map moves it (a manual move, which holds GPS following off);
    // the wheel zooms about the pointer (about the fix while following it); the
    // context-menu key is the "Context menu" command at the point of action.
    void OnPointerTap(platform::gdi::Point point) override;
    void OnPointerHold(platform::gdi::Point point) override;
    void OnPointerDrag(platform::gdi::Point origin, platform::gdi::Point offset) override;
    void OnPointerWheel(platform::gdi::Point point, int steps) override;
    void OnContextMenuKey() override;
    // The view follows the GPS fix now: following is on, a fix is shown and no manual move
    // holds it off.
    bool IsFollowingFix();

    // Applies the options to the platform and the painter (after start, on activation and
    // after every toggle).
    void ApplyOptions();
    // Refreshes the computed monitors (navigation, memory, battery, processor, internet)
    // before the monitor bar is drawn.
    void UpdateMonitors();
    // OnCommand is the command dispatcher: it runs the command of app/CommandIds.h, the raster
    // type or the option with the id (after the alias map); other ids do nothing.
    // Process-wide aliases of command ids (the left soft key runs the context menu).
    static std::map<int, int>& GetCommandAliases();
    // Check marks and enabled states of the main menu after a change.
    void UpdateMenu();
    // Fills the main menu (once the options are loaded and the key map has the settings key).
    void BuildMainMenu();
    // The items of the user-defined raster sources, 8200 + i, after the built-in ones.
    void AppendRasterTypeItems(CMenu& menu);
    // Adds a waypoint with radius 0 at the map point under the screen cursor (with the
    // altitude of the "Altitude" monitor when it has one) or under a screen point (without an
    // altitude); returns its id.
    int AddWaypointAtCursor(const std::wstring& name);
    int AddWaypointAtScreenPoint(platform::gdi::Point screen, const std::wstring& name);
    // "Add waypoint": a waypoint at the cursor, named after the time, and its dialog; Cancel
    // takes it back.
    void AddWaypointAndEdit();
    // The name of a waypoint added now: the local time as "YYYY.MM.DD hh:mm:ss".
    static std::wstring MakeWaypointName();
    // Only -2 to 2; stored, then the menu and the map follow.
    void SetDetail(int detail);
    int GetDetail();
    void SetConnectPeriod(int period);
    void SetMapType(int type);
    // Corner 1 (north-west) or 2 (south-east) of the download area at the view centre.
    void SetAreaFirstCorner();
    void SetAreaSecondCorner();
    // Centres the view on the current raster type's demo point at its scale, as a manual move.
    void GoToDemoPoint();
    // With "Prefer Google zoom levels", moves the view scale to the nearest one at which the
    // raster tiles are drawn unscaled; run first in every paint.
    void SnapScaleToRasterZoom();
    // The previous (-1) or next (+1) raster type, round the list of sources.
    void StepMapType(int step);
    // The type `step` places from `current` round a list of `count` (> 0) sources.
    static int StepMapTypeValue(int current, int step, int count);
    // 0 .plt, 1 GPX; the current recording goes on in a new file of that format.
    void SetTrackFormat(int format);
    void SetAllowInternet(int allow);
    void StartNewTrack();
    void ToggleDayNightScheme();
    void UnloadAllMaps();
    void NextMonitorsRow();
    void PreviousMonitorsRow();
    // The arrow commands: move the selected cell in Monitors mode, else scroll the view.
    void OnLeft();
    void OnRight();
    void OnUp();
    void OnDown();
    // Enter and the left soft key, at the point of action (the selected cell in Monitors
    // mode, else the screen cursor).
    void OnClick();
    void OnContextMenuCommand();
    void OnTap(platform::gdi::Point point);
    void OnTapAndHold(platform::gdi::Point point);
    // The pop-up menus of a tap and hold on the map (app/ContextMenu.cpp), at a point of the
    // main window's client area; nothing opens for a point outside the view.
    void ShowMapContextMenu(platform::gdi::Point point);
    void ShowRouteEditMenu(platform::gdi::Point point);
    // What the vector maps hold near a point: the nearest point object within maxDistance
    // metres of the map point under a screen point, the nearest line within maxDistance of a
    // map point, the area that contains a map point.
    CObjectFinder::Result FindNearestPoint(platform::gdi::Point screen, double maxDistance);
    CObjectFinder::Result FindNearestPolyline(const GeoPoint& point, double maxDistance);
    CObjectFinder::Result FindPolygonAt(const GeoPoint& point);
    // Registers the program's four file types with the desktop.
    void RegisterFileTypes();
    static std::wstring FormatAboutText();
    void ShowAbout();
    int GetTrackStep();

    // Where the computed monitors read the machine's state; tests point them at files of
    // their own and at a clock they move.
    struct CSystemReadings {
        std::string memInfo = "/proc/meminfo";
        std::string powerSupplies = "/sys/class/power_supply";
        std::string upTime = "/proc/uptime";
        std::function<uint64_t()> tick; // milliseconds; the steady clock when empty
    };
    void SetSystemReadings(CSystemReadings readings);

    // Opens the paths of a command line or of a later start, each by its extension; the
    // paths it cannot open by their extension are named in one message.
    void OpenFiles(const std::vector<std::wstring>& paths);
    // The same for one text of paths, as SplitCommandLine cuts it.
    void OpenFiles(const wchar_t* text);
    // The paths of a text: separated by white space; a path in double quotes may hold blanks
    // and runs to the closing quote or the end of the text. None for a null text.
    static std::vector<std::wstring> SplitCommandLine(const wchar_t* text);
    // Opens one file by its extension (".img", ".plt", ".qxc", ".wpt", in any case); false,
    // with nothing done, for any other path. A path of such a name that is no regular file
    // (missing, a folder, a FIFO, a device) is not read: its reason goes to `problem`, or into
    // a message box when no `problem` is given.
    bool OpenFile(const std::wstring& path, std::wstring* problem = nullptr);
    // Adds a map file to the atlas; one that holds no map (a file of type definitions alone)
    // is refused with a message. False when it was not added.
    bool AddMapFile(const std::wstring& path);

    // File commands, each with the file dialog; a cancelled dialog changes nothing.
    void OpenMapFile();          // 4097
    void OpenMapFolder();        // 4158
    void OpenTrackFile();        // 4098
    void SelectWaypointsFile();  // 4100
    void OpenColorScheme();      // 4101
    void CloseColorScheme();     // 4186
    void OpenTranslation();      // 4168
    void CloseTranslation();     // 4185
    void SetTrackFolder();       // 4125
    void SetRasterCacheFolder(); // 4179
    void ReplayNmeaFile();       // 4200
    void ToggleNmeaDump();       // 4202
    // The current route, kept as "route.plt" in "RasterMapFolder" (nothing when that is empty).
    void SaveCurrentRoute();
    void LoadCurrentRoute();
    // The file of the current route, or empty while "RasterMapFolder" is empty.
    std::wstring GetCurrentRouteFile() const;
    std::wstring GetNMEAReplayFile() const;

    // "Replay track" (4169): a .plt file chosen in the file dialog goes into the replay slot,
    // which the GPS thread replays as fixes between connections.
    void ReplayTrack();
    void ReplayTrackFile(const std::wstring& path);
    // Reads a chosen .plt file into a track that is thrown away (a check of the reader).
    void TestReadTrackFile();
    CReplaySlot& GetReplaySlot() { return m_ReplaySlot; }

    // The dialogs, run modally over the main window (dialogs/Launchers.cpp). ShowTrackInfo
    // runs over the given window; EditWaypoint is true when the dialog ended with Ok.
    void ShowTrackInfo(platform::HWND owner, const CTrack& track);
    void ShowKeymapDialog();
    void ShowNmeaCommandsDialog();
    void ShowUnknownPointTypesDialog();
    void ShowMapsDialog();
    bool EditWaypoint(int id);
    void ShowSettingsDialog();
    void ShowTracksDialog();
    void ShowWaypointsDialog();
    // The place search and its results; the map is redrawn after each.
    void ShowSearchOSMDialog();
    void ShowSearchResultsDialog();
    void ShowTeamSettingsDialog();
    // The owner of the program's dialogs, choosers and message boxes: the main window, or
    // none before it exists.
    platform::HWND GetDialogOwner() const { return m_pWindow ? m_pWindow->GetHwnd() : nullptr; }

    // Waypoint file commands (WaypointFileCommands.cpp). Each asks for a file first and does
    // nothing when the person cancels.
    // 4213, 4214: a new empty waypoint file becomes the working file.
    void NewWptFile();
    void NewGpxFile();
    // 4157: the points of a .wpt or GPX file join the working list.
    void ImportWaypoints();
    // 4215, 4216: the whole list written to a new file; the working file stays.
    void ExportWaypointsAsWpt();
    void ExportWaypointsAsGpx();
    // 4217: the tagged points written as an OpenStreetMap file.
    void ExportWaypointsAsOsm();
    // One waypoint appended to a .wpt file, new or existing; the chooser is owned by `owner`.
    void ExportWaypoint(int id, platform::HWND owner);

    // The route commands: "Edit route" (4226) starts editing in the nearest-segment mode or,
    // while a mode is on, stops it; "Import from track" (4227) makes a chosen track file the
    // route; "Export as track" (4228) saves the route as a track file, also listed as a
    // loaded track (1 when saved, 0 when the user cancelled).
    void StartEditingRoute();
    void StopEditingRoute();
    bool IsEditingRoute();
    void ImportRouteFromTrack();
    int ExportRouteAsTrack();

    // For the other parts of the program and for tests.
    CGDIPainter& GetPainter() { return m_Painter; }
    CTrackList& GetTrackList() { return m_TrackList; }
    CTrackCompetition& GetCompetition() { return m_Competition; }
    CWaypoints& GetWaypoints() { return m_Waypoints; }
    CAtlas& GetAtlas() { return m_Atlas; }
    CGMPainter& GetRasterPainter() { return *m_pGMPainter; }
    CMonitorBar& GetMonitorBar() { return m_MonitorBar; }
    CDistanceMonitor& GetDistanceMonitor() { return m_Distance; }
    CDistanceMonitor& GetRouteDistanceMonitor() { return m_RouteDistance; }
    CAzimuthMonitor& GetAzimuthMonitor() { return m_Azimuth; }
    CAzimuthMonitor& GetRelativeCourseMonitor() { return m_RelativeCourse; }
    CMemoryMonitor& GetMemoryMonitor() { return m_Memory; }
    void SetNavigation(enumNavigateMode mode, const GeoPoint& point);

    // Navigation (Navigation.cpp). Every change of the mode is stored, redrawn and shown in
    // the menu.
    void SetNavigateMode(enumNavigateMode mode);
    enumNavigateMode GetNavigateMode();
    GeoPoint GetNavigatePoint();
    // Straight to the target, which also becomes the newest recent point.
    void NavigateToPoint(const GeoPoint& target, const std::wstring& name);
    void NavigateToScreenPoint(platform::gdi::Point point, const std::wstring& name);
    void NavigateAlongRoute();
    void StopNavigation();
    // Off only while navigating along the route (the route is gone).
    void StopRouteNavigation();
    // The loaded track becomes the route, followed at once; false when the route was kept.
    bool FollowTrack(int index);
    // 4229: editing ends, the route is cleared (after its questions) and not followed any more.
    void CloseRoute();
    // 4231: the view on the route's last point, as a manual move.
    void CenterRouteTarget();
    // 4115: the recent points at the top left of the window.
    void ShowRecentPoints();
    CMRUPoints& GetRecentPoints() { return m_MRUPoints; }
    CNMEAParser& GetGPSData() { return m_GPSData; }
    CGPSPortThread& GetGPSPort() { return m_GPSPort; }
    CSunMonitors& GetSun() { return m_Sun; }
    platform::HKEY GetRegistryKey() const { return m_hKey; }
    platform::window::CMainWindow* GetMainWindow() const { return m_pWindow; }
    GeoPoint GetLastFix() const { return m_LastFix; }
    bool IsFixShown() const { return m_bFixShown; }
    bool IsPositionValid() const { return m_bPositionValid; }
    int GetLastGPSStatus() const { return m_LastGPSStatus; }
    CDistanceMonitor& GetOdometer(int index); // 0 total, 1 and 2 the trip odometers
    CAzimuthMonitor& GetCourseMonitor() { return m_Course; }
    CDoubleMonitor& GetHDOPMonitor() { return m_HDOP; }
    CDegreeMonitorLat& GetLatitudeMonitor() { return m_Latitude; }
    CDegreeMonitorLon& GetLongitudeMonitor() { return m_Longitude; }
    CHeightMonitor& GetAltitudeMonitor() { return m_Altitude; }
    bool IsWindowActive() const { return m_bWindowActive; }
    bool IsPaintPending() const { return m_bPaintPending; }
    int GetPaintCount() const { return m_PaintCount; }
    // The information lines of the last picture of the map, top to bottom, with where each
    // was drawn.
    struct CInfoLine {
        std::wstring text;
        platform::gdi::Rect rect;
    };
    const std::vector<CInfoLine>& GetInfoLines() const { return m_InfoLines; }
    // How many searches of the maps the information lines have made so far (each search a
    // pass through the maps near the last fix).
    int GetPlaceNameSearchCount() const { return m_PlaceNameSearches; }
    std::wstring GetPendingMessage() const;
    CPercentMonitor& GetCPUMonitor() { return m_CPU; }
    CPercentMonitor& GetBatteryMonitor() { return m_Battery; }
    CTextMonitor& GetZoomMonitor(int index) { return index == 0 ? m_Zoom00 : index == 1 ? m_Zoom01 : m_Zoom17; }
    CTextMonitor& GetTileMonitor(int index) { return index == 0 ? m_TileX : m_TileY; }
    CTextMonitor& GetDownloadQueueMonitor() { return m_DownloadQueue; }
    bool IsMapDisabled() const { return m_bMapDisabled; }
    bool IsTrackDisabled() const { return m_bTrackDisabled; }

    // The online worker (app/InternetThread.cpp): one request per round, in a fixed order
    // of precedence; a kind of request that failed waits a doubling pause of its own.
    static int InternetThreadProc(CMapApp* app);
    void InternetThread();
    // Whether the worker may go online now ("AllowInternet" and the roaming state).
    bool IsInternetAllowed();
    // The host of the program's own service: the test host while "Use test server" is on.
    std::string GetServerHost();
    // Turns a place-search reply into the search results (any thread).
    void ParseSearchReply(const char* body, int length);
    void AddSearchResult(const std::string& name, const std::string& latText, const std::string& lonText);
    // "Check newer versions online": the worker asks the service in its next round.
    void RequestVersionCheck();
    // The pending place search (a request URL; empty: none). The worker takes it.
    void SetSearchUrl(const std::string& url);
    std::string GetSearchUrl() const;
    CWaypoints& GetSearchResults() { return m_SearchResults; }
    CTeamGPS& GetTeamGPS() { return m_TeamGPS; }
    TrafficNodes& GetTrafficNodes() { return m_TrafficNodes; }
    std::wstring GetInternetStatus() const;
    CMemoryMonitor& GetDataInMonitor() { return m_DataIn; }
    CMemoryMonitor& GetDataOutMonitor() { return m_DataOut; }
    CMemoryMonitor& GetDataTotalMonitor() { return m_DataTotal; }
    // One one-second step of the worker's waits. Tests put a step of their own in place
    // before the window is created, to count the waits without waiting.
    void SetInternetWaitStep(std::function<void()> step) { m_InternetWaitStep = std::move(step); }
    // The time-outs of the worker's requests (connect, silence, whole reply; milliseconds):
    // the HTTP client's own unless set. Tests shorten them before the window is created.
    void SetInternetTimeouts(int connectMs, int idleMs, int totalMs)
    {
        m_InternetTimeouts = {connectMs, idleMs, totalMs};
    }
    // The millisecond clock of the pauses after failed service requests: the system's tick,
    // or, while a test's wait step is in place, a second for each step waited. Tests may set
    // their own before the window is created.
    void SetInternetClock(std::function<uint32_t()> tick) { m_InternetClock = std::move(tick); }
    // Any thread: the worker, if it sleeps for want of work, looks for work again at once.
    void WakeInternetThread();

private:
    // Whether a chosen or named file is a regular file that a reader may open; the reason
    // when not. ReportFileToOpen tells it in a message box (never with the lock held).
    static bool CheckFileToOpen(const std::wstring& path, std::wstring& problem);
    void ReportFileToOpen(const std::wstring& problem);
    // Centres the view on the last point of a track just loaded (nothing for -1).
    void ShowLoadedTrack(int index);
    // The dispatcher's table of commands; false for an id it has no case for.
    bool RunCommand(int id);
    // The navigation commands; false for any other id.
    bool RunNavigationCommand(int id);
    // One search of the vector maps through an object finder, over the pass of that kind.
    CObjectFinder::Result FindMapObject(const GeoPoint& target, double maxDistance, uint8_t kind);
    CObjectFinder::Result RunFinder(CObjectFinder& finder, uint8_t kind);
    // The same search over the maps around the point alone, whatever the view shows: what
    // the information lines name at the position does not depend on where the map is dragged.
    CObjectFinder::Result FindNearPosition(const GeoPoint& position, double maxDistance, uint8_t kind);
    // How far the context menu looks for objects and waypoints: it grows with the scale.
    double GetContextSearchDistance();
    void ShowInformation(const std::wstring& caption, const std::wstring& text);
    void MoveSelectedMonitor(int step);
    platform::gdi::Point GetPointOfAction();
    // After a change of the download area: redraw and menu refresh.
    void AreaChanged();
    // The demo point and scale of the current raster type; false when it names none.
    bool GetRasterDemoPoint(GeoPoint& point, double& scale);
    uint64_t Tick() const;

    void LoadIdleTimeFunction();
    // One round of the online worker; the connection handle lives in the thread.
    void InternetRound(uintptr_t& connection);
    // Waits that many one-second steps; false when the stop flag ended the wait. A wakeable
    // wait (the worker has nothing to do) also ends when WakeInternetThread is called.
    bool InternetWait(int seconds, bool wakeable = false);
    void SetInternetStatus(const std::wstring& status);
    // The raster painter's download queue: they forward to it once it is here.
    std::string GetNextRasterRequestUrl();
    // True when the reply was what was asked for (a tile stored, a whole version list).
    bool OnRasterRequestDone(const std::string& url, const char* body, int length, bool* gaveUp);
    bool OnRasterRequestFailed(const std::string& url, const CHttpResponse& response);
    void OnRasterRequestSent(const std::string& url);
    // A kind of service request that failed waits a pause of its own, doubling from a
    // second to a minute, while the other kinds (the tiles above all) get the rounds. A
    // success, a new request of the user or another service host ends it. The worker's alone.
    struct ServicePause {
        int failures = 0;
        uint32_t since = 0;
        std::string host;
        uint32_t requests = 0; // the owner's count of the user's requests at the failure
    };
    bool IsServicePaused(const ServicePause& pause, uint32_t requests);
    void CountServiceFailure(ServicePause& pause, uint32_t requests);
    uint32_t InternetNow() const;
    // Any thread: the timer shows the text in a message box, without the lock held.
    void AddPendingMessage(const std::wstring& text);
    // The scale at which the atlas chooses map levels for the view scale, after "Detail".
    unsigned GetDetailScale(unsigned scale);
    void RegisterMonitors();
    void PaintCursorAndLines(const GeoPoint& lastFix, bool fixShown);
    void PaintMap(const CSharedDCPtr& target, const platform::gdi::Rect& paintRect, bool barOnly);
    void PaintMonitorBar(const platform::gdi::Rect& area, bool monitorsMode);
    // The screen buttons of the main menu's command list, greyed where the menu greys
    // their command.
    void PaintScreenButtons();
    // The names of the road near the last fix and of the area that holds it.
    void PaintRoadAndAreaNames(const GeoPoint& lastFix);
    void PaintInfoLine(const std::wstring& text);
    // Called after every change that the main menu shows.
    void MenuChanged();
    // The route, kept by the track list.
    CTrack& GetRoute() { return m_TrackList.GetRoute(); }
    // Tracks and the route after the vector lines, and the current track after the points.
    void PaintTracksAndRoute();
    void PaintCurrentTrack();
    // Along the route: the distance left to its end and the next route point as the target.
    void UpdateRouteNavigation(int mode);

    // The translation dictionary is the program-wide one: created by the constructor,
    // destroyed by the destructor (foundation's GetTranslationDictionary holds it).
    // Goes last, after the tracks handed their last bytes to the track writer: the files are
    // complete once the application object is gone, not only once the process ends.
    struct CTrackFilesWait {
        ~CTrackFilesWait() { WaitForTrackFiles(); }
    } m_TrackFilesWait;
    CGDIPainter m_Painter;
    CRegString m_WaypointsFile;
    CRegString m_ToolsFile;
    CRegString m_TranslationFile;
    CRegScalar<int, 3> m_ToolsResource;
    // "TrackFolder" is the track settings' TrackFolder, which recording reads.
    CRegString m_RasterMapFolder;
    CAtlas m_Atlas;
    // The raster painter, made by the constructor and deleted by the destructor once the
    // online worker that uses it has stopped.
    CGMPainter* m_pGMPainter = nullptr;
    platform::window::CMainWindow* m_pWindow = nullptr;
    std::wstring m_DocumentsFolder;
    CTrackList m_TrackList;
    // The serial port handle belongs to the GPS port thread's code.
    CRegString m_Port;
    CRegString m_PortSpeed;
    CRegString m_FileDialogFolder; // the settings key's default value
    CRegString m_Proxy;
    // The hosts of the program's own online service, release and test.
    CRegString m_ServiceHost;
    CRegString m_TestServiceHost;
    std::thread m_InternetThread;
    CRegString m_GeoidMode;
    CNMEAParser m_GPSData;
    CWaypoints m_Waypoints;
    CWaypoints m_SearchResults;
    // The options are the program-wide COptions (GetOptions()).
    // "TrackStep" and "TrackFormat" are the track settings'; "CoordinateFormat", "UTMZone"
    // and "MetricSystem" the format settings'.
    CRegScalar<int, 3> m_WaypointsRadius;
    CRegScalar<int, 3> m_Detail;
    CRegScalar<int, 3> m_ConnectPeriod;
    CRegScalar<int, 3> m_GMapType;
    CRegScalar<int, 3> m_AllowInternet;
    CRegScalar<int, 3> m_OldTileDays;
    std::atomic<bool> m_bStopInternetThread{false};

    // The application's own monitors.
    CDistanceMonitor m_Distance;
    CAzimuthMonitor m_Azimuth;
    CAzimuthMonitor m_RelativeCourse;
    CAzimuthMonitor m_Course;
    CHeightMonitor m_Altitude;
    CHeightMonitor m_AltCorrection;
    CDegreeMonitorLon m_Longitude;
    CDegreeMonitorLat m_Latitude;
    CDistanceMonitor m_OdoTotal;
    CDistanceMonitor m_Odo1;
    CDistanceMonitor m_Odo2;
    CMemoryMonitor m_Memory;
    CMemoryMonitor m_DataTotal;
    CMemoryMonitor m_DataIn;
    CMemoryMonitor m_DataOut;
    CPercentMonitor m_Battery;
    CPercentMonitor m_CPU;
    CDoubleMonitor m_HDOP;
    CDoubleMonitor m_Profile[8];
    CDoubleMonitor m_PauseTimer;
    CSatellitesMonitor m_Satellites;
    CTextMonitor m_Internet;
    CTextMonitor m_DownloadQueue;
    CDistanceMonitor m_RouteDistance;
    CTextMonitor m_Zoom00;
    CTextMonitor m_Zoom01;
    CTextMonitor m_Zoom17;
    CTextMonitor m_TileX;
    CTextMonitor m_TileY;

    GeoPoint m_LastFix{0, 0};
    bool m_bFixShown = false;
    CRegScalar<GeoPoint, 3> m_NavigatePoint;
    CRegScalar<int, 3> m_Navigate; // enumNavigateMode
    // The last direct targets, in "MRUPoints".
    CMRUPoints m_MRUPoints;
    CMonitorBar m_MonitorBar;

    bool m_bPositionValid = false;
    bool m_bVersionCheckRequested = false;
    bool m_bHeadingValid = false;
    GeoPoint m_HeadingReference{0, 0};
    std::vector<std::wstring> m_CommandLine;
    std::wstring m_ModulePath;
    std::wstring m_ProgramFolder;
    int m_LastGPSStatus = gpsConnected;
    bool m_bWindowActive = false;
    // The desktop's MIME tool was found missing and the user was told (once).
    bool m_bDesktopToolMissingSaid = false;
    bool m_bPaintPending = false;

    CElementTypes m_ElementTypes;
    bool m_bMapDisabled = false;
    bool m_bTrackDisabled = false;
    std::string m_CurrentRequestUrl;
    std::string m_SearchUrl;
    CTrackCompetition m_Competition;
    // Sunrise, sunset and day or night at the last fix; switches low light when that is
    // automatic (the option toggles until the command dispatcher takes the command).
    CSunMonitors m_Sun;
    // Team position sharing.
    CTeamGPS m_TeamGPS;

    // The idle-time service of the processor-load monitor.
    bool m_bHaveIdleTime = false;
    uint64_t m_IdleTick = 0;
    uint64_t m_IdleValue = 0;

    CSystemReadings m_SystemReadings;
    bool m_bPhoneNotificationRegistered = false;
    bool m_bRoaming = false;

    CMemoryDC m_BackBuffer;
    CMemoryDC m_LowLightBuffer;
    CReplaySlot m_ReplaySlot; // "Replay track" fills it, the GPS thread replays and empties it
    std::wstring m_NMEAReplayFile;
    // Reads the receiver's port into m_GPSData; declared after everything its context names,
    // so it goes first at destruction.
    CGPSPortThread m_GPSPort;
    TrafficNodes m_TrafficNodes;
    std::wstring m_PendingMessage;
    CSounds m_Sounds; // "Sounds.ini" of the program folder, else the built-in chime
    platform::system::PowerRequirement m_Backlight = 0;
    std::wstring m_InternetStatus;
    CRegScalar<bool, 3> m_TrafficAgreement;

    // The option cells of the monitor bar.
    COptionMonitors m_OptionMonitors;

    platform::HKEY m_hKey = nullptr;
    bool m_bLargeFontsDefault = false;
    bool m_bThreadsStopped = false;
    // The online worker's waits: its step (tests replace it) and the wake-up at stop.
    std::function<void()> m_InternetWaitStep;
    std::vector<int> m_InternetTimeouts; // empty: the HTTP client's own
    // The window the worker posts to and owns its boxes by, fixed when it starts (the worker
    // ends before the window goes).
    platform::window::CMainWindow* m_pInternetWindow = nullptr;
    platform::HWND m_hInternetOwner = nullptr;
    std::mutex m_InternetWakeMutex;
    std::condition_variable m_InternetWake;
    bool m_bInternetWakeRequested = false; // under m_InternetWakeMutex
    std::function<uint32_t()> m_InternetClock;
    std::atomic<uint32_t> m_InternetSteps{0};
    ServicePause m_VersionCheckPause;
    ServicePause m_TrafficPause;
    ServicePause m_TeamPause;
    uint32_t m_VersionCheckRequests = 0; // under the lock
    int m_PaintCount = 0;
    std::vector<CInfoLine> m_InfoLines;
    // What the information lines found at the last fix, kept from picture to picture: a
    // search runs again only when something its answer depends on has changed (the fix, the
    // scale after "Detail", the way the maps are painted, the maps listed with their enabled
    // and read states). A drag or a redraw at the same fix costs no pass through the maps.
    struct CPlaceNamesKey {
        GeoPoint fix;
        unsigned scale = 0;
        bool direct = false;
        struct CMapState {
            int id;
            bool enabled;
            bool parsed;
            friend bool operator==(const CMapState&, const CMapState&) = default;
        };
        std::vector<CMapState> maps;
        friend bool operator==(const CPlaceNamesKey&, const CPlaceNamesKey&) = default;
    };
    CPlaceNamesKey m_PlaceNamesKey;
    bool m_bRoadNameKnown = false;
    bool m_bAreaNameKnown = false;
    CObjectFinder::Result m_RoadName;
    CObjectFinder::Result m_AreaName;
    int m_PlaceNameSearches = 0;
};

// The program's application object, made on first use (after the Qt application object).
CMapApp& GetMapApp();
