// CMapsDlg: the vector maps of the atlas, one row per IMG file ("+ " drawn, "- " switched
// off), with unloading, switching on and off, centring the view on a map, whether it has been
// read, and (in debug mode) extracting its subfiles. The actions sit in the "Menu" soft key and
// on the keys 1 to 5.
#pragma once

#include "ui/ListView.h"
#include "ui/MADialog.h"

class CAtlas;
class CGDIPainter;

class CMapsDlg : public CMADialog {
public:
    static constexpr int kCmdDone = 1;
    static constexpr int kCmdUnload = 1000;
    static constexpr int kCmdToggle = 1001;
    static constexpr int kCmdCenter = 1002;
    static constexpr int kCmdInformation = 1003;
    static constexpr int kCmdUnloadAll = 1004;
    static constexpr int kCmdDump = 1005;

    // The atlas shown and the painter that redraws and centres the map (borrowed).
    void SetAtlas(CAtlas* atlas, CGDIPainter* painter)
    {
        m_pAtlas = atlas;
        m_pPainter = painter;
    }

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;
    // '1' to '5' run the actions in menu order; the others as every dialog.
    int TranslateKey(int virtualKey) override;

    // Empties the list and lists the atlas into it again.
    void Refill();

    CListView& GetList() { return m_List; }

private:
    void Redraw();

    CListView m_List;
    CAtlas* m_pAtlas = nullptr;
    CGDIPainter* m_pPainter = nullptr;
};
