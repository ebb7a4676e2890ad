// CKeymapDlg: every command of the main menu with the key bound to it. "Set key" waits for the
// next key press in the list and binds that key to the selected command; the main key map is
// saved at once, so the key works in the main window from then on.
#pragma once

#include "ui/ListView.h"
#include "ui/MADialog.h"

class CKeymap;

class CKeymapDlg : public CMADialog {
public:
    static constexpr int kCmdDone = 1000;
    static constexpr int kCmdSetKey = 1001;

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;
    // No key becomes a command: arrows, Enter and digits reach the list or the key capture.
    int TranslateKey(int virtualKey) override;
    bool ControlProc(HWND control, int virtualKey, const std::wstring& text) override;

    bool IsWaitingForKey() const { return m_bWaitingForKey; }
    CListView& GetList() { return m_List; }

private:
    bool m_bWaitingForKey = false;
    CListView m_List;
};
