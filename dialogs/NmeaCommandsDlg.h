// CNmeaCommandsDlg: the last NMEA sentence of every kind that the receiver sent, with saving
// them to a text file.
#pragma once

#include "ui/ListView.h"
#include "ui/MADialog.h"

class CNMEAParser;

class CNmeaCommandsDlg : public CMADialog {
public:
    static constexpr int kCmdDone = 1;
    static constexpr int kCmdSave = 1000;

    // The parser whose sentences are shown (borrowed).
    void SetParser(CNMEAParser* parser) { m_pParser = parser; }

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;

    CListView& GetList() { return m_List; }

private:
    CListView m_List;
    CNMEAParser* m_pParser = nullptr;
};
