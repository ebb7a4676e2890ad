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
#include "dialogs/SettingsDlg.h"
#include "dialogs/TrackInfoText.h"
#include "dialogs/UnknownPointTypesDlg.h"
#include "dialogs/WaypointPropertiesDlg.h"
#include "foundation/GlobalLock.h"

platform::HWND CMapApp::GetDialogOwner() const
{
    return m_pWindow ? m_pWindow->GetHwnd() : nullptr;
}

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
