// Shared pieces of the dialog tests: a settings key in a temporary home, a dialog run with a
// driver in place of the person (nested dialogs are told apart by their captions), the rows of
// a list, pop-up menus answered in code, and a picture of a dialog kept in the build folder.
#pragma once

#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/controls/QtWindow.h"
#include "platform/menu/Menu.h"
#include "platform/menu/MenuBar.h"
#include "tests/support/TempDir.h"
#include "ui/MADialog.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dialogs_test {

using Rows = std::vector<std::wstring>;

// Every row of a list view, its cells joined by " | ".
inline Rows RowsOf(HWND list)
{
    Rows rows;
    const int columns = platform::ListViewGetColumnCount(list);
    for (int r = 0; r < platform::ListViewGetItemCount(list); ++r) {
        std::wstring row;
        for (int c = 0; c < columns; ++c)
            row += (c ? L" | " : L"") + platform::ListViewGetItemText(list, r, c);
        rows.push_back(row);
    }
    return rows;
}

// The row of the list whose first cell is the text, -1 when none.
inline int FindRow(HWND list, const std::wstring& text)
{
    for (int r = 0; r < platform::ListViewGetItemCount(list); ++r)
        if (platform::ListViewGetItemText(list, r, 0) == text)
            return r;
    return -1;
}

struct MenuEntry {
    unsigned id;
    std::wstring text;
    bool grayed;
    std::vector<MenuEntry> children;
    bool operator==(const MenuEntry&) const = default;
};

inline std::vector<MenuEntry> Snapshot(platform::HMENU menu)
{
    std::vector<MenuEntry> items;
    for (int i = 0; i < platform::GetMenuItemCount(menu); ++i) {
        platform::MenuItemInfo info;
        platform::GetMenuItem(menu, i, &info);
        items.push_back({info.id, info.text, info.grayed, info.popup ? Snapshot(info.popup) : std::vector<MenuEntry>{}});
    }
    return items;
}

// Presses a soft key of the dialog's bar.
inline void PressSoftKey(CMADialog& dialog, int key)
{
    platform::MenuBarPressButton(dialog.GetMenuBar(), static_cast<unsigned>(key));
}

// Chooses a command from the dialog's "Menu" soft key, as the person does.
inline void ChooseFromMenu(CMADialog& dialog, unsigned command)
{
    auto before = platform::SetPopupMenuChooser([command](platform::HMENU, platform::gdi::Point) { return command; });
    PressSoftKey(dialog, CMADialog::kSoftKeyRight);
    platform::SetPopupMenuChooser(std::move(before));
}

// A key press in a control, and the commands it posts delivered.
inline void Key(HWND control, int virtualKey, const std::wstring& text = L"")
{
    platform::SendKeyPress(control, virtualKey, text);
    platform::PumpMessages();
}

// Keeps a picture of the window as <build>/dialogs/<name>.png, for a person to look at.
inline void Grab(HWND window, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(TOLMO_BUILD_DIR) / "dialogs";
    std::filesystem::create_directories(folder);
    platform::WidgetOf(window)->grab().toImage().save(QString::fromStdString((folder / (name + ".png")).string()));
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key_),
                  platform::ERROR_SUCCESS);
        platform::SetDialogDriver([this](HWND window) {
            const std::wstring caption = platform::GetWindowText(window);
            auto it = drivers_.find(caption);
            ASSERT_NE(it, drivers_.end()) << "no driver for the dialog " << platform::ToUtf8(caption);
            it->second(window);
        });
        platform::SetMessageBoxHandler([this](const std::wstring& text, const std::wstring& caption, unsigned type) {
            boxes_.push_back({text, caption, type});
            return answer_;
        });
    }
    void TearDown() override
    {
        platform::SetDialogDriver(nullptr);
        platform::SetMessageBoxHandler(nullptr);
        platform::SetPopupMenuChooser(nullptr);
        platform::RegCloseKey(key_);
        platform::RegShutdown();
    }

    // What the person does in the dialog with that caption.
    void Drive(const std::wstring& caption, std::function<void(HWND)> driver) { drivers_[caption] = std::move(driver); }

    static CMADialog& Dlg(HWND window) { return *g_DialogWindows.at(window); }
    template <class T>
    static T& Dlg(HWND window)
    {
        return dynamic_cast<T&>(*g_DialogWindows.at(window));
    }

    struct Box {
        std::wstring text;
        std::wstring caption;
        unsigned type;
        bool operator==(const Box&) const = default;
    };

    TempHome home_;
    platform::HKEY key_ = nullptr;
    std::map<std::wstring, std::function<void(HWND)>> drivers_;
    std::vector<Box> boxes_;
    int answer_ = platform::IDOK;
};

} // namespace dialogs_test
