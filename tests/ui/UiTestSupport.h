// Shared pieces of the ui tests: a settings key in a temporary home, a parent window for
// controls, and a chooser that answers pop-up menus in place of the person.
#pragma once

#include "platform/Registry.h"
#include "platform/controls/Window.h"
#include "platform/menu/Menu.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui_test {

using Bytes = std::vector<uint8_t>;

// Opens the settings key before each test and hands it to the body as key_. Put, Stored and Has
// reach its values directly, so a test can seed or check them without the class under test; Choose
// scripts the pop-up menus and leaves what was offered in seenMenu and seenPoint. home_ is a
// member, so it outlives TearDown, and the settings are shut down while it still exists.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key_),
                  platform::ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // The chooser set by Choose captures this fixture, so it has to go before the fixture
        // does.
        platform::SetPopupMenuChooser(nullptr);
        platform::RegCloseKey(key_);
        platform::RegShutdown();
    }

    void Put(const std::wstring& name, uint32_t type, const Bytes& data)
    {
        ASSERT_EQ(platform::RegSetValue(key_, name, type, data.data(), static_cast<uint32_t>(data.size())),
                  platform::ERROR_SUCCESS);
    }
    Bytes Stored(const std::wstring& name, uint32_t* type = nullptr)
    {
        // The first query asks for the size alone, the second fills the buffer. A missing value
        // and an empty one both come back empty; Has tells them apart.
        uint32_t size = 0;
        if (platform::RegQueryValue(key_, name, type, nullptr, &size) != platform::ERROR_SUCCESS)
            return {};
        Bytes b(size);
        platform::RegQueryValue(key_, name, type, b.data(), &size);
        return b;
    }
    bool Has(const std::wstring& name)
    {
        uint32_t size = 0;
        return platform::RegQueryValue(key_, name, nullptr, nullptr, &size) == platform::ERROR_SUCCESS;
    }

    // Answers the next pop-up menus with `answer` and keeps the menu's items as seen.
    void Choose(unsigned answer)
    {
        platform::SetPopupMenuChooser([this, answer](platform::HMENU menu, platform::gdi::Point where) {
            seenMenu = Snapshot(menu);
            seenPoint = where;
            return answer;
        });
    }

    struct Item {
        platform::MenuItemInfo::Kind kind;
        unsigned id;
        std::wstring text;
        bool checked;
        bool grayed;
        std::vector<Item> children;
    };
    // Copies texts and flags, going down into nested pop-ups, so the result can still be checked
    // when the menu is gone.
    static std::vector<Item> Snapshot(platform::HMENU menu)
    {
        std::vector<Item> items;
        for (int i = 0; i < platform::GetMenuItemCount(menu); ++i) {
            platform::MenuItemInfo info;
            platform::GetMenuItem(menu, i, &info);
            items.push_back(Item{info.kind, info.id, info.text, info.checked, info.grayed,
                                 info.popup ? Snapshot(info.popup) : std::vector<Item>{}});
        }
        return items;
    }

    TempHome home_;
    platform::HKEY key_ = nullptr;
    std::vector<Item> seenMenu;
    platform::gdi::Point seenPoint{};
};

Bytes KeymapRecord(uint16_t command, int32_t key);

// Six bytes, low byte first: command 4103 (0x1007) gives 07 10, and key -1 gives four bytes of FF.
inline Bytes KeymapRecord(uint16_t command, int32_t key)
{
    const auto k = static_cast<uint32_t>(key);
    return Bytes{static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8), static_cast<uint8_t>(k),
                 static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k >> 16), static_cast<uint8_t>(k >> 24)};
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace ui_test
