#include "app/MapApp.h"

#include "display/StatusPainter.h"
#include "display/SunLine.h"
#include "foundation/FormatSettings.h"
#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "foundation/PathUtil.h"
#include "foundation/TranslationDictionary.h"
#include "gps/Geoid.h"
#include "online/HttpRequest.h"
#include "platform/Paths.h"
#include "platform/controls/MessageBox.h"
#include "platform/menu/MenuBar.h"
#include "platform/system/Battery.h"
#include "platform/system/IdleTime.h"
#include "platform/system/Memory.h"
#include "platform/system/Phone.h"
#include "tracks/TrackSettings.h"
#include "tracks/TrackWriter.h"
#include "ui/Keymap.h"
#include "ui/Menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

const wchar_t* Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

// A found object's label as the information lines show it.
std::wstring GetObjectLabel(const std::wstring& label)
{
    return label.empty() ? std::wstring(Tr(L"(No label)")) : label;
}

bool Option(int id)
{
    return GetOptions().Get(id);
}

} // namespace

CMapApp& GetMapApp()
{
    static CMapApp app;
    return app;
}

CMapApp::CMapApp()
{
    // Runs before any worker exists and takes no lock.
    // The program-wide objects this one uses until its end are made first, so that they are
    // destroyed after it.
    GetOptions();
    GetTrackSettings();
    // The tracks hand their last bytes to the writer as they go: it must outlive them.
    InitTrackWriter();
    GetFormatSettings();
    CreateTranslationDictionary(GetTranslationDictionary());
    m_GPSData.SetClient(this);
    m_pGMPainter = new CGMPainter;
    LoadIdleTimeFunction();
}

CMapApp::~CMapApp()
{
    // The workers go first: they use the members destroyed below, the online worker the
    // raster painter too.
    StopThreads();
    delete m_pGMPainter;
    m_pGMPainter = nullptr;
    HttpShutdown();
    m_GPSData.SetClient(nullptr);
    // The members follow in reverse order: the tracks flush and close their files, the painter
    // lets go of its drawing objects; the dictionary goes last.
    SetTrackFileErrorHandler(nullptr);
    CMonitorBase::SetMessageHandler(nullptr);
    if (m_hKey) {
        // The program-wide options outlive this object: they must not keep the closed key.
        GetOptions().Init(nullptr);
        platform::RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }
    DestroyTranslationDictionary(GetTranslationDictionary());
}

void CMapApp::LoadIdleTimeFunction()
{
    uint64_t idle = 0;
    m_bHaveIdleTime = platform::system::GetIdleTime(idle, m_SystemReadings.upTime);
    if (m_bHaveIdleTime) {
        m_IdleTick = Tick();
        m_IdleValue = idle;
    }
}

uint64_t CMapApp::Tick() const
{
    return m_SystemReadings.tick ? m_SystemReadings.tick() : platform::system::GetTickCount();
}

void CMapApp::SetSystemReadings(CSystemReadings readings)
{
    {
        CGlobalLock lock;
        m_SystemReadings = std::move(readings);
    }
    LoadIdleTimeFunction();
}

unsigned CMapApp::GetDetailScale(unsigned s)
{
    int detail;
    {
        CGlobalLock lock;
        detail = m_Detail.Get();
    }
    switch (detail) {
    case 1: return s >= 512 ? s >> 9 : 1;
    case 2: return s >= 1024 ? s >> 10 : 1;
    case -1: return (s >> 8) << 1;
    case -2: return (s >> 8) << 2;
    default: return s >> 8;
    }
}

std::wstring CMapApp::GetProgramFolder() const
{
    const size_t slash = m_ModulePath.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : m_ModulePath.substr(0, slash + 1);
}

bool CMapApp::IsDenseScreen(double dotsPerInch)
{
    // Large fonts were made for a VGA handheld, about twice as dense as a 96-dpi desktop:
    // on where the pixels are at least 1.75 times as small as a desktop's.
    return dotsPerInch >= 96.0 * 1.75;
}

CDistanceMonitor& CMapApp::GetOdometer(int index)
{
    return index == 1 ? m_Odo1 : index == 2 ? m_Odo2 : m_OdoTotal;
}

bool CMapApp::OnCreate(platform::window::CMainWindow& window)
{
    // The menu bar: the left soft key sends its command, the right one opens the main menu.
    platform::HWND bar = platform::CreateMenuBar(window.GetHwnd(), kSoftKeyContext, kSoftKeyMenu, true);
    if (bar) {
        window.SetMenuBar(bar);
        platform::MenuBarSetCommandHandler(bar, [this](unsigned id) { OnCommand(static_cast<int>(id)); });
        g_MainMenu.SetHandle(platform::MenuBarGetSubMenu(bar, kSoftKeyMenu));
    }
    Init(window, platform::DocumentsFolder());
    window.SetTimer(1, 1000);
    // The phone status never changes here (no cellular roaming is ever reported).
    m_bRoaming = platform::system::IsPhoneRoaming();
    return bar != nullptr;
}

void CMapApp::Init(platform::window::CMainWindow& window, const std::wstring& documentsFolder)
{
    m_bLargeFontsDefault = IsDenseScreen(window.GetPixelDensity());
    m_ElementTypes.LoadFromResource();

    platform::RegCreateKey(platform::HKEY_CURRENT_USER, kRegistryKey, &m_hKey);
    const platform::HKEY key = m_hKey;

    m_ProgramFolder = GetProgramFolder();
    m_Sounds.Load(m_ProgramFolder);

    m_TranslationFile.Init(key, L"TranslationFile");
    if (!m_TranslationFile.Get().empty())
        LoadTranslationFile(GetTranslationDictionary(), m_TranslationFile.Get());

    if (platform::HWND bar = window.GetMenuBar()) {
        platform::MenuBarSetButtonText(bar, kSoftKeyContext, Tr(L"Context menu"));
        platform::MenuBarSetButtonText(bar, kSoftKeyMenu, Tr(L"Menu"));
    }
    GetCommandAliases()[static_cast<int>(kSoftKeyContext)] = kCmdContextMenu;

    m_MonitorBar.SetRegistryKey(key);
    m_MonitorBar.SetSelected(-1);
    m_MonitorBar.SetCommandHandler([this](int id) { OnCommand(id); });
    m_MonitorBar.SetAfterMonitorCommand([this] {
        ApplyOptions();
        m_Painter.Redraw();
    });
    m_MonitorBar.Load();
    m_Atlas.SetMenuUpdate([this] { UpdateMenu(); });
    m_Atlas.Init(key);

    m_WaypointsFile.Init(key, L"WaypointsFile");
    m_ToolsFile.Init(key, L"ToolsFile");
    m_ToolsResource.Init(key, L"ToolsResource", 0);
    GetTrackSettings().TrackFolder.Init(key, L"TrackFolder");

    GetOptions().Init(key);
    // Each option can be chosen for a cell through the cells' menus; the cells themselves
    // go to the readings registered below, so a first start shows speed, satellites, times.
    m_OptionMonitors.Attach(GetOptions(), [this](IMonitor& cell) { m_MonitorBar.RegisterMonitor(&cell); });
    GetOptions().AddStandardOptions(m_bLargeFontsDefault);
    m_TrafficAgreement.Init(key, L"TrafficAgreement", false);
    if (Option(optTrafficOnStartup))
        m_TrafficNodes.RequestRefresh();

    GetTrackSettings().TrackStep.Init(key, L"TrackStep", 1);
    GetFormatSettings().CoordinateFormat.Init(key, L"CoordinateFormat", 0);
    GetFormatSettings().UTMZone.Init(key, L"UTMZone", 0);
    GetFormatSettings().MetricSystem.Init(key, L"MetricSystem", 0);
    m_OldTileDays.Init(key, L"OldTileDays", 90);
    m_WaypointsRadius.Init(key, L"WaypointsRadius", 40000000);
    m_Detail.Init(key, L"Detail", 0);
    m_ConnectPeriod.Init(key, L"ConnectPeriod", 0);
    GetTrackSettings().TrackFormat.Init(key, L"TrackFormat", 0);
    m_NavigatePoint.Init(key, L"NavigatePoint", GeoPoint{0, 0});
    m_Navigate.Init(key, L"Navigate", navNone);
    m_MRUPoints.SetKey(key);
    m_MRUPoints.Load();

    m_Port.Init(key, L"Port");
    m_PortSpeed.Init(key, L"PortSpeed");
    if (m_PortSpeed.Get().empty())
        m_PortSpeed.Set(L"Default");
    m_FileDialogFolder.Init(key, L"");
    m_Proxy.Init(key, L"Proxy");
    // The program's own service has no public home yet: the defaults lie under the reserved
    // ".invalid" domain, so that no position leaves the device before a host is set.
    m_ServiceHost.Init(key, L"ServiceHost");
    if (m_ServiceHost.Get().empty())
        m_ServiceHost.Set(L"tolmo.invalid");
    m_TestServiceHost.Init(key, L"TestServiceHost");
    if (m_TestServiceHost.Get().empty())
        m_TestServiceHost.Set(L"test.tolmo.invalid");
    m_TeamGPS.SetServerHost([this] { return GetServerHost(); });
    m_TrafficNodes.SetServerHost([this] { return GetServerHost(); });
    m_GeoidMode.Init(key, L"GeoidMode");
    if (m_GeoidMode.Get().empty())
        m_GeoidMode.Set(L"Auto");
    ParseGeoidMode(m_GeoidMode.Get());

    g_MainMenu.GetRootKeymap().SetRegistryKey(key);
    g_MainMenu.GetRootCommandList().SetRegistryKey(key);

    // A track file that cannot be written is reported on the track writer's thread with the
    // lock held, a monitor's failure possibly with it held too: the text waits for the timer,
    // which shows it on this thread without the lock.
    // The text names the file or folder itself.
    SetTrackFileErrorHandler([this](const std::wstring&, const std::wstring& text) { AddPendingMessage(text); });
    CMonitorBase::SetMessageHandler([this](const std::wstring& text, const std::wstring&) {
        AddPendingMessage(text);
    });

    m_Painter.SetOptionSource([](int id) { return GetOptions().Get(id); });
    m_Painter.Init(window.GetSurface(), key);

    RegisterMonitors();

    // The program's folders are made when missing (a first start, a desktop whose documents
    // folder has another name): otherwise the working waypoint file could never be written.
    // A folder that cannot be made is told by the first write that needs it.
    if (!documentsFolder.empty())
        platform::CreateFolders(documentsFolder);
    if (m_WaypointsFile.Get().empty())
        m_WaypointsFile.Set(JoinPath(GetFolderPart(documentsFolder), L"Waypoints.wpt"));
    m_Waypoints.Load(m_WaypointsFile.Get());

    m_Painter.LoadSchemeResources(m_ToolsResource.Get() != 0);
    if (!m_ToolsFile.Get().empty()) {
        std::wstring problem;
        if (CheckFileToOpen(m_ToolsFile.Get(), problem))
            m_Painter.LoadSchemeFile(m_ToolsFile.Get());
        else
            AddPendingMessage(Translate(GetTranslationDictionary(), L"This file cannot be opened:") + std::wstring(L"\n") +
                              problem);
    }

    m_LastGPSStatus = gpsConnected;
    m_DocumentsFolder = documentsFolder;
    m_pWindow = &window;
    m_bFixShown = false;
    m_bPositionValid = false;
    m_bHeadingValid = false;
    m_bWindowActive = true;
    m_bPaintPending = false;

    if (!m_CommandLine.empty())
        OpenFiles(m_CommandLine);

    m_bVersionCheckRequested = false;
    m_RasterMapFolder.Init(key, L"RasterMapFolder");
    // User-defined tile sources are also looked for in the program folder's "MapConfigs".
    m_pGMPainter->GetFileHolder().SetProgramFolder(m_ProgramFolder);
    // A failed tile write asked about on the worker must not hold the worker (and Exit) up.
    m_pGMPainter->GetFileHolder().SetStopFlag(&m_bStopInternetThread);
    m_pGMPainter->SetInternetAllowedSource([this] { return IsInternetAllowed(); });
    m_pGMPainter->SetServiceHostSource([this] { return GetServerHost(); });
    // Found while painting: shown by the timer, not from inside the paint.
    m_pGMPainter->SetReportSource([this](const std::wstring& text) { AddPendingMessage(text); });
    // A paint that wants tiles gets the worker going at once, not at its next look.
    m_pGMPainter->SetWakeSource([this] { WakeInternetThread(); });
    if (!m_RasterMapFolder.Get().empty())
        m_pGMPainter->SetRoot(m_RasterMapFolder.Get(), GetAppVersion());
    LoadCurrentRoute();

    m_GMapType.Init(key, L"GMapType", 2);
    if (m_GMapType.Get() < 0 || m_GMapType.Get() >= m_pGMPainter->GetSourceCount())
        m_GMapType.Set(0);
    m_pGMPainter->GetFileHolder().SetOldTileDays(m_OldTileDays.Get());

    m_AllowInternet.Init(key, L"AllowInternet", 0);
    m_bPhoneNotificationRegistered = false;
    m_bRoaming = false;

    ApplyOptions();

    {
        CGlobalLock lock;
        m_TrackList.GetCurrentTrack().RestartFileHeader();
    }

    // The replay slot hands its track to the player through CTrack::Paint; the road-traffic
    // graph gives the refresh request at every segment end.
    m_ReplaySlot.SetTrackPainter([](CTrack& track, IPainter& painter) { track.Paint(painter, 0); });
    m_GPSPort.SetContext({&m_GPSData, &m_Port, &m_PortSpeed, &m_ConnectPeriod, &GetTrackSettings().TrackFolder,
                          &m_PauseTimer, &m_NMEAReplayFile, &m_ReplaySlot, this,
                          [this] { m_TrafficNodes.RequestRefresh(); }});
    m_GPSPort.Start();
    BuildMainMenu();
    if (m_pGMPainter->HasOldCache() &&
        platform::MessageBox(window.GetHwnd(),
                             Tr(L"Google maps cache structure has changed. Do you want to move old files to new "
                                L"structure? It may take some time."),
                             Tr(L"Google maps files"), platform::MB_YESNO | platform::MB_ICONWARNING) == platform::IDYES)
        m_pGMPainter->ConvertOldCache();
    // Last the online worker starts.
    m_bStopInternetThread = false;
    m_pInternetWindow = &window;
    m_hInternetOwner = window.GetHwnd();
    if (!m_InternetThread.joinable())
        m_InternetThread = std::thread(&CMapApp::InternetThreadProc, this);
}

void CMapApp::RegisterMonitors()
{
    // The monitor bar shows the monitors in this order.
    const bool debug = Option(optDebugMode);
    auto add = [this](CMonitorBase& m, const wchar_t* id) {
        m.SetName(id);
        m_MonitorBar.AddMonitor(&m);
    };
    add(m_Distance, L"Distance");
    add(m_Azimuth, L"Azimuth");
    add(m_Course, L"Course");
    add(m_RelativeCourse, L"Relative course");
    add(m_RouteDistance, L"Route distance");
    m_GPSData.RegisterMonitors([this](IMonitor& m) { m_MonitorBar.AddMonitor(&m); }, m_hKey, debug);
    m_Satellites.SetData(&m_GPSData);
    add(m_Satellites, L"Satellites");
    m_Internet.SetUrlKind([this] {
        CGlobalLock lock;
        return m_CurrentRequestUrl;
    });
    add(m_Internet, L"Internet");
    add(m_HDOP, L"HDOP");
    add(m_Altitude, L"Altitude");
    add(m_AltCorrection, L"Alt. correction");
    m_Longitude.SetCompanion(&m_Latitude);
    m_Latitude.SetCompanion(&m_Longitude);
    add(m_Longitude, L"Longitude");
    add(m_Latitude, L"Latitude");
    add(m_Memory, L"Memory");
    add(m_DownloadQueue, L"Download queue");
    for (auto [m, id] : {std::pair<CMemoryMonitor*, const wchar_t*>{&m_DataIn, L"Data in"},
                         {&m_DataOut, L"Data out"}, {&m_DataTotal, L"Data total"}}) {
        m->SetValue(0);
        add(*m, id);
    }
    add(m_Battery, L"Battery");
    if (debug)
        add(m_CPU, L"CPU");
    {
        CGlobalLock lock;
        m_OdoTotal.MakePersistent(m_hKey, L"OdometerTotal", 0.0);
        m_Odo1.MakePersistent(m_hKey, L"Odometer1", 0.0);
        m_Odo2.MakePersistent(m_hKey, L"Odometer2", 0.0);
    }
    add(m_OdoTotal, L"Odo total");
    add(m_Odo1, L"Odo 1");
    add(m_Odo2, L"Odo 2");
    if (debug) {
        for (int i = 0; i < 8; ++i) {
            wchar_t id[32];
            std::swprintf(id, 32, L"Profile %d", i);
            add(m_Profile[i], id);
        }
    }
    add(m_PauseTimer, L"Pause timer");
    m_Sun.RegisterMonitors([this](IMonitor& m) { m_MonitorBar.AddMonitor(&m); });
    // Low light switched by the Sun runs as the command would, on the user-interface thread
    // (the Sun decides on the GPS thread, with the lock held).
    m_Sun.SetCommandHandler([this](int id) {
        CGlobalLock lock;
        if (m_pWindow)
            m_pWindow->PostCommand(id);
    });
    add(m_Zoom00, L"ZOOM_00");
    add(m_Zoom01, L"ZOOM_01");
    add(m_Zoom17, L"ZOOM_17");
    add(m_TileX, L"Tile X");
    add(m_TileY, L"Tile Y");
}

void CMapApp::StopThreads()
{
    if (m_bThreadsStopped)
        return;
    m_bThreadsStopped = true;
    m_bStopInternetThread = true;
    {
        std::lock_guard<std::mutex> lock(m_InternetWakeMutex);
        m_InternetWake.notify_all();
    }
    // Each worker sees its flag within a second and ends; none is ever killed. The port
    // thread closes its port as it ends.
    m_GPSPort.Stop();
    if (m_InternetThread.joinable())
        m_InternetThread.join();
    if (m_pWindow)
        m_pWindow->SetFullScreen(false);
    m_GPSPort.SwitchBluetoothOff();
}

void CMapApp::Exit()
{
    StopThreads();
    if (m_Backlight) {
        platform::system::ReleasePowerRequirement(m_Backlight);
        m_Backlight = 0;
    }
    if (m_pWindow)
        m_pWindow->DestroyWindow();
}

void CMapApp::OnDestroy()
{
    // The workers post to this window and own their boxes by it: they end with it.
    StopThreads();
    {
        // The sun's commands are posted from the GPS thread under the lock.
        CGlobalLock lock;
        m_pWindow = nullptr;
    }
    platform::window::PostQuitMessage(0);
}

void CMapApp::OnClose()
{
    Exit();
}

// ---------------------------------------------------------------------------------------
// GPS data

void CMapApp::AddToOdometers(double metres)
{
    for (CDistanceMonitor* odo : {&m_Odo1, &m_Odo2, &m_OdoTotal}) {
        CGlobalLock lock;
        odo->SetValue(odo->GetValue() + metres);
    }
}

void CMapApp::Fix(const GeoPoint& point, double time, double hdop)
{
    // The parser calls with the lock held; "Cursor here" comes from the user-interface
    // thread and takes it here, so the fix state is only ever changed under the lock.
    CGlobalLock lock;
    if (m_bPositionValid)
        AddToOdometers(GetGreatCircleDistance(m_LastFix, point));
    else
        m_bPositionValid = true;

    CTrack& track = m_TrackList.GetCurrentTrack();
    if (m_bTrackDisabled)
        track.StartNewSegment();
    else
        track.AddPoint(point, time, hdop);

    if (Option(optFollowCursor))
        m_Painter.SetCenter(point, false);

    if (!(m_bFixShown && m_LastFix == point)) {
        m_bFixShown = true;
        m_LastFix = point;
        m_Painter.Redraw();
    }

    m_HDOP.SetValue(hdop);
    m_Latitude.SetValue(UnitsToDegrees(point.lat));
    m_Longitude.SetValue(UnitsToDegrees(point.lon));

    if (!m_bHeadingValid) {
        m_HeadingReference = point;
        m_bHeadingValid = true;
    } else if (GetFlatDistance(m_HeadingReference, point) > 50) {
        m_Course.SetValue(GetFlatAzimuth(m_HeadingReference, point));
        m_HeadingReference = point;
    }

    if (Option(optSound)) {
        if (m_Waypoints.CheckProximity(point.lon, point.lat))
            m_Sounds.PlayProximitySound();
    }
    const uint32_t tick = static_cast<uint32_t>(platform::system::GetTickCount());
    m_TeamGPS.SetPosition(point, tick);
    m_TrafficNodes.OnPosition(point, tick);
    m_Competition.Update(point, static_cast<unsigned>(platform::system::GetTickCount()));
    m_Sun.Update(m_GPSData.GetTimeMonitor(), point);
}

void CMapApp::NoFix()
{
    CGlobalLock lock;
    if (m_bFixShown)
        m_Painter.Redraw();
    m_TrackList.GetCurrentTrack().StartNewSegment();
    m_bFixShown = false;
    m_HDOP.Reset();
    m_Latitude.Reset();
    m_Longitude.Reset();
    m_bPositionValid = false;
}

void CMapApp::NoAltitude()
{
    CGlobalLock lock;
    m_Altitude.Reset();
    m_TrackList.GetCurrentTrack().ClearAltitude();
}

void CMapApp::Altitude(double altitude, double separation)
{
    CGlobalLock lock;
    m_TrackList.GetCurrentTrack().SetAltitude(altitude);
    m_Altitude.SetValue(altitude);
    m_AltCorrection.SetValue(separation);
    if (Option(optSound))
        m_Sounds.OnAltitude(altitude);
}

void CMapApp::Status(int status)
{
    CGlobalLock lock;
    if (status == m_LastGPSStatus)
        return;
    // A change between receiving (2, 3, 4) and not receiving (1, 5) sounds, both when
    // reception begins and when it ends.
    auto receiving = [](int s) { return s == gpsNoFix || s == gpsFix || s == gpsPaused; };
    if (receiving(status) != receiving(m_LastGPSStatus) && Option(optWarnNoGPS) && Option(optSound))
        m_Sounds.PlayGPSSound();
    m_Painter.Redraw();
    m_LastGPSStatus = status;
}

void CMapApp::SimulateFixAtCenter()
{
    Fix(m_Painter.GetCenter(), 0.0, 50.0);
}

// ---------------------------------------------------------------------------------------
// Window messages

void CMapApp::OnActivate(bool active)
{
    m_bWindowActive = active;
    ApplyOptions();
    if (active && m_bPaintPending) {
        m_bPaintPending = false;
        m_Painter.Redraw();
    }
}

void CMapApp::OnKeyDown(int virtualKey)
{
    const int command = GetCurrentKeymap().TranslateKey(virtualKey);
    if (command >= 0)
        OnCommand(command);
}

void CMapApp::AddPendingMessage(const std::wstring& text)
{
    CGlobalLock lock;
    if (!m_PendingMessage.empty())
        m_PendingMessage += L"\n";
    m_PendingMessage += text;
}

std::wstring CMapApp::GetPendingMessage() const
{
    CGlobalLock lock;
    return m_PendingMessage;
}

void CMapApp::OnTimer(int id)
{
    if (id != 1)
        return;
    std::wstring message;
    {
        CGlobalLock lock;
        message.swap(m_PendingMessage);
    }
    // Shown with the lock released: other threads go on while the box is open.
    if (!message.empty() && m_pWindow)
        platform::MessageBox(m_pWindow->GetHwnd(), message, L"Tolmo", platform::MB_ICONINFORMATION | platform::MB_OK);
    m_Painter.CountDownFollowHold();
    {
        CGlobalLock lock;
        // A quiet receiver must not leave recorded points unsynced for long.
        m_TrackList.GetCurrentTrack().SyncIfDue();
    }
    if (Option(optKeepDeviceOn))
        platform::system::SystemIdleTimerReset();
    // The readings go on changing while another window has the focus; only a window out of
    // sight skips them.
    if (!m_pWindow || m_pWindow->IsObscured())
        return;
    if (Option(optMonitorsMode))
        m_Painter.Redraw();
    else
        m_Painter.RedrawMonitorBar();
    if (Option(optKeepBacklight) && m_bWindowActive)
        platform::system::SystemIdleTimerReset();
}

void CMapApp::OnMessage(unsigned message, uintptr_t, intptr_t)
{
    switch (message) {
    case platform::window::kMsgHibernate:
        m_pGMPainter->ClearBitmapCache();
        break;
    case platform::window::kMsgPhoneStatus:
        m_bRoaming = platform::system::IsPhoneRoaming();
        break;
    default:
        break;
    }
}

void CMapApp::ApplyOptions()
{
    const bool bar = Option(optShowMonitors) && !Option(optMonitorsMode);
    if (bar != m_Painter.IsMonitorBarShown()) {
        m_Painter.SetMonitorBarShown(bar);
        m_Painter.Redraw();
    }
    // Full screen stays while the window is in sight, even when a box or dialog of ours or
    // another program's window has the focus: leaving it would bring the soft keys back and
    // move the map under the user's finger. A window out of sight keeps its state too, as
    // leaving full screen would show it again.
    if (m_pWindow) {
        const bool wanted = Option(optFullScreen);
        const bool inSight = m_bWindowActive || (m_pWindow->IsVisible() && !m_pWindow->IsObscured());
        if (wanted != m_pWindow->IsFullScreen() && (!wanted || inSight))
            m_pWindow->SetFullScreen(wanted);
    }
    {
        CGlobalLock lock;
        CTrack& track = m_TrackList.GetCurrentTrack();
        if (track.IsFileWritingEnabled() != Option(optWriteTrack))
            track.EnableFileWriting(Option(optWriteTrack));
    }
    if (!Option(optFollowCursor))
        m_Painter.ClearFollowHold();
    const bool backlight = Option(optKeepBacklight) && m_bWindowActive;
    if (backlight && !m_Backlight) {
        m_Backlight = platform::system::RequestScreenOn(L"Keep backlight");
    } else if (!backlight && m_Backlight) {
        platform::system::ReleasePowerRequirement(m_Backlight);
        m_Backlight = 0;
    }
    m_Painter.GetFontCache().SetDoubleSize(Option(optLargeFonts));
}

// ---------------------------------------------------------------------------------------
// Painting

void CMapApp::OnPaint()
{
    platform::gdi::Surface* surface = m_pWindow ? m_pWindow->GetSurface() : nullptr;
    if (!surface)
        return;
    if (m_pWindow->IsObscured()) {
        // Out of sight nobody sees the map move: drawn when the window is back in sight
        // (it asks for the whole surface then) or activated; it must not ask again meanwhile.
        // A window that merely lost the focus stays in sight and goes on painting.
        m_bPaintPending = true;
        platform::gdi::Rect r;
        CSharedDCPtr::BeginPaint(*surface, &r);
        return;
    }
    // The window asks for everything when it comes back into sight: this paint makes up for
    // one put off.
    m_bPaintPending = false;
    ++m_PaintCount;
    try {
        SnapScaleToRasterZoom();
        bool monitorsMode, buffered, lowLight;
        {
            CGlobalLock lock;
            monitorsMode = Option(optMonitorsMode);
            buffered = Option(optBuffer);
            lowLight = Option(optLowLight);
            GetCurrentKeymap().SetFixedNavigationKeys(monitorsMode);
        }
        platform::gdi::Rect paintRect;
        CSharedDCPtr paintDC = CSharedDCPtr::BeginPaint(*surface, &paintRect);
        const platform::gdi::Rect client = surface->ClientRect();
        CSharedDCPtr target;
        if (buffered) {
            m_BackBuffer.Ensure(paintDC, client.Width(), client.Height());
            target = m_BackBuffer;
        } else {
            target = paintDC;
        }
        if (monitorsMode) {
            m_Painter.BeginPaintPass(surface, target, paintRect, 0, false);
            // No map, so no buttons to be found and no lines either.
            m_Painter.DiscardButtons();
            m_InfoLines.clear();
            UpdateMonitors();
            PaintMonitorBar(client, true);
            if (buffered)
                paintDC.BitBlt(client, target, platform::gdi::Point{client.left, client.top},
                               platform::gdi::Rop::SrcCopy);
            m_Painter.EndPaintPass();
            return;
        }
        // Only the bar needs painting when the invalid area lies inside it (the timer's
        // refresh of the monitors).
        const platform::gdi::Rect bar = m_Painter.GetMonitorBarRect();
        const bool barOnly = m_Painter.IsMonitorBarShown() && bar.Width() > 0 && paintRect.top >= bar.top &&
                             paintRect.left >= bar.left;
        PaintMap(target, paintRect, barOnly);
        if (buffered) {
            const platform::gdi::Point origin{paintRect.left, paintRect.top};
            if (lowLight) {
                m_LowLightBuffer.Ensure(paintDC, paintRect.Width(), paintRect.Height());
                const platform::gdi::Rect local{0, 0, paintRect.Width(), paintRect.Height()};
                m_LowLightBuffer.BitBlt(local, m_LowLightBuffer, platform::gdi::Point{0, 0},
                                        platform::gdi::Rop::Blackness);
                m_LowLightBuffer.AlphaBlend(local, target, origin, 128);
                paintDC.BitBlt(paintRect, m_LowLightBuffer, platform::gdi::Point{0, 0}, platform::gdi::Rop::SrcCopy);
            } else {
                paintDC.BitBlt(paintRect, target, origin, platform::gdi::Rop::SrcCopy);
            }
        }
        if (Option(optLowMemory) && Option(optShowGarminMaps)) {
            GeoRect view;
            m_Atlas.ReleaseObjectsOutside(m_Painter.GetViewRect(view));
        }
        m_Painter.EndPaintPass();
    } catch (const std::exception&) {
        // What was drawn stays; the holders give the contexts back on the way out.
        m_Painter.EndPaintPass();
    }
}

void CMapApp::PaintMonitorBar(const platform::gdi::Rect& area, bool monitorsMode)
{
    // The pass gave the painter's monitor side its context and the scheme's styles.
    IMonitorPainter& cells = m_Painter;
    m_MonitorBar.Paint(cells, area, monitorsMode, m_Painter.IsPortrait(), Option(optLargeMonitors));
}

void CMapApp::PaintMap(const CSharedDCPtr& target, const platform::gdi::Rect& paintRect, bool barOnly)
{
    const uint64_t start = platform::system::GetTickCount();
    uint64_t tick = start;
    auto profile = [&](int index) {
        if (Option(optDebugMode))
            m_Profile[index].SetValue(static_cast<double>(platform::system::GetTickCount() - tick));
    };
    GeoPoint lastFix;
    bool fixShown;
    bool positionValid;
    int angle = 0;
    {
        CGlobalLock lock;
        lastFix = m_LastFix;
        fixShown = m_bFixShown;
        positionValid = m_bPositionValid;
        const bool rotate = Option(optRotateMap) && m_GMapType.Get() == 0;
        if (rotate && m_Course.HasValue() && fixShown)
            angle = m_Course.GetValue();
    }
    // The angle goes in tenths of a degree; the centre moves down while the map turns,
    // unless a manual move holds the view.
    m_Painter.SetFullScreenGain(m_pWindow->GetFullScreenGain());
    m_Painter.BeginPaintPass(m_pWindow->GetSurface(), target, paintRect, angle * 10,
                             angle != 0 && m_Painter.GetFollowHold() == 0);
    m_Painter.SetShowUnknownTypes(Option(optShowUnknownTypes));
    m_Painter.SetShowAreaLabels(Option(optShowPolygonLabels));
    m_Painter.SetAreasAsOutline(Option(optShowAreaAsOutline));

    if (!barOnly) {
        // The buttons and lines of the last picture are painted over; this one has its own.
        m_Painter.DiscardButtons();
        m_InfoLines.clear();
        const bool garmin = Option(optShowGarminMaps);
        if (m_bMapDisabled) {
            m_Painter.PaintCenteredMessage(Tr(L"Memory low!"),
                                           m_bTrackDisabled ? Tr(L"Track disabled") : Tr(L"Map disabled."));
        } else {
            if (garmin) {
                const unsigned scale = GetDetailScale(static_cast<unsigned>(m_Painter.GetScaleD()));
                CStatusPainter status(m_pWindow->GetSurface(), m_Painter.GetFontCache());
                m_Atlas.PrepareView(scale, m_Painter, &status);
                if (Option(optShowDetailMaps))
                    m_Atlas.DrawMapOutlines(m_Painter);
            }
            int mapType;
            {
                CGlobalLock lock;
                mapType = m_GMapType.Get();
            }
            m_pGMPainter->SetLowMemory(Option(optLowMemory));
            m_pGMPainter->Paint(target, m_Painter.GetClientRect(), m_Painter.GetCenter(), m_Painter.GetScale(), mapType,
                                Option(optLargeFonts), &m_Painter);
            if (garmin) {
                const bool direct = Option(optDirectPaint);
                profile(0);
                m_Atlas.Draw(128, direct);
                profile(1);
                m_Atlas.Draw(64, direct);
                profile(2);
                tick = platform::system::GetTickCount();
            }
        }
        PaintTracksAndRoute();
        profile(3);
        m_Competition.Paint(m_Painter);
        if (Option(optShowWaypoints)) {
            CGlobalLock lock;
            m_Waypoints.Paint(m_Painter, m_bPositionValid ? &lastFix : nullptr);
        }
        m_TrafficNodes.Paint(m_Painter, Option(optTrafficFlags));
        profile(4);
        if (!m_bMapDisabled && Option(optShowPOIs) && garmin)
            m_Atlas.Draw(16, Option(optDirectPaint));
        profile(5);
        if (Option(optShowCurrentTrack))
            PaintCurrentTrack();
        profile(6);
        tick = platform::system::GetTickCount();

        m_Painter.PaintScaleBar();
        {
            bool searching;
            {
                CGlobalLock lock;
                searching = !m_SearchUrl.empty();
            }
            if (searching)
                PaintInfoLine(Tr(L"Searching ..."));
        }
        if (!m_bMapDisabled && positionValid && garmin)
            PaintRoadAndAreaNames(lastFix);
        if (Option(optDebugMode)) {
            std::string url;
            {
                CGlobalLock lock;
                url = m_CurrentRequestUrl;
            }
            PaintInfoLine(platform::FromUtf8(url));
        }
        PaintCursorAndLines(lastFix, fixShown);
        m_Painter.PaintGpsStatusIcon(m_LastGPSStatus);
        m_Painter.PaintCompass();
        // Over the map and all it shows, under nothing but the monitor bar.
        PaintScreenButtons();
    }
    UpdateMonitors();
    if (m_Painter.IsMonitorBarShown())
        PaintMonitorBar(m_Painter.GetMonitorBarRect(), false);
    tick = start;
    profile(7);
}

void CMapApp::PaintScreenButtons()
{
    g_MainMenu.GetRootCommandList().PaintButtons(m_Painter, [](int id) { return !g_MainMenu.IsItemEnabled(id); });
}

void CMapApp::PaintRoadAndAreaNames(const GeoPoint& lastFix)
{
    // A road farther than this from the position is not the one the user is on.
    constexpr double kRoadDistance = 100.0;
    const bool road = Option(optShowRoadName), area = Option(optShowAreaName);
    if (!road && !area)
        return;
    // Everything the answers depend on; anything else (the view's centre and rotation while a
    // finger drags the map, the raster tiles, tracks, the options of what else is drawn)
    // leaves them as they are.
    CPlaceNamesKey key;
    key.fix = lastFix;
    key.scale = GetDetailScale(static_cast<unsigned>(m_Painter.GetScaleD()));
    key.direct = Option(optDirectPaint);
    for (const CAtlasEntry& entry : m_Atlas.GetEntries())
        key.maps.push_back({entry.file.GetMapId(), entry.enabled, entry.file.IsParsed()});
    if (!(key == m_PlaceNamesKey)) {
        m_PlaceNamesKey = std::move(key);
        m_bRoadNameKnown = m_bAreaNameKnown = false;
    }
    if (road) {
        if (!m_bRoadNameKnown) {
            m_RoadName = FindNearPosition(lastFix, kRoadDistance, 64);
            m_bRoadNameKnown = true;
            ++m_PlaceNameSearches;
        }
        if (m_RoadName.found)
            PaintInfoLine(GetObjectLabel(m_RoadName.label));
    }
    if (area) {
        if (!m_bAreaNameKnown) {
            // Areas are found by containment; no distance bounds them.
            m_AreaName = FindNearPosition(lastFix, 0.0, 128);
            m_bAreaNameKnown = true;
            ++m_PlaceNameSearches;
        }
        if (m_AreaName.found)
            PaintInfoLine(GetObjectLabel(m_AreaName.label));
    }
}

void CMapApp::PaintInfoLine(const std::wstring& text)
{
    const platform::gdi::Rect where = m_Painter.PaintInfoLine(text);
    if (!where.IsEmpty())
        m_InfoLines.push_back(CInfoLine{text, where});
}

void CMapApp::SetNavigation(enumNavigateMode mode, const GeoPoint& point)
{
    CGlobalLock lock;
    m_NavigatePoint.Set(point);
    m_Navigate.Set(mode);
}

void CMapApp::UpdateMonitors()
{
    CGlobalLock lock;
    const int mode = m_Navigate.Get();
    if (mode != navNone && m_bFixShown) {
        const GeoPoint target = m_NavigatePoint.Get();
        m_Distance.SetValue(GetGreatCircleDistance(target, m_LastFix));
        const int azimuth = GetFlatAzimuth(m_LastFix, target);
        m_Azimuth.SetValue(azimuth);
        if (m_Course.HasValue()) {
            int relative = (m_Course.GetValue() - azimuth + 720) % 360;
            if (relative > 180)
                relative -= 360;
            m_RelativeCourse.SetValue(relative);
        }
        UpdateRouteNavigation(mode);
    } else {
        m_Distance.Reset();
        m_Azimuth.Reset();
        if (mode == navRoute)
            m_TrackList.GetRouteEditor().SelectWholeRoute();
        else
            m_TrackList.GetRouteEditor().SelectNothing();
        m_RouteDistance.Reset();
    }

    platform::system::MemoryStatus memory;
    if (platform::system::GetMemoryStatus(memory, m_SystemReadings.memInfo)) {
        m_Memory.SetValue(static_cast<unsigned>(std::min<uint64_t>(memory.availablePhysical, 0xFFFFFFFFu)));
        m_bMapDisabled = memory.availablePhysical < 0x100000;
        m_bTrackDisabled = memory.availablePhysical < 0x80000;
    }

    const platform::system::PowerStatus power = platform::system::GetPowerStatus(m_SystemReadings.powerSupplies);
    if (!power.hasBattery || power.lifePercent < 0)
        m_Battery.Reset();
    else
        m_Battery.SetValue(power.lifePercent);

    if (!m_bHaveIdleTime) {
        m_CPU.Reset();
    } else {
        const uint64_t now = Tick();
        uint64_t idle = 0;
        if (now - m_IdleTick > 900 && platform::system::GetIdleTime(idle, m_SystemReadings.upTime)) {
            const double elapsed = static_cast<double>(now - m_IdleTick);
            const double idleMs = static_cast<double>(idle >= m_IdleValue ? idle - m_IdleValue : 0);
            const double load = std::max(0.0, (elapsed - idleMs) * 100.0 / elapsed);
            m_CPU.SetValue(static_cast<int>(load + 0.5));
            m_IdleTick = now;
            m_IdleValue = idle;
        }
    }
    m_Internet.SetText(m_InternetStatus);
    auto number = [](int value) {
        wchar_t text[16];
        std::swprintf(text, 16, L"%d", value);
        return std::wstring(text);
    };
    m_DownloadQueue.SetText(number(m_pGMPainter->GetQueueSize()));
    if (m_GMapType.Get() != 0) {
        // The level and the centre pixel of the raster painter's last paint.
        const int zoom = m_pGMPainter->GetPaintedZoomOne();
        int x = 0, y = 0;
        m_pGMPainter->GetCenterPixel(x, y);
        m_Zoom00.SetText(number(zoom - 1));
        m_Zoom01.SetText(number(zoom));
        m_Zoom17.SetText(number(18 - zoom));
        m_TileX.SetText(number(x / 256));
        m_TileY.SetText(number(y / 256));
    } else {
        m_Zoom00.SetText(L"-");
        m_Zoom01.SetText(L"-");
        m_Zoom17.SetText(L"-");
    }
}

void CMapApp::PaintCursorAndLines(const GeoPoint& lastFix, bool fixShown)
{
    if (fixShown) {
        if (Option(optShowSunAz))
            PaintSunAzimuth(m_Painter, lastFix, m_Sun.GetAzimuth());
        if (m_Navigate.Get() != navNone) {
            const GeoPoint target = m_NavigatePoint.Get();
            if (!(Option(optShowFastestWay) && m_TrafficNodes.FindRoute(lastFix, target, m_Painter))) {
                m_Painter.StartPolyline(kTypeNavigationLine, nullptr);
                m_Painter.AddPoint(lastFix);
                m_Painter.AddPoint(target);
                m_Painter.FinishObject();
            }
        }
        m_Painter.PaintPoint(kTypeGpsCursor, lastFix, nullptr);
    }
    if (Option(optShowCenter)) {
        const GeoPoint cursor = m_Painter.GetCursorGeo();
        if (!(fixShown && cursor == m_Painter.GetCenter() && m_Painter.GetCenter() == lastFix))
            m_Painter.PaintPoint(kTypeScreenCenter, cursor, nullptr);
    }
}
