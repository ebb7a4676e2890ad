// The command list and the screen buttons stored in "ScreenButtons".
#include "display/IButtonPainter.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Menu.h"

#include <gtest/gtest.h>

namespace {

using namespace ui_test;
using platform::REG_BINARY;

// Checks how a command list binds numbered screen buttons to menu commands and stores them in
// "ScreenButtons", two bytes for each id with the low byte first. The fixture builds a menu with a
// submenu, whose root list collects the commands, and gives that list the test key, which it needs
// before buttons are loaded or saved. LoadButtons takes the stored ids and fills the remaining
// places from the defaults; ChooseButtonCommand changes one button and writes them all back. The
// tests compare the ids in button order with the bytes in the store.
class CommandListTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        menu.CreatePopup();
        menu.AppendItem(L"Zoom in", 4103);
        menu.AppendItem(L"Zoom out", 4104);
        // Items of the submenu join the same root list, after the two above, so they can be put on
        // buttons too.
        CMenu* view = menu.AddSubMenu(L"View");
        view->AppendItem(L"Full screen", 4121);
        view->AppendItem(L"Monitors mode", 4110);
        list().SetRegistryKey(key_);
    }
    CCommandList& list() { return menu.GetRootCommandList(); }
    // Also checks that the button numbers run 0, 1, 2 without a gap, which a plain list of ids
    // would hide.
    std::vector<int> Buttons()
    {
        std::vector<int> ids;
        int expected = 0;
        for (const auto& [number, command] : list().GetButtons()) {
            EXPECT_EQ(number, expected++);
            ids.push_back(command.m_nId);
        }
        return ids;
    }
    CMenu menu;
};

TEST_F(CommandListTest, StoredButtonsAndTheDefaults)
{
    struct Case {
        const char* what;
        bool put;
        uint32_t type;
        Bytes data;
        std::vector<int> buttons;
    };
    // The bytes 0E 10 are 0x100E, or 4110. This takes button 0, and the defaults 4121, 4104, 4103
    // keep their places from button 1 on, giving 4110, 4104, 4103. The id 0x1234 is in no menu, so
    // its place falls back to the default. Four stored ids give four buttons, the same command may
    // appear twice, and the odd last byte is ignored.
    const Case cases[] = {
        {"no value", false, REG_BINARY, {}, {4121, 4104, 4103}},
        {"one listed id", true, REG_BINARY, {0x0E, 0x10}, {4110, 4104, 4103}},
        {"an id no item has", true, REG_BINARY, {0x34, 0x12}, {4121, 4104, 4103}},
        {"four ids and an odd byte", true, REG_BINARY, {0x07, 0x10, 0x07, 0x10, 0x0E, 0x10, 0x19, 0x10, 0x19},
         {4103, 4103, 4110, 4121}},
        // Damaged values count as missing ones: a keypad device keeps its buttons.
        {"another type", true, platform::REG_DWORD, {0x0E, 0x10, 0, 0}, {4121, 4104, 4103}},
        {"empty", true, REG_BINARY, {}, {4121, 4104, 4103}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new menu for each case keeps buttons loaded by one case out of the next. It gets the
        // fixture's commands as a flat list.
        CMenu fresh;
        fresh.CreatePopup();
        for (const CCommandList::CCommand& cmd : list().GetCommands())
            fresh.AppendItem(cmd.m_Text.c_str(), cmd.m_nId);
        fresh.GetRootCommandList().SetRegistryKey(key_);
        platform::RegSetValue(key_, L"ScreenButtons", REG_BINARY, nullptr, 0);
        if (c.put)
            Put(L"ScreenButtons", c.type, c.data);
        fresh.GetRootCommandList().LoadButtons();
        std::vector<int> ids;
        for (const auto& [number, command] : fresh.GetRootCommandList().GetButtons())
            ids.push_back(command.m_nId);
        EXPECT_EQ(ids, c.buttons);
    }
}

TEST_F(CommandListTest, DefaultsThatTheMenuLacksAreLeftOut)
{
    CMenu small;
    small.CreatePopup();
    small.AppendItem(L"Zoom in", 4103);
    small.GetRootCommandList().SetRegistryKey(key_);
    small.GetRootCommandList().LoadButtons();
    // 4103 is the third default, but without the other two it moves up to button 0, so the numbers
    // still have no gap.
    ASSERT_EQ(small.GetRootCommandList().GetButtons().size(), 1u);
    EXPECT_EQ(small.GetRootCommandList().GetButtons().at(0).m_nId, 4103);
}

TEST_F(CommandListTest, ChoosingACommandRebindsTheButtonAndSaves)
{
    list().LoadButtons();
    platform::HWND window = platform::CreateContainerWindow(nullptr, L"Main", 100, 100);
    // The answer has to be set first, as the pop-up asks for it while ChooseButtonCommand is
    // running.
    Choose(4110);
    EXPECT_TRUE(list().ChooseButtonCommand(1, platform::gdi::Point{50, 60}, window));
    EXPECT_EQ(Buttons(), (std::vector<int>{4121, 4110, 4103}));
    // All three buttons are stored, the untouched defaults too: 4121 is 19 10, 4110 is 0E 10 and
    // 4103 is 07 10.
    EXPECT_EQ(Stored(L"ScreenButtons"), (Bytes{0x19, 0x10, 0x0E, 0x10, 0x07, 0x10}));
    // The pop-up listed every command of the menu, in order, at the tapped point.
    ASSERT_EQ(seenMenu.size(), 4u);
    EXPECT_EQ(seenMenu[2].text, L"Full screen");
    EXPECT_EQ(seenMenu[3].id, 4110u);
    EXPECT_EQ(seenPoint, platform::ClientToScreen(window, platform::gdi::Point{50, 60}));

    Choose(0); // dismissed
    // The result tells whether a command was chosen; without one, both the buttons and the stored
    // bytes stay as they were.
    EXPECT_FALSE(list().ChooseButtonCommand(0, platform::gdi::Point{}, window));
    EXPECT_EQ(Buttons(), (std::vector<int>{4121, 4110, 4103}));
    EXPECT_EQ(Stored(L"ScreenButtons"), (Bytes{0x19, 0x10, 0x0E, 0x10, 0x07, 0x10}));
    platform::DestroyWindow(window);
}

TEST_F(CommandListTest, ButtonsArePaintedInOrderWithTheirState)
{
    // Puts number, text and state into one string per call, so a single comparison covers the
    // order as well.
    struct Recorder : IButtonPainter {
        void PaintButton(const wchar_t* text, int number, bool disabled) override
        {
            painted.push_back(std::to_wstring(number) + L":" + text + (disabled ? L"(off)" : L""));
        }
        std::vector<std::wstring> painted;
    } painter;
    list().LoadButtons();
    // The function answers whether a command is disabled, so only 4104 is painted as off.
    list().PaintButtons(painter, [](int id) { return id == 4104; });
    EXPECT_EQ(painter.painted, (std::vector<std::wstring>{L"0:Full screen", L"1:Zoom out(off)", L"2:Zoom in"}));
}

} // namespace
