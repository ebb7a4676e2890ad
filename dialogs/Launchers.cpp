// The launchers of the application's dialogs. Each keeps its dialog as a function-local
// static, built on the first call and reused at every later one (its destructor runs at
// process exit), sets the dialog's inputs and runs it modally over the main window. None is
// called with the global lock held.
#include "app/MapApp.h"

#include "dialogs/DialogText.h"
#include "dialogs/InfoDlg.h"
#include "dialogs/KeymapDlg.h"
#include "dialogs/MapsDlg.h"
#include "dialogs/NmeaCommandsDlg.h"
#include "dialogs/SearchOSMDlg.h"
#include "dialogs/SettingsDlg.h"
#include "dialogs/TeamSettingsDlg.h"
#include "dialogs/TrackInfoText.h"
#include "dialogs/TracksDlg.h"
#include "dialogs/UnknownPointTypesDlg.h"
#include "dialogs/WaypointPropertiesDlg.h"
#include "dialogs/WaypointsDlg.h"
#include "foundation/GlobalLock.h"

void CMapApp::ShowTrackInfo(platform::HWND owner, const CTrack& track)
{
    static CInfoDlg dialog;
    std::wstring body;
    {
        CGlobalLock lock;
        body = BuildTrackInfoText(track);
    }
    dialog.SetTitle(dialogs::Tr(L"Track info"));
    dialog.SetBody(body);
    dialog.DoModal(owner);
}

void CMapApp::ShowKeymapDialog()
{
    static CKeymapDlg dialog;
    dialog.DoModal(GetDialogOwner());
}

void CMapApp::ShowNmeaCommandsDialog()
{
    static CNmeaCommandsDlg dialog;
    dialog.SetParser(&m_GPSData);
    dialog.DoModal(GetDialogOwner());
}

void CMapApp::ShowUnknownPointTypesDialog()
{
    static CUnknownPointTypesDlg dialog;
    dialog.SetSources(&m_Painter, &m_ElementTypes);
    dialog.DoModal(GetDialogOwner());
}

void CMapApp::ShowMapsDialog()
{
    static CMapsDlg dialog;
    dialog.SetAtlas(&m_Atlas, &m_Painter);
    dialog.DoModal(GetDialogOwner());
}

bool CMapApp::EditWaypoint(int id)
{
    static CWaypointPropertiesDlg dialog;
    dialog.SetWaypoints(&m_Waypoints);
    dialog.SetWaypointId(id);
    return dialog.DoModal(GetDialogOwner()) != 0;
}

void CMapApp::ShowSettingsDialog()
{
    static CSettingsDlg dialog;
    CSettingsDlg::Context context;
    context.port = &m_Port;
    context.portSpeed = &m_PortSpeed;
    context.proxy = &m_Proxy;
    context.geoidMode = &m_GeoidMode;
    context.oldTileDays = &m_OldTileDays;
    context.longitude = &m_Longitude;
    context.latitude = &m_Latitude;
    // Start stops and joins a running port thread first.
    context.restartGPS = [this] { m_GPSPort.Start(); };
    context.setOldTileDays = [this](int days) { m_pGMPainter->GetFileHolder().SetOldTileDays(days); };
    dialog.SetContext(std::move(context));
    dialog.DoModal(GetDialogOwner());
}

void CMapApp::ShowTracksDialog()
{
    static CTracksDlg dialog;
    CTracksDlg::Context context;
    context.tracks = &m_TrackList;
    context.painter = &m_Painter;
    context.showTrackInfo = [this](platform::HWND owner, const CTrack& track) { ShowTrackInfo(owner, track); };
    context.followTrack = [this](int index) { FollowTrack(index); };
    dialog.SetContext(std::move(context));
    dialog.DoModal(GetDialogOwner());
}

void CMapApp::ShowWaypointsDialog()
{
    static CWaypointsDlg dialog;
    CWaypointsDlg::Context context;
    context.waypoints = &m_Waypoints;
    context.painter = &m_Painter;
    context.radius = &m_WaypointsRadius;
    context.navigate = [this](const GeoPoint& point, const std::wstring& name) { NavigateToPoint(point, name); };
    context.exportWaypoint = [this](int id, platform::HWND owner) { ExportWaypoint(id, owner); };
    dialog.SetContext(std::move(context));
    dialog.DoModal(GetDialogOwner());
}

void CMapApp::ShowSearchOSMDialog()
{
    static CSearchOSMDlg dialog;
    dialog.SetRequestSink([this](const std::string& url) { SetSearchUrl(url); });
    dialog.DoModal(GetDialogOwner());
    // The map shows that a search is on its way.
    m_Painter.Redraw();
}

void CMapApp::ShowSearchResultsDialog()
{
    static CSearchResultsDlg dialog;
    // The worker's news of results may come while the list is open: the dialog that runs
    // is not opened a second time over itself.
    static bool open = false;
    if (open)
        return;
    open = true;
    dialog.SetResults(&m_SearchResults, &m_Painter);
    dialog.DoModal(GetDialogOwner());
    open = false;
    m_Painter.Redraw();
}

void CMapApp::ShowTeamSettingsDialog()
{
    static CTeamSettingsDlg dialog;
    dialog.SetTeam(&m_TeamGPS);
    dialog.DoModal(GetDialogOwner());
}
