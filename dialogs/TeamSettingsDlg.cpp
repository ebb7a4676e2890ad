#include "dialogs/TeamSettingsDlg.h"

#include "dialogs/DialogText.h"
#include "online/TeamGPS.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/Window.h"

using dialogs::Tr;

namespace {

std::wstring Limited(const std::wstring& text, size_t limit)
{
    return text.size() > limit ? text.substr(0, limit) : text;
}

} // namespace

void CTeamSettingsDlg::InitDialog(HWND dialog)
{
    m_Channel.Create(dialog);
    m_Name.Create(dialog);
    // The controls are placed once here; the base Layout leaves them where they are.
    m_nY = 0;
    CText channelLabel(dialog, Tr(L"Secret channel:"));
    PlaceControl(channelLabel);
    PlaceControl(m_Channel);
    CText nameLabel(dialog, Tr(L"Your name:"));
    PlaceControl(nameLabel);
    PlaceControl(m_Name);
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

void CTeamSettingsDlg::OnCommand(HWND dialog, int command)
{
    if (command == kCmdOk) {
        if (m_pTeam) {
            m_pTeam->SetChannel(Limited(m_Channel.GetText(), kMaxText));
            m_pTeam->SetUserName(Limited(m_Name.GetText(), kMaxText));
        }
        platform::EndDialog(dialog, 1);
    } else if (command == kCmdCancel) {
        platform::EndDialog(dialog, 0);
    }
}
