#include "dialogs/WaypointsDlg.h"

#include "dialogs/DialogText.h"
#include "dialogs/WaypointPropertiesDlg.h"
#include "display/GDIPainter.h"
#include "foundation/GlobalLock.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "tracks/Waypoints.h"

using dialogs::Tr;

namespace {

// The array's bytes over those of one entry, here 5. The radius commands must match the radii in
// number and order, since command minus kCmdRadius10 is the index.
constexpr int kRadiusCount = static_cast<int>(sizeof CWaypointsDlg::kRadii / sizeof CWaypointsDlg::kRadii[0]);

} // namespace

void CWaypointsDlg::InitDialog(HWND dialog)
{
    platform::SetWindowText(dialog, Tr(L"Waypoints"));
    m_List.Create(dialog, true);
    m_List.AddColumn(L"Name", 400);
    FillList();
    CreateMenuBar(dialog, kMenuBarWithMenu);
    SetupMenu();
    SubclassList(m_List.GetWindow());
}

void CWaypointsDlg::Layout(HWND dialog)
{
    m_nY = 0;
    ResetScroll(dialog);
    dialogs::PlaceListInClient(m_List, m_ClientRect);
}

// Without a setting the last radius applies, 40,000 km, so that no waypoint is too far away to be
// listed.
int CWaypointsDlg::GetRadius() const
{
    CGlobalLock lock;
    return m_Context.radius ? m_Context.radius->Get() : kRadii[kRadiusCount - 1];
}

void CWaypointsDlg::FillList()
{
    platform::ListViewDeleteAllItems(m_List.GetWindow());
    const int radius = GetRadius();
    if (!m_Context.waypoints || !m_Context.painter)
        return;
    const GeoPoint cursor = m_Context.painter->GetCursorGeo();
    // Only the names and ids are taken under the lock; filling the list with a hundred
    // thousand of them takes far longer, and the GPS thread must not wait for it.
    CListViewRows rows;
    {
        CGlobalLock lock;
        m_Context.waypoints->EnumPointsNear(rows, cursor, radius);
    }
    m_List.AddRows(rows);
}

void CWaypointsDlg::SetupMenu()
{
    SetSoftKey(kSoftKeyLeft, L"Done");
    MapControl(kSoftKeyLeft, kCmdDone);
    SetSoftKey(kSoftKeyRight, L"Menu");
    m_Menu.AppendItem(Tr(L"Properties"), kCmdProperties);
    m_Menu.AppendItem(Tr(L"To map"), kCmdToMap);
    m_Menu.AppendItem(Tr(L"Delete"), kCmdDelete);
    m_Menu.AppendItem(Tr(L"Navigate"), kCmdNavigate);
    CMenu* radius = m_Menu.AddSubMenu(Tr(L"Radius"));
    radius->AppendItem(Tr(L"10 km"), kCmdRadius10);
    radius->AppendItem(Tr(L"50 km"), kCmdRadius50);
    radius->AppendItem(Tr(L"100 km"), kCmdRadius100);
    radius->AppendItem(Tr(L"500 km"), kCmdRadius500);
    radius->AppendItem(Tr(L"Infinite"), kCmdRadiusInfinite);
    m_Menu.AppendItem(Tr(L"Export waypoint"), kCmdExport);
    CheckRadiusItems();
}

void CWaypointsDlg::CheckRadiusItems()
{
    const int radius = GetRadius();
    // Goes over the unchosen items too, which clears the old check mark: at 50000, item 1005 is
    // checked and the other four are unchecked.
    for (int i = 0; i < kRadiusCount; ++i)
        m_Menu.CheckItem(kCmdRadius10 + i, radius == kRadii[i]);
}

int CWaypointsDlg::TranslateKey(int virtualKey)
{
    switch (virtualKey) {
    case '1': return kCmdProperties;
    case '2': return kCmdToMap;
    case '3': return kCmdDelete;
    case '4': return kCmdNavigate;
    case '5': return kCmdRadiusInfinite;
    case '6': return kCmdExport;
    default: return CMADialog::TranslateKey(virtualKey);
    }
}

void CWaypointsDlg::OnCommand(HWND dialog, int command)
{
    if (command == kCmdDone) {
        platform::EndDialog(dialog, 0);
        return;
    }
    if (command == kCmdPageDown || command == kCmdPageUp) {
        SendPageKey(m_List.GetWindow(), command);
        return;
    }
    if (command >= kCmdRadius10 && command <= kCmdRadiusInfinite) {
        if (m_Context.radius) {
            CGlobalLock lock;
            // Command 1006 gives index 2, which stores 100000 metres.
            m_Context.radius->Set(kRadii[command - kCmdRadius10]);
        }
        // Both calls read the setting again, so they must follow the Set above.
        FillList();
        CheckRadiusItems();
        return;
    }
    // The radius commands 1004 to 1008 lie inside this range but have already returned above.
    if (command < kCmdProperties || command > kCmdExport || !m_Context.waypoints)
        return;
    // The actions on a waypoint need a selected row.
    const int id = m_List.GetSelectedParam();
    // A negative parameter means that no row is selected.
    if (id < 0)
        return;
    CWaypoints& waypoints = *m_Context.waypoints;
    switch (command) {
    case kCmdProperties: {
        // An instance of its own, apart from the one the application's launcher keeps.
        static CWaypointPropertiesDlg properties;
        properties.SetWaypoints(&waypoints);
        properties.SetWaypointId(id);
        properties.DoModal(dialog);
        // Confirmed or not, the row shows the name the waypoint has now.
        std::wstring name;
        {
            CGlobalLock lock;
            name = waypoints.GetPointName(id);
        }
        m_List.UpdateSelectedItem(name.c_str());
        break;
    }
    case kCmdToMap: {
        GeoPoint position;
        {
            // The position is copied out under the lock, which is released before the painter is
            // called.
            CGlobalLock lock;
            position = waypoints.GetPointPosition(id);
        }
        if (m_Context.painter)
            m_Context.painter->SetCenter(position, true);
        platform::EndDialog(dialog, 0);
        break;
    }
    // The waypoint and its row go together, and only after a Yes; any other answer leaves both.
    case kCmdDelete:
        if (platform::MessageBox(dialog, Tr(L"Are you sure"), Tr(L"Delete waypoint"),
                                 platform::MB_ICONWARNING | platform::MB_YESNO) == platform::IDYES) {
            waypoints.DeletePoint(id);
            m_List.DeleteSelected();
        }
        break;
    case kCmdNavigate: {
        GeoPoint position;
        std::wstring name;
        {
            // One lock for both reads, so the position and the name belong to the same state of
            // the waypoint.
            CGlobalLock lock;
            position = waypoints.GetPointPosition(id);
            name = waypoints.GetPointName(id);
        }
        if (m_Context.navigate)
            m_Context.navigate(position, name);
        platform::EndDialog(dialog, 0);
        break;
    }
    case kCmdExport:
        if (m_Context.exportWaypoint)
            m_Context.exportWaypoint(id, dialog);
        break;
    default:
        break;
    }
}
