// The base of every dialog of the program. A dialog creates its controls in code when it
// opens, stacking them from the top of the client area (the dialog scrolls when they don't
// fit); it has a bar of two soft keys, maps control and soft-key ids to commands, and turns the
// key presses of its list into commands. One dialog procedure serves all dialogs and finds the
// object of a window through g_DialogWindows.
//
// A dialog object is a function-local static of its launcher: built on first use, reused on
// every later opening (its members keep their state), destroyed at process exit.
#pragma once

#include "platform/controls/Dialog.h"
#include "platform/controls/Window.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/menu/Menu.h"
#include "ui/Control.h"
#include "ui/Menu.h"

#include <cstdint>
#include <map>
#include <string>

class CMADialog {
public:
    // Commands and ids shared by every dialog.
    static constexpr int kCmdOk = 1;           // the done button, Enter in a field
    static constexpr int kCmdPageDown = 1077;  // the '9' key in a list
    static constexpr int kCmdPageUp = 1078;    // the '7' key in a list
    static constexpr int kSoftKeyLeft = 1083;
    static constexpr int kSoftKeyRight = 1085;
    static constexpr int kCmdEnter = 1086;     // Enter in a list
    // Menu-bar layouts: the right soft key opens the dialog's "Menu" / both keys are plain.
    static constexpr int kMenuBarWithMenu = 1087;
    static constexpr int kMenuBarPlain = 1088;

    CMADialog() = default;
    CMADialog(const CMADialog&) = delete;
    CMADialog& operator=(const CMADialog&) = delete;
    virtual ~CMADialog();

    // Creates the controls; base: nothing.
    virtual void InitDialog(HWND dialog);
    // Places the controls after the client rectangle changed; base: nothing.
    virtual void Layout(HWND dialog);
    // Command 1 ends the dialog with 0; others do nothing.
    virtual void OnCommand(HWND dialog, int command);
    // Enter gives 1086, '7' page up (1078), '9' page down (1077), anything else 0.
    virtual int TranslateKey(int virtualKey);
    virtual void OnNotify(const platform::NMHDR* header);
    // The key handling of a subclassed list: true when the key was taken from the list.
    // Typed characters are taken and dropped; a key that TranslateKey makes a command posts
    // that command to the dialog; any other key goes on to the list.
    virtual bool ControlProc(HWND control, int virtualKey, const std::wstring& text);
    virtual void OnVerticalScroll(HWND dialog, int code);

    // Creates the soft-key bar from a layout (kMenuBarWithMenu or kMenuBarPlain); with the
    // first, the right key's pop-up becomes the dialog's menu root (not owned by it).
    void CreateMenuBar(HWND dialog, int layout);
    // Sets a soft key's caption, translated.
    void SetSoftKey(int keyId, const wchar_t* text);
    // Shows the done button (command 1) between the soft keys, for dialogs whose soft keys do
    // not already stand for it.
    void ShowDoneButton();
    // Stacks a control at the running y (from the top of the content, so a scrolled dialog
    // keeps its place) with the margin on both sides, keeping its height.
    void PlaceControl(CControl& control);
    void PlaceControl(HWND control);
    // Recomputes the scroll range after the controls moved, keeping the children where the
    // scroll position says they are.
    void ResetScroll(HWND window);
    // 1077 sends a page-down press, 1078 a page-up press to the control.
    void SendPageKey(HWND control, int command);
    // The command of a control or soft-key id, or the id itself when it is not mapped.
    int MapControlId(int id) const;
    void MapControl(int id, int command) { m_ControlIds[id] = command; }

    // Binds a list control to the dialog: its key presses go through ControlProc, the changes
    // of its focused row reach OnNotify as LVN_ITEMCHANGED, and a second tap on the selected
    // row (or a double tap) posts kCmdEnter, as Enter does.
    void SubclassList(HWND control);

    // True when the message was handled.
    bool HandleMessage(HWND dialog, unsigned message, uintptr_t wParam, intptr_t lParam);

    static bool DialogProc(HWND dialog, unsigned message, uintptr_t wParam, intptr_t lParam);
    // The key handler installed on subclassed list controls; a control that no dialog holds
    // takes every key (so a stray control never acts on one).
    static bool ControlSubclassProc(HWND control, int virtualKey, const std::wstring& text);

    // Runs the dialog modally from the empty template, owned by `owner`; returns the value it
    // ended with. Never call it while holding the global lock.
    intptr_t DoModal(HWND owner);

    HWND GetDialogWindow() const { return m_hDialog; }
    HWND GetMenuBar() const { return m_hMenuBar; }
    CMenu& GetMenu() { return m_Menu; }
    const platform::gdi::Rect& GetClientRectangle() const { return m_ClientRect; }

protected:
    // Layout for the current client rectangle, again when placing the controls changed it.
    void RunLayout(HWND dialog);

    platform::gdi::Rect m_ClientRect{};
    int m_nY = 0;
    int m_nMargin = 1;
    HWND m_hMenuBar = nullptr;
    HMENU m_hMenuBarMenu = nullptr;
    CMenu m_Menu;
    std::map<int, int> m_ControlIds;
    HWND m_hDialog = nullptr;
    bool m_bControlsMade = false; // InitDialog has run for the open window
};

// Windows of open dialogs and their subclassed controls, to the dialog object that they belong
// to. A dialog's entries are removed when its window ends, so a handle reused by a later window
// never finds an earlier dialog.
extern std::map<HWND, CMADialog*> g_DialogWindows;
// The dialog object that the next new dialog window belongs to.
extern CMADialog* g_PendingDialog;
