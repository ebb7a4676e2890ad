#include "ui/Menu.h"

CMenu g_MainMenu;

CKeymap& GetCurrentKeymap() { return g_MainMenu.GetRootKeymap(); }

CMenu::~CMenu()
{
    // Submenu objects first: their handles belong to this menu's handle, which destroys them.
    m_SubMenus.clear();
    if (m_bOwnsHandle)
        platform::DestroyMenu(m_hMenu);
}

void CMenu::SetHandle(HMENU menu, bool owns)
{
    if (m_bOwnsHandle && m_hMenu != menu)
        platform::DestroyMenu(m_hMenu);
    m_hMenu = menu;
    m_bOwnsHandle = owns;
}

void CMenu::Clear()
{
    // The submenu objects go first; their handles belong to this menu's items.
    m_SubMenus.clear();
    while (platform::GetMenuItemCount(m_hMenu) > 0)
        if (!platform::DeleteMenu(m_hMenu, 0))
            break;
    m_Keymap.Clear();
    m_CommandList.Clear();
}

void CMenu::CreatePopup() { SetHandle(platform::CreatePopupMenu(), true); }

CMenu* CMenu::Root()
{
    CMenu* m = this;
    while (m->m_pParent)
        m = m->m_pParent;
    return m;
}

CKeymap& CMenu::GetRootKeymap() { return Root()->m_Keymap; }

CCommandList& CMenu::GetRootCommandList() { return Root()->m_CommandList; }

void CMenu::AppendItem(const wchar_t* text, int id)
{
    const std::wstring s = text ? text : L"";
    if (id < 0) {
        platform::AppendMenu(m_hMenu, platform::MF_STRING | platform::MF_GRAYED, 0, s);
        return;
    }
    CMenu* root = Root();
    root->m_Keymap.AddCommand(id, s);
    root->m_CommandList.AddCommand(id, s);
    platform::AppendMenu(m_hMenu, platform::MF_STRING, static_cast<unsigned>(id), s);
}

void CMenu::AppendSeparator() { platform::AppendMenu(m_hMenu, platform::MF_SEPARATOR, 0, L""); }

CMenu* CMenu::AddSubMenu(const wchar_t* text)
{
    HMENU popup = platform::CreatePopupMenu();
    auto sub = std::make_unique<CMenu>();
    // The pop-up dies with the menu that holds it. A menu without a handle yet holds nothing:
    // the new object keeps its pop-up itself then, so it is not lost.
    const bool attached = platform::AppendPopup(m_hMenu, popup, text ? text : L"");
    sub->SetHandle(popup, !attached);
    sub->m_pParent = this;
    m_SubMenus.push_back(std::move(sub));
    return m_SubMenus.back().get();
}

void CMenu::CheckItem(int id, bool checked) { platform::CheckMenuItem(m_hMenu, static_cast<unsigned>(id), checked); }

void CMenu::EnableItem(int id, bool enabled) { platform::EnableMenuItem(m_hMenu, static_cast<unsigned>(id), enabled); }

namespace {

// 1 enabled, 0 greyed, -1 not in this menu or its submenus.
int FindItemEnabled(HMENU menu, unsigned id)
{
    for (int i = 0; i < platform::GetMenuItemCount(menu); ++i) {
        platform::MenuItemInfo info;
        if (!platform::GetMenuItem(menu, i, &info))
            continue;
        if (info.kind == platform::MenuItemInfo::Command && info.id == id)
            return info.grayed ? 0 : 1;
        if (info.kind == platform::MenuItemInfo::Popup)
            if (const int found = FindItemEnabled(info.popup, id); found >= 0)
                return found;
    }
    return -1;
}

} // namespace

bool CMenu::IsItemEnabled(int id) const
{
    return m_hMenu == nullptr || FindItemEnabled(m_hMenu, static_cast<unsigned>(id)) != 0;
}

int CMenu::Popup(platform::HWND window, platform::gdi::Point clientPoint)
{
    const platform::gdi::Point screen = platform::ClientToScreen(window, clientPoint);
    return static_cast<int>(platform::TrackPopupMenu(m_hMenu, screen, window));
}
