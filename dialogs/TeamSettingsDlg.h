// CTeamSettingsDlg: the channel and the user name that Zidi DER sends with every shared
// position. They live for the run in the team state only; nothing is written to the settings.
#pragma once

#include "ui/Control.h"
#include "ui/MADialog.h"

class CTeamGPS;

class CTeamSettingsDlg : public CMADialog {
public:
    static constexpr int kCmdCancel = 1000;
    static constexpr size_t kMaxText = 999;

    // The team state edited (borrowed).
    void SetTeam(CTeamGPS* team) { m_pTeam = team; }

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;

    CEditText& GetChannelEdit() { return m_Channel; }
    CEditText& GetNameEdit() { return m_Name; }

private:
    CText m_ChannelLabel;
    CText m_NameLabel;
    CEditText m_Channel;
    CEditText m_Name;
    CTeamGPS* m_pTeam = nullptr;
};
