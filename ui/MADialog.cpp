#include "ui/MADialog.h"

#include "foundation/TranslationDictionary.h"
#include "platform/controls/Controls.h"
#include "platform/controls/KeyCodes.h"
#include "platform/menu/MenuBar.h"
#include "ui/Keymap.h"

#include <iterator>

std::map<HWND, CMADialog*> g_DialogWindows;
CMADialog* g_PendingDialog = nullptr;

namespace {

// Forgets every window of the dialog (its own and its subclassed controls).
void ForgetWindows(const CMADialog* dialog)
{
    for (auto it = g_DialogWindows.begin(); it != g_DialogWindows.end();)
        it = it->second == dialog ? g_DialogWindows.erase(it) : std::next(it);
}

} // namespace

CMADialog::~CMADialog()
{
    ForgetWindows(this);
    if (g_PendingDialog == this)
        g_PendingDialog = nullptr;
}

void CMADialog::InitDialog(HWND) {}

void CMADialog::Layout(HWND) {}

void CMADialog::OnCommand(HWND dialog, int command)
{
    if (command == kCmdOk)
        platform::EndDialog(dialog, 0);
}

int CMADialog::TranslateKey(int virtualKey)
{
    switch (virtualKey) {
    case platform::VK_RETURN: return kCmdEnter;
    case '7': return kCmdPageUp;
    case '9': return kCmdPageDown;
    default: return 0;
    }
}

void CMADialog::OnNotify(const platform::NMHDR*) {}

bool CMADialog::ControlProc(HWND, int virtualKey, const std::wstring& text)
{
    if (virtualKey != 0) {
        const int command = TranslateKey(NormalizeKeyCode(virtualKey));
        if (command != 0) {
            platform::PostMessage(m_hDialog, platform::WM_COMMAND, static_cast<uintptr_t>(command), 0);
            return true;
        }
    }
    // Typed characters never reach the list (it would jump to a row by its first letter).
    for (wchar_t c : text)
        if (c >= 0x20 && c != 0x7F)
            return true;
    return false;
}

void CMADialog::OnVerticalScroll(HWND, int) {}

void CMADialog::CreateMenuBar(HWND dialog, int layout)
{
    const bool withMenu = layout == kMenuBarWithMenu;
    m_hMenuBar = platform::CreateMenuBar(dialog, kSoftKeyLeft, kSoftKeyRight, withMenu);
    // A soft key arrives as a command from its id (mapped through the control-id map).
    platform::MenuBarSetCommandHandler(m_hMenuBar, [dialog](unsigned command) {
        platform::SendMessage(dialog, platform::WM_COMMAND, command, 0);
    });
    m_hMenuBarMenu = withMenu ? platform::MenuBarGetSubMenu(m_hMenuBar, kSoftKeyRight) : nullptr;
    m_Menu.SetHandle(m_hMenuBarMenu, false);
    // The bar takes room from the client area: controls placed before it was made must still
    // scroll out from under it.
    m_ClientRect = platform::GetClientRect(dialog);
    ResetScroll(dialog);
}

void CMADialog::ShowDoneButton()
{
    platform::MenuBarShowDoneButton(m_hMenuBar, kCmdOk, Translate(GetTranslationDictionary(), L"OK"));
}

void CMADialog::RunLayout(HWND dialog)
{
    // Placing the controls can show or hide the scroll bar, which changes the client width;
    // the controls then are placed once more for it.
    for (int pass = 0; pass < 3; ++pass) {
        m_ClientRect = platform::GetClientRect(dialog);
        Layout(dialog);
        const platform::gdi::Rect after = platform::GetClientRect(dialog);
        if (after.right == m_ClientRect.right && after.bottom == m_ClientRect.bottom)
            break;
    }
    m_ClientRect = platform::GetClientRect(dialog);
}

void CMADialog::SetSoftKey(int keyId, const wchar_t* text)
{
    platform::MenuBarSetButtonText(m_hMenuBar, static_cast<unsigned>(keyId), Translate(GetTranslationDictionary(), text));
}

void CMADialog::PlaceControl(HWND control)
{
    const platform::gdi::Rect r = platform::GetWindowRect(control);
    const int height = r.bottom - r.top;
    const int width = m_ClientRect.right - m_ClientRect.left - 2 * m_nMargin;
    // The running y counts from the top of the content; the dialog may be scrolled.
    platform::MoveWindow(control, m_nMargin, m_nY - platform::GetScrollPos(m_hDialog), width < 0 ? 0 : width, height);
    m_nY += m_nMargin + height;
    ResetScroll(m_hDialog);
}

void CMADialog::PlaceControl(CControl& control)
{
    const platform::gdi::Rect r = platform::GetWindowRect(control.GetWindow());
    const int width = m_ClientRect.right - m_ClientRect.left - 2 * m_nMargin;
    control.Place(m_nMargin, m_nY - platform::GetScrollPos(m_hDialog), width < 0 ? 0 : width, r.bottom - r.top);
    m_nY += m_nMargin + (r.bottom - r.top);
    ResetScroll(m_hDialog);
}

void CMADialog::ResetScroll(HWND window)
{
    const int before = platform::GetScrollPos(window);
    platform::ResetDialogScroll(window);
    const int after = platform::GetScrollPos(window);
    if (after != before)
        platform::ScrollChildren(window, before - after);
}

void CMADialog::SendPageKey(HWND control, int command)
{
    if (command == kCmdPageDown)
        platform::SendKeyDown(control, platform::VK_NEXT);
    else if (command == kCmdPageUp)
        platform::SendKeyDown(control, platform::VK_PRIOR);
}

int CMADialog::MapControlId(int id) const
{
    const auto it = m_ControlIds.find(id);
    return it == m_ControlIds.end() ? id : it->second;
}

void CMADialog::SubclassList(HWND control)
{
    if (!control)
        return;
    g_DialogWindows[control] = this;
    platform::SetControlKeyHandler(control, [control](int virtualKey, const std::wstring& text) {
        return ControlSubclassProc(control, virtualKey, text);
    });
    // A second tap on the selected row (or a double tap) acts on it, as Enter does.
    platform::ListViewSetActivateHandler(control, [this](int) {
        platform::PostMessage(m_hDialog, platform::WM_COMMAND, static_cast<uintptr_t>(kCmdEnter), 0);
    });
    platform::ListViewSetFocusHandler(control, [this, control](int row) {
        platform::NMLISTVIEW notification;
        notification.hdr.hwndFrom = control;
        notification.hdr.code = platform::LVN_ITEMCHANGED;
        notification.iItem = row;
        notification.uNewState = row >= 0 ? platform::LVIS_FOCUSED | platform::LVIS_SELECTED : 0;
        HandleMessage(m_hDialog, platform::WM_NOTIFY, 0, reinterpret_cast<intptr_t>(&notification));
    });
}

bool CMADialog::HandleMessage(HWND dialog, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case platform::WM_INITDIALOG:
        m_nY = 0;
        m_hDialog = dialog;
        m_hMenuBar = nullptr;
        m_hMenuBarMenu = nullptr;
        m_Menu.SetHandle(nullptr, false);
        m_bControlsMade = false;
        ResetScroll(dialog);
        // Full screen first: the client rectangle is known when the controls are made.
        platform::SizeDialogFullScreen(dialog);
        InitDialog(dialog);
        m_bControlsMade = true;
        return true;
    case platform::WM_WINDOWPOSCHANGED:
        m_ClientRect = platform::GetClientRect(dialog);
        // Until InitDialog has run the members still hold the controls of the last opening,
        // which died with its window.
        if (m_bControlsMade)
            RunLayout(dialog);
        return true;
    case platform::WM_COMMAND: {
        const platform::gdi::Rect before = platform::GetClientRect(dialog);
        OnCommand(dialog, MapControlId(static_cast<int>(wParam & 0xFFFF)));
        // A command that made or removed controls (new rows) can show or hide the scroll bar.
        const platform::gdi::Rect after = platform::GetClientRect(dialog);
        if (m_bControlsMade && m_hDialog == dialog && platform::IsDialogOpen(dialog) &&
            (after.right != before.right || after.bottom != before.bottom))
            RunLayout(dialog);
        return true;
    }
    case platform::WM_NOTIFY:
        OnNotify(reinterpret_cast<const platform::NMHDR*>(lParam));
        return true;
    case platform::WM_VSCROLL:
        OnVerticalScroll(dialog, static_cast<int>(wParam & 0xFFFF));
        return true;
    case platform::WM_HOTKEY:
        // Back deletes in an edit field that holds text instead of closing the dialog;
        // anywhere else a fresh press leaves the dialog, as closing it does (a list dialog has
        // no other way out for a keypad user). A held Back only deletes: it empties the field
        // and stops there, and the person presses once more to leave, so the other edits of
        // the dialog are never thrown away by a key held a moment too long.
        if (((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF) == platform::VK_ESCAPE &&
            !platform::SendBackToFocusWindow(dialog) && (lParam & platform::HOTKEY_AUTOREPEAT) == 0)
            HandleMessage(dialog, platform::WM_CLOSE, 0, 0);
        return true;
    case platform::WM_SETTINGCHANGE:
        ResetScroll(dialog);
        return true;
    case platform::WM_CLOSE:
        platform::EndDialog(dialog, 0);
        return true;
    default:
        return false;
    }
}

bool CMADialog::DialogProc(HWND dialog, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    auto it = g_DialogWindows.find(dialog);
    // A new window belongs to the pending dialog; WM_INITDIALOG always rebinds, so a handle
    // that the system reuses never reaches an earlier dialog.
    if (it == g_DialogWindows.end() || message == platform::WM_INITDIALOG) {
        if (!g_PendingDialog)
            return false;
        it = g_DialogWindows.insert_or_assign(dialog, g_PendingDialog).first;
    }
    return it->second->HandleMessage(dialog, message, wParam, lParam);
}

bool CMADialog::ControlSubclassProc(HWND control, int virtualKey, const std::wstring& text)
{
    const auto it = g_DialogWindows.find(control);
    if (it == g_DialogWindows.end())
        return true;
    return it->second->ControlProc(control, virtualKey, text);
}

intptr_t CMADialog::DoModal(HWND owner)
{
    g_PendingDialog = this;
    const intptr_t result = platform::DialogBox(owner, &CMADialog::DialogProc, 0);
    // The window and its controls are gone: their handles may come back for other windows.
    ForgetWindows(this);
    m_bControlsMade = false;
    m_hDialog = nullptr;
    m_hMenuBar = nullptr;
    m_hMenuBarMenu = nullptr;
    m_Menu.SetHandle(nullptr, false);
    return result;
}
