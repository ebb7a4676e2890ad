/*
 * Shows the current key map as a list and rebinds one command at a time. Set key only raises a
 * flag; the next key that ControlProc gets, or the Ok command passed on as VK_RETURN, is
 * normalised, assigned to the selected row's command and shown by refreshing the rows. While the
 * flag is down, keys go on to the base dialog.
 */
#include "dialogs/KeymapDlg.h"

#include "dialogs/DialogText.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/KeyCodes.h"
#include "ui/Keymap.h"
#include "ui/Menu.h"

using dialogs::Tr;

void CKeymapDlg::InitDialog(HWND dialog)
{
    platform::SetWindowText(dialog, Tr(L"Key map"));
    m_List.Create(dialog, false);
    m_List.AddColumn(L"Key", 60);
    m_List.AddColumn(L"Action", 300);
    platform::ListViewDeleteAllItems(m_List.GetWindow());
    GetCurrentKeymap().ListBindings(m_List);
    // The same dialog object is opened again and again, so a wait left over from the last opening
    // must not swallow the first key.
    m_bWaitingForKey = false;
    SubclassList(m_List.GetWindow());
    CreateMenuBar(dialog, kMenuBarPlain);
    SetSoftKey(kSoftKeyLeft, L"Done");
    MapControl(kSoftKeyLeft, kCmdDone);
    SetSoftKey(kSoftKeyRight, L"Set key");
    MapControl(kSoftKeyRight, kCmdSetKey);
}

void CKeymapDlg::Layout(HWND dialog)
{
    m_nY = 0;
    ResetScroll(dialog);
    dialogs::PlaceListInClient(m_List, m_ClientRect);
}

int CKeymapDlg::TranslateKey(int) { return 0; }

bool CKeymapDlg::ControlProc(HWND control, int virtualKey, const std::wstring& text)
{
    // A call with key 0 goes to the base class and leaves the wait in force; a real key ends it,
    // so each Set key binds one key at most.
    if (virtualKey != 0 && m_bWaitingForKey) {
        m_bWaitingForKey = false;
        const int key = NormalizeKeyCode(virtualKey);
        // Without a selected row the command is negative: the key is only taken from every
        // command that held it.
        CKeymap& keymap = GetCurrentKeymap();
        keymap.Assign(m_List.GetSelectedParam(), key);
        m_List.RefreshItems(keymap);
        return true;
    }
    return CMADialog::ControlProc(control, virtualKey, text);
}

void CKeymapDlg::OnCommand(HWND dialog, int command)
{
    switch (command) {
    case kCmdOk:
        // The shell's Ok is the action key: while waiting it is the key to bind.
        ControlProc(m_List.GetWindow(), platform::VK_RETURN, std::wstring());
        break;
    case kCmdDone:
        platform::EndDialog(dialog, 0);
        break;
    case kCmdSetKey:
        m_bWaitingForKey = true;
        break;
    case kCmdPageDown:
    case kCmdPageUp:
        SendPageKey(m_List.GetWindow(), command);
        break;
    default:
        break;
    }
}
