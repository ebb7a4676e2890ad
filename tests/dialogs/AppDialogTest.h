// A dialog test over a real application with its main window shown: the dialogs are opened
// by the application's launchers and commands and work on its own data.
#pragma once

#include "app/MapApp.h"
#include "platform/gdi/GuiApplication.h"
#include "tests/app/AppTestSupport.h"
#include "tests/dialogs/DialogsTestSupport.h"

#include <memory>

namespace dialogs_test {

class AppDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        platform::gdi::EnsureGuiApplication();
        BeforeStart();
        app_ = std::make_unique<CMapApp>();
        window_ = std::make_unique<platform::window::CMainWindow>(L"Tolmo", *app_);
        ASSERT_TRUE(window_->Create());
        app_->GetGPSPort().Stop();
        window_->Show();
        ASSERT_TRUE(app_test::PumpUntil([&] { return app_->GetPaintCount() > 0; }));
    }
    void TearDown() override
    {
        if (app_)
            app_->Exit();
        window_.reset();
        app_.reset();
        DialogTest::TearDown();
    }

    // Settings written here are there when the application starts.
    virtual void BeforeStart() {}

    // The ids of the checked items of a menu and its submenus.
    static std::vector<unsigned> CheckedItems(platform::HMENU menu)
    {
        std::vector<unsigned> ids;
        for (int i = 0; i < platform::GetMenuItemCount(menu); ++i) {
            platform::MenuItemInfo info;
            platform::GetMenuItem(menu, i, &info);
            if (info.popup) {
                for (unsigned id : CheckedItems(info.popup))
                    ids.push_back(id);
            } else if (info.checked) {
                ids.push_back(info.id);
            }
        }
        return ids;
    }
    static void Select(HWND list, const std::wstring& text)
    {
        const int row = FindRow(list, text);
        ASSERT_GE(row, 0) << platform::ToUtf8(text);
        platform::ListViewSelectItem(list, row);
    }
    static void Command(CMADialog& d, int command)
    {
        platform::SendMessage(d.GetDialogWindow(), platform::WM_COMMAND, static_cast<uintptr_t>(command), 0);
    }

    std::unique_ptr<CMapApp> app_;
    std::unique_ptr<platform::window::CMainWindow> window_;
};

} // namespace dialogs_test
