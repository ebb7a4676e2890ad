#include "dialogs/TracksDlg.h"

#include "dialogs/DialogText.h"
#include "display/GDIPainter.h"
#include "foundation/GlobalLock.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "tracks/TrackList.h"

using dialogs::Tr;

void CTracksDlg::InitDialog(HWND dialog)
{
    platform::SetWindowText(dialog, Tr(L"Tracks"));
    m_List.Create(dialog, true);
    m_List.AddColumn(L"File name", 500);
    platform::ListViewDeleteAllItems(m_List.GetWindow());
    if (m_Context.tracks) {
        CGlobalLock lock;
        m_Context.tracks->EnumTrackNames([this](const std::wstring& name, int index) {
            static_cast<IListAcceptor&>(m_List).AddItem(RowText(name).c_str(), index);
        });
    }
    CreateMenuBar(dialog, kMenuBarWithMenu);
    SetSoftKey(kSoftKeyLeft, L"Done");
    MapControl(kSoftKeyLeft, kCmdDone);
    SetSoftKey(kSoftKeyRight, L"Menu");
    m_Menu.AppendItem(Tr(L"Unload"), kCmdUnload);
    m_Menu.AppendItem(Tr(L"Information"), kCmdInformation);
    m_Menu.AppendItem(Tr(L"Follow"), kCmdFollow);
    SubclassList(m_List.GetWindow());
}

std::wstring CTracksDlg::RowText(const std::wstring& name)
{
    // A track read from a GPX file is named "<its own name> - <path>"; its own name comes from
    // the file and may hold '/' itself ("Ride 14/05/2023"), so the path is found after the
    // last " - " that a '/' follows, and only it is split into file and folder.
    const size_t dash = name.rfind(L" - /");
    if (dash == std::wstring::npos)
        return dialogs::RowTextOfPath(name);
    return name.substr(0, dash + 3) + dialogs::RowTextOfPath(name.substr(dash + 3));
}

void CTracksDlg::Layout(HWND dialog)
{
    m_nY = 0;
    ResetScroll(dialog);
    dialogs::PlaceListInClient(m_List, m_ClientRect);
}

void CTracksDlg::Unload()
{
    const int index = m_List.GetSelectedParam();
    // A negative index means that there is no track to act on.
    if (index < 0)
        return;
    if (m_Context.tracks) {
        CGlobalLock lock;
        m_Context.tracks->RemoveTrack(index);
    }
    // The redraw follows the removal, so the map is drawn without the track, and runs after the
    // lock taken above has been released.
    if (m_Context.painter)
        m_Context.painter->Redraw();
    m_List.DeleteSelected();
    // The tracks after the removed one moved up by one place in the track list.
    const HWND list = m_List.GetWindow();
    for (int row = 0; row < platform::ListViewGetItemCount(list); ++row) {
        const long param = platform::ListViewGetItemParam(list, row);
        // After unloading track 2 of five, the rows with 3 and 4 become 2 and 3, while 0 and 1
        // stay. Without this, the next action would reach the wrong track.
        if (param > index)
            platform::ListViewSetItemParam(list, row, param - 1);
    }
}

void CTracksDlg::OnCommand(HWND dialog, int command)
{
    switch (command) {
    case kCmdDone:
        platform::EndDialog(dialog, 0);
        break;
    case kCmdUnload:
        Unload();
        break;
    case kCmdInformation: {
        const int index = m_List.GetSelectedParam();
        if (index < 0 || !m_Context.tracks || !m_Context.showTrackInfo)
            break;
        CTrack* track;
        {
            CGlobalLock lock;
            // The count is checked under the same lock as the lookup, because the list may have
            // become shorter since the rows were filled.
            if (index >= m_Context.tracks->GetTrackCount())
                break;
            track = &m_Context.tracks->GetTrack(index);
        }
        m_Context.showTrackInfo(dialog, *track);
        break;
    }
    case kCmdFollow: {
        const int index = m_List.GetSelectedParam();
        // The dialog stays open; following may ask about an unsaved route first.
        if (index >= 0 && m_Context.followTrack)
            m_Context.followTrack(index);
        break;
    }
    case kCmdPageDown:
    case kCmdPageUp:
        SendPageKey(m_List.GetWindow(), command);
        break;
    default:
        break;
    }
}
