// CUnknownPointTypesDlg: the map point types that the painter met without a style of the
// colour scheme, each with its element name, so a scheme can be completed.
#pragma once

#include "ui/ListView.h"
#include "ui/MADialog.h"

class CGDIPainter;
class CElementTypes;

class CUnknownPointTypesDlg : public CMADialog {
public:
    static constexpr int kCmdDone = 1;

    // Where the types and their names come from (borrowed).
    void SetSources(const CGDIPainter* painter, const CElementTypes* types)
    {
        m_pPainter = painter;
        m_pTypes = types;
    }

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;

    CListView& GetList() { return m_List; }

private:
    CListView m_List;
    const CGDIPainter* m_pPainter = nullptr;
    const CElementTypes* m_pTypes = nullptr;
};
