/*
 * Copies channel and user name from the team state into two edit fields, and back only on Ok. The
 * dialog result tells the caller which way it was closed: 1 for Ok, 0 for Cancel.
 */
#include "dialogs/TeamSettingsDlg.h"

#include "dialogs/DialogText.h"
#include "online/TeamGPS.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/Window.h"

using dialogs::Tr;

namespace {

// Cuts by wchar_t units; shorter text passes unchanged.
std::wstring Limited(const std::wstring& text, size_t limit)
{
    return text.size() > limit ? text.substr(0, limit) : text;
}

} // namespace

void CTeamSettingsDlg::InitDialog(HWND dialog)
{
    m_Channel.Create(dialog);
    m_Name.Create(dialog);
    m_ChannelLabel.Create(dialog, Tr(L"Secret channel:"));
    m_NameLabel.Create(dialog, Tr(L"Your name:"));
    // The four controls must exist before they are placed.
    Layout(dialog);
    // Without a team state no text is filled in, and Ok stores nothing but still returns 1.
    if (m_pTeam) {
        m_Channel.SetText(m_pTeam->GetChannel());
        m_Name.SetText(m_pTeam->GetUserName());
    }
    platform::SetFocus(m_Channel.GetWindow());
    CreateMenuBar(dialog, kMenuBarPlain);
    SetSoftKey(kSoftKeyLeft, L"Ok");
    MapControl(kSoftKeyLeft, kCmdOk);
    SetSoftKey(kSoftKeyRight, L"Cancel");
    MapControl(kSoftKeyRight, kCmdCancel);
}

void CTeamSettingsDlg::Layout(HWND dialog)
{
    m_nY = 0;
    ResetScroll(dialog);
    PlaceControl(m_ChannelLabel);
    PlaceControl(m_Channel);
    PlaceControl(m_NameLabel);
    PlaceControl(m_Name);
}

void CTeamSettingsDlg::OnCommand(HWND dialog, int command)
{
    if (command == kCmdOk) {
        if (m_pTeam) {
            // Both texts are cut to 999 units before they reach the team state.
            m_pTeam->SetChannel(Limited(m_Channel.GetText(), kMaxText));
            m_pTeam->SetUserName(Limited(m_Name.GetText(), kMaxText));
        }
        platform::EndDialog(dialog, 1);
    } else if (command == kCmdCancel) {
        platform::EndDialog(dialog, 0);
    }
}
