// CInfoDlg: a text shown as a list of lines under a title (the track information). One object
// serves every caller: each opening shows the title and body set last.
#pragma once

#include "ui/ListView.h"
#include "ui/MADialog.h"

#include <string>

class CInfoDlg : public CMADialog {
public:
    void SetTitle(const std::wstring& title) { m_Title = title; }
    // Lines separated by "\n"; empty lines are dropped.
    void SetBody(const std::wstring& body) { m_Body = body; }

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;

    CListView& GetList() { return m_List; }

private:
    CListView m_List;
    std::wstring m_Title;
    std::wstring m_Body;
};
