// Modal dialogs: the real modal loop delivers posted messages and ends on EndDialog; the
// dialog's own keys (Enter, Esc) and its scroll bar reach the procedure as messages; a driver
// stands in for the person.
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/KeyCodes.h"
#include "platform/menu/MenuBar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;

struct Seen {
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
};
std::vector<Seen> g_Seen;

// Ends with the command it gets, except 1 (Enter), Esc and scrolling, which it records.
bool RecordingProc(HWND dialog, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    g_Seen.push_back(Seen{message, wParam, lParam});
    if (message == WM_INITDIALOG && lParam != 0)
        PostMessage(dialog, WM_COMMAND, static_cast<uintptr_t>(lParam), 0);
    if (message == WM_COMMAND && wParam != 1)
        EndDialog(dialog, static_cast<intptr_t>(wParam));
    return true;
}

// Ignores everything, WM_CLOSE too.
bool DeafProc(HWND, unsigned, uintptr_t, intptr_t) { return false; }

class ModalDialog : public ::testing::Test {
protected:
    void SetUp() override { g_Seen.clear(); }
    void TearDown() override { SetDialogDriver(nullptr); }
};

TEST_F(ModalDialog, TheModalLoopDeliversPostedMessagesAndEndsWithTheResult)
{
    EXPECT_EQ(DialogBox(nullptr, &RecordingProc, 42), 42);
    ASSERT_GE(g_Seen.size(), 3u);
    EXPECT_EQ(g_Seen.front().message, WM_INITDIALOG);
    EXPECT_EQ(g_Seen[1].message, WM_WINDOWPOSCHANGED) << "the window's size is known before the first command";
    EXPECT_EQ(g_Seen.back().message, WM_COMMAND);
    EXPECT_EQ(DialogBox(nullptr, nullptr, 0), -1);
}

TEST_F(ModalDialog, EnterEscAndTheScrollBarArriveAsMessages)
{
    SetDialogDriver([](HWND dialog) {
        EXPECT_TRUE(IsDialogOpen(dialog));
        SendKeyPress(dialog, VK_RETURN, L"\r");
        SendKeyPress(dialog, VK_ESCAPE, L"\x1b");
        EXPECT_TRUE(IsDialogOpen(dialog)) << "Esc is the Back key, not a way to close";

        // A control far below the client area makes the dialog scroll.
        HWND edit = CreateEdit(dialog, 50, 20);
        MoveWindow(edit, 0, GetClientRect(dialog).bottom + 100, 50, 20);
        ResetDialogScroll(dialog);
        EXPECT_EQ(GetDialogScrollRange(dialog), 120);
        EXPECT_EQ(GetScrollPos(dialog), 0);
        ScrollDialogTo(dialog, 50);
        EXPECT_EQ(GetScrollPos(dialog), 50);
        EXPECT_EQ(GetWindowRect(edit).top, GetClientRect(dialog).bottom + 50);
        // Sending to a dead dialog or to no dialog is harmless.
        EXPECT_FALSE(SendMessage(nullptr, WM_COMMAND, 3, 0));
        PostMessage(nullptr, WM_COMMAND, 3, 0);
    });
    EXPECT_EQ(DialogBox(nullptr, &RecordingProc, 0), 0);
    std::vector<unsigned> messages;
    for (const Seen& s : g_Seen)
        if (s.message != WM_WINDOWPOSCHANGED)
            messages.push_back(s.message);
    EXPECT_EQ(messages, (std::vector<unsigned>{WM_INITDIALOG, WM_COMMAND, WM_HOTKEY, WM_VSCROLL, WM_CLOSE}));
    for (const Seen& s : g_Seen) {
        if (s.message == WM_COMMAND) {
            EXPECT_EQ(s.wParam, 1u);
        } else if (s.message == WM_HOTKEY) {
            EXPECT_EQ((s.lParam >> 16) & 0xFFFF, VK_ESCAPE);
        } else if (s.message == WM_VSCROLL) {
            EXPECT_EQ(s.wParam, SB_THUMBPOSITION);
        }
    }
}

TEST_F(ModalDialog, ADialogThatIgnoresCloseStillEnds)
{
    HWND seen = nullptr;
    SetDialogDriver([&](HWND dialog) { seen = dialog; });
    EXPECT_EQ(DialogBox(nullptr, &DeafProc, 0), 0);
    EXPECT_NE(seen, nullptr);
}

TEST_F(ModalDialog, SoftKeysSitBelowTheClientArea)
{
    SetDialogDriver([](HWND dialog) {
        const int full = GetClientRect(dialog).bottom;
        HWND bar = CreateMenuBar(dialog, 1083, 1085, false);
        EXPECT_EQ(GetClientRect(dialog).bottom, full - GetMenuBarHeight(bar));
        EXPECT_EQ(GetWindowRect(bar).top, full - GetMenuBarHeight(bar));
    });
    DialogBox(nullptr, &RecordingProc, 0);
}

} // namespace
