// The dialog base: key handling of a dialog's list, the Back key in an edit field, soft keys
// mapped to commands, members kept between openings and the scrolling of tall dialogs. The
// dialogs are driven in place of the person through the platform's dialog driver.

#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/KeyCodes.h"
#include "platform/controls/QtWindow.h"
#include "platform/menu/MenuBar.h"
#include "ui/Control.h"
#include "ui/ListView.h"
#include "ui/MADialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Opens small dialogs modally and plays the person in front of them. Run installs a driver, which
// gets the dialog's window while DoModal is running, and hands back DoModal's result. The driver
// sends keys or presses soft keys; the test dialogs note each command in a vector before acting on
// it, so a test can check afterwards what arrived and in which order. Commands made from list keys
// are posted, so a driver must pump messages before it looks at their effect. The dialog objects
// outlive their windows and can be opened again.
class CTestDlg : public CMADialog {
public:
    // Runs once for each opening and builds the windows anew, while the C++ members keep their
    // values. The rows must exist before keptRow can be selected, and the list window before it
    // can be subclassed.
    void InitDialog(HWND dialog) override
    {
        ++openings;
        m_Edit.Create(dialog);
        m_List.Create(dialog, false);
        m_List.AddColumn(L"Name", 100);
        // Rows read "a0", "b1", "c2" and so on, with the letters starting over at "a26".
        // Parameters run from 1 to 60.
        for (int i = 0; i < 60; ++i)
            m_List.AddItem((std::wstring(1, static_cast<wchar_t>(L'a' + i % 26)) + std::to_wstring(i)).c_str(), i + 1);
        platform::ListViewSelectItem(m_List.GetWindow(), keptRow);
        CreateMenuBar(dialog, kMenuBarPlain);
        SetSoftKey(kSoftKeyLeft, L"Done");
        MapControl(kSoftKeyLeft, kCmdOk);
        SetSoftKey(kSoftKeyRight, L"Seven");
        MapControl(kSoftKeyRight, 7);
        SubclassList(m_List.GetWindow());
    }
    // PlaceControl moves m_nY down past the edit field, and the list takes the height that is
    // left. The content thus ends at the bottom of the client area.
    void Layout(HWND dialog) override
    {
        m_nY = 0;
        ResetScroll(dialog);
        PlaceControl(m_Edit);
        m_List.Place(0, m_nY, m_ClientRect.right, m_ClientRect.bottom - m_nY);
        ++layouts;
    }
    // Commands are noted first, so one that closes the dialog is recorded too. Paging goes on to
    // the list as a page key, 7 ends the dialog with 7 as its result, and the base class handles
    // the rest.
    void OnCommand(HWND dialog, int command) override
    {
        commands.push_back(command);
        if (command == kCmdPageDown || command == kCmdPageUp)
            SendPageKey(m_List.GetWindow(), command);
        else if (command == 7)
            platform::EndDialog(dialog, 7);
        else
            CMADialog::OnCommand(dialog, command);
    }
    // Must be called while the dialog is open, since it reads the mark from the list's window. The
    // next InitDialog selects that row again.
    void Remember() { keptRow = platform::ListViewGetSelectionMark(m_List.GetWindow()); }

    CEditText m_Edit;
    CListView m_List;
    std::vector<int> commands;
    int openings = 0;
    int layouts = 0;
    int keptRow = 0;
};

class DialogTest : public ::testing::Test {
protected:
    // The driver refers to locals of Run, so it must not stay installed once the test is over.
    void TearDown() override { platform::SetDialogDriver(nullptr); }

    template <class F>
    intptr_t Run(CMADialog& dialog, F driver)
    {
        platform::SetDialogDriver([&](HWND window) { driver(window); });
        return dialog.DoModal(nullptr);
    }

    // Runs the test dialog with `text` in its field and the focus in the field or the list,
    // lets `keys` press on the focused control, checks that the field then holds `left` and
    // says whether the dialog is still open.
    bool StaysOpen(const std::string& what, bool inList, const wchar_t* text, const wchar_t* left,
                   const std::function<void(HWND window, HWND target)>& keys)
    {
        CTestDlg dlg;
        bool open = false;
        Run(dlg, [&](HWND window) {
            dlg.m_Edit.SetText(text);
            const HWND target = inList ? dlg.m_List.GetWindow() : dlg.m_Edit.GetWindow();
            platform::SetFocus(target);
            keys(window, target);
            open = platform::IsDialogOpen(window);
            EXPECT_EQ(dlg.m_Edit.GetText(), left) << what;
        });
        EXPECT_TRUE(dlg.commands.empty()) << what << ": Back is no command";
        return open;
    }
};

TEST_F(DialogTest, ListKeysBecomeCommandsAndTypedLettersDoNothing)
{
    CTestDlg dlg;
    Run(dlg, [&](HWND window) {
        const HWND list = dlg.m_List.GetWindow();
        EXPECT_EQ(platform::GetWindowText(window), L"Dialog");
        ASSERT_EQ(platform::ListViewGetSelectionMark(list), 0);

        platform::SendKeyPress(list, '9', L"9");
        platform::PumpMessages();
        const int paged = platform::ListViewGetSelectionMark(list);
        EXPECT_GT(paged, 1) << "'9' pages the list down";
        platform::SendKeyPress(list, '7', L"7");
        platform::PumpMessages();
        EXPECT_LT(platform::ListViewGetSelectionMark(list), paged) << "'7' pages it up";

        platform::ListViewSelectItem(list, 0);
        platform::SendKeyPress(list, 'C', L"c"); // would jump to "c2" if the list saw it
        platform::PumpMessages();
        EXPECT_EQ(platform::ListViewGetSelectionMark(list), 0);

        // No pump is needed here: the arrow goes straight to the list and does not become a
        // command.
        platform::SendKeyPress(list, platform::VK_DOWN, L"");
        EXPECT_EQ(platform::ListViewGetSelectionMark(list), 1) << "arrows still move in the list";

        platform::SendKeyPress(list, platform::VK_RETURN, L"\r");
        // Enter has only been posted at this point; the dialog acts on it in the pump that
        // follows.
        EXPECT_TRUE(platform::IsDialogOpen(window));
        platform::PumpMessages();
    });
    // The typed "c" and the arrow are missing here because neither became a command.
    EXPECT_EQ(dlg.commands, (std::vector<int>{CMADialog::kCmdPageDown, CMADialog::kCmdPageUp, CMADialog::kCmdEnter}));
}

TEST_F(DialogTest, BackDeletesInAnEditFieldInsteadOfClosing)
{
    CTestDlg dlg;
    Run(dlg, [&](HWND window) {
        const HWND edit = dlg.m_Edit.GetWindow();
        dlg.m_Edit.SetText(L"abc");
        platform::SetFocus(edit);
        platform::SendKeyPress(edit, platform::VK_ESCAPE, L"\x1b");
        EXPECT_EQ(dlg.m_Edit.GetText(), L"ab");
        EXPECT_TRUE(platform::IsDialogOpen(window));
    });
}

// Back deletes only where there is something to delete; anywhere else it leaves the dialog,
// which a keypad user has no other way to do in a list dialog.
TEST_F(DialogTest, BackLeavesTheDialogFromAListOrAnEmptyField)
{
    struct Case {
        const char* where;
        bool inList;
        const wchar_t* text;
        bool staysOpen;
        const wchar_t* left;
    } cases[] = {
        {"a field with text", false, L"abc", true, L"ab"},
        {"an empty field", false, L"", false, L""},
        {"the list", true, L"abc", false, L"abc"},
    };
    for (const Case& c : cases) {
        const bool open = StaysOpen(c.where, c.inList, c.text, c.left, [](HWND, HWND target) {
            platform::SendKeyPress(target, platform::VK_ESCAPE, L"\x1b");
            platform::PumpMessages();
        });
        EXPECT_EQ(open, c.staysOpen) << c.where;
    }
}

namespace {

// A key press as the keyboard sends it to the focused control, first or auto-repeated; a
// first press comes after the release of the one before, a moment later.
void PressKey(HWND control, Qt::Key key, bool autoRepeat)
{
    static unsigned long time = 1000;
    const QString text = key == Qt::Key_Escape ? QStringLiteral("\x1b") : QString();
    if (!autoRepeat) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        release.setTimestamp(time += 100);
        QCoreApplication::sendEvent(platform::WidgetOf(control), &release);
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
    press.setTimestamp(time += 100);
    QCoreApplication::sendEvent(platform::WidgetOf(control), &press);
    platform::PumpMessages();
}

} // namespace

// A held Back deletes what there is to delete and stops; it never closes the dialog, so the
// other edits survive. Only a fresh press where nothing is left to delete leaves.
TEST_F(DialogTest, AHeldBackOnlyDeletesAndAFreshPressInAnEmptyFieldLeaves)
{
    struct Case {
        const char* what;
        bool inList;
        const wchar_t* text;
        std::vector<bool> presses; // true: an auto-repeat
        bool staysOpen;
        const wchar_t* left;
    } cases[] = {
        {"held in a field: empties it, stays", false, L"abc", {false, true, true, true, true, true, true}, true, L""},
        {"released, pressed again: leaves", false, L"abc", {false, true, true, true, false}, false, L""},
        {"a fresh press deletes the last character, stays", false, L"a", {false}, true, L""},
        {"repeats alone in an empty field: stay", false, L"", {true, true}, true, L""},
        {"a fresh press in an empty field: leaves", false, L"", {false}, false, L""},
        {"a list dialog: leaves at once", true, L"abc", {false}, false, L"abc"},
        {"repeats in a list: stay", true, L"abc", {true, true}, true, L"abc"},
    };
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Back}) {
        for (const Case& c : cases) {
            const bool open = StaysOpen(c.what, c.inList, c.text, c.left, [&](HWND window, HWND target) {
                for (bool repeat : c.presses)
                    if (platform::IsDialogOpen(window))
                        PressKey(target, key, repeat);
            });
            EXPECT_EQ(open, c.staysOpen) << c.what << " key " << key;
        }
    }
}

// Where the window system sends a held key's repeats as plain presses (no release between,
// or a release and a press at the same moment, as X does), they are repeats all the same;
// only a press after a real release is a fresh one.
TEST_F(DialogTest, RepeatsThatComeAsPlainPressesAreKnownByTheKeyStillDown)
{
    struct Event {
        QEvent::Type type;
        unsigned long time;
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
        bool staysOpen;
    } cases[] = {
        {"presses without releases", {{QEvent::KeyPress, 0}, {QEvent::KeyPress, 500}, {QEvent::KeyPress, 530}, {QEvent::KeyPress, 560}}, true},
        {"release and press at one moment",
         {{QEvent::KeyPress, 0}, {QEvent::KeyRelease, 500}, {QEvent::KeyPress, 500}, {QEvent::KeyRelease, 530},
          {QEvent::KeyPress, 530}, {QEvent::KeyRelease, 560}, {QEvent::KeyPress, 560}},
         true},
        {"released, pressed again later", {{QEvent::KeyPress, 0}, {QEvent::KeyRelease, 100}, {QEvent::KeyPress, 400}}, false},
    };
    for (const Case& c : cases) {
        const bool open = StaysOpen(c.what, false, L"a", L"", [&](HWND window, HWND edit) {
            for (const Event& e : c.events) {
                if (!platform::IsDialogOpen(window))
                    break;
                QKeyEvent key(e.type, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
                key.setTimestamp(1000 + e.time);
                QCoreApplication::sendEvent(platform::WidgetOf(edit), &key);
                platform::PumpMessages();
            }
        });
        EXPECT_EQ(open, c.staysOpen) << c.what;
    }
}

// Enter confirms on its first press only: held, it must not confirm this dialog again nor the
// next one; the same for the soft keys.
TEST_F(DialogTest, AHeldEnterOrSoftKeyActsOnce)
{
    CTestDlg dlg;
    bool open = false;
    Run(dlg, [&](HWND window) {
        const HWND edit = dlg.m_Edit.GetWindow();
        platform::SetFocus(edit);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F1, Qt::Key_F2})
            PressKey(edit, key, true);
        const HWND list = dlg.m_List.GetWindow();
        platform::SetFocus(list);
        const int row = platform::ListViewGetSelectionMark(list);
        PressKey(list, Qt::Key_Return, true);
        EXPECT_EQ(platform::ListViewGetSelectionMark(list), row);
        open = platform::IsDialogOpen(window);
        EXPECT_TRUE(dlg.commands.empty());
        PressKey(edit, Qt::Key_F2, false);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(dlg.commands, (std::vector<int>{7}));
}

TEST_F(DialogTest, SoftKeysMapToCommandsAndTheirResultComesBack)
{
    CTestDlg dlg;
    EXPECT_EQ(Run(dlg,
                  [&](HWND) {
                      EXPECT_EQ(platform::MenuBarGetButtonText(dlg.GetMenuBar(), CMADialog::kSoftKeyRight), L"Seven");
                      platform::MenuBarPressButton(dlg.GetMenuBar(), CMADialog::kSoftKeyRight);
                  }),
              7);
    EXPECT_EQ(dlg.commands, std::vector<int>{7});

    // The vector is a member and survives the first opening, so the 7 has to be cleared out.
    dlg.commands.clear();
    EXPECT_EQ(Run(dlg, [&](HWND) { platform::MenuBarPressButton(dlg.GetMenuBar(), CMADialog::kSoftKeyLeft); }), 0);
    // The result 0 alone would not prove that the key worked, since a dialog left open by its
    // driver returns 0 too.
    EXPECT_EQ(dlg.commands, std::vector<int>{CMADialog::kCmdOk});

    // A dialog left open by its driver is closed, never left running.
    EXPECT_EQ(Run(dlg, [](HWND) {}), 0);
    EXPECT_EQ(dlg.openings, 3);
}

TEST_F(DialogTest, ASecondOpeningShowsWhatTheMembersKept)
{
    CTestDlg dlg;
    Run(dlg, [&](HWND) {
        EXPECT_GT(dlg.layouts, 0) << "the controls are placed before the person sees them";
        platform::ListViewSelectItem(dlg.m_List.GetWindow(), 5);
        dlg.Remember();
    });
    HWND first = nullptr;
    Run(dlg, [&](HWND window) {
        first = window;
        EXPECT_EQ(platform::ListViewGetSelectionMark(dlg.m_List.GetWindow()), 5);
        EXPECT_EQ(g_DialogWindows.at(window), &dlg);
        EXPECT_EQ(g_DialogWindows.at(dlg.m_List.GetWindow()), &dlg);
    });
    // The old handle serves only as a key for the lookup; its window is gone.
    EXPECT_EQ(g_DialogWindows.count(first), 0u) << "an ended dialog's windows are forgotten";
}

// A dialog with a "Menu" soft key: the dialog's menu root is the right key's pop-up.
class CMenuDlg : public CMADialog {
public:
    void InitDialog(HWND dialog) override
    {
        // The menu bar comes first, because GetMenu then refers to the pop-up that belongs to its
        // right key.
        CreateMenuBar(dialog, kMenuBarWithMenu);
        GetMenu().AppendItem(L"Rename", 2001);
        GetMenu().AppendItem(L"Delete", 2002);
    }
    void OnCommand(HWND dialog, int command) override
    {
        commands.push_back(command);
        CMADialog::OnCommand(dialog, command);
    }
    std::vector<int> commands;
};

TEST_F(DialogTest, TheMenuSoftKeyOpensTheDialogsMenu)
{
    CMenuDlg dlg;
    std::vector<std::wstring> shown;
    // Stands in for the person at the pop-up: it notes the entries in order and picks 2002,
    // "Delete".
    platform::SetPopupMenuChooser([&](platform::HMENU menu, platform::gdi::Point) {
        for (int i = 0; i < platform::GetMenuItemCount(menu); ++i) {
            platform::MenuItemInfo info;
            platform::GetMenuItem(menu, i, &info);
            shown.push_back(info.text);
        }
        return 2002u;
    });
    Run(dlg, [&](HWND) {
        EXPECT_EQ(dlg.GetMenu().GetHandle(), platform::MenuBarGetSubMenu(dlg.GetMenuBar(), CMADialog::kSoftKeyRight));
        platform::MenuBarPressButton(dlg.GetMenuBar(), CMADialog::kSoftKeyRight);
    });
    // The chooser holds a reference to the local vector, and TearDown resets only the dialog
    // driver, so it must be removed here.
    platform::SetPopupMenuChooser(nullptr);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Rename", L"Delete"}));
    EXPECT_EQ(dlg.commands, std::vector<int>{2002});
    EXPECT_EQ(dlg.GetMenu().GetHandle(), nullptr) << "the pop-up died with the window";
}

TEST_F(DialogTest, AStrayControlTakesEveryKey)
{
    // The address of a global serves as a handle that belongs to no dialog. True means the key is
    // taken and does not reach the control.
    EXPECT_TRUE(CMADialog::ControlSubclassProc(reinterpret_cast<HWND>(&g_PendingDialog), 'A', L"a"));
}

// Many fields, taller than the screen: the dialog scrolls and its position stays within range
// as each control is placed.
class CTallDlg : public CMADialog {
public:
    void InitDialog(HWND dialog) override
    {
        // Without this, a second opening would add 80 more fields to the ones kept from the first.
        m_Fields.clear();
        for (int i = 0; i < 80; ++i) {
            m_Fields.push_back(std::make_unique<CEditText>());
            m_Fields.back()->Create(dialog);
        }
    }
    void Layout(HWND dialog) override
    {
        m_nY = 0;
        ResetScroll(dialog);
        for (auto& f : m_Fields)
            PlaceControl(*f);
    }
    std::vector<std::unique_ptr<CEditText>> m_Fields;
};

TEST_F(DialogTest, ATallDialogScrollsAndStaysConsistent)
{
    CTallDlg dlg;
    Run(dlg, [&](HWND window) {
        const int range = platform::GetDialogScrollRange(window);
        const int clientHeight = platform::GetClientRect(window).bottom;
        const platform::gdi::Rect last = platform::GetWindowRect(dlg.m_Fields.back()->GetWindow());
        ASSERT_GT(range, 0);
        // Still unscrolled, so the last field's bottom edge is the content height. Content of 1000
        // in a client area of 300, for example, gives a range of 700.
        EXPECT_EQ(range, last.bottom - clientHeight);

        platform::ScrollDialogTo(window, range + 100); // clamped
        EXPECT_EQ(platform::GetScrollPos(window), range);
        EXPECT_EQ(platform::GetWindowRect(dlg.m_Fields.front()->GetWindow()).top, -range);
        // Scrolling moves the child windows themselves: at the end of the range the last field
        // sits exactly on the bottom edge.
        EXPECT_EQ(platform::GetWindowRect(dlg.m_Fields.back()->GetWindow()).bottom, clientHeight);

        // Laid out again while scrolled (the input panel changed the size): same place, same range.
        platform::SendMessage(window, platform::WM_WINDOWPOSCHANGED, 0, 0);
        // Layout starts again from m_nY = 0, yet the fields must land shifted up by the scroll
        // position, or the content would jump and the range come out wrong.
        EXPECT_EQ(platform::GetDialogScrollRange(window), range);
        EXPECT_EQ(platform::GetScrollPos(window), range);
        EXPECT_EQ(platform::GetWindowRect(dlg.m_Fields.front()->GetWindow()).top, -range);

        // Shrinking the content pulls the position back, and the children with it.
        for (size_t i = 1; i < dlg.m_Fields.size(); ++i)
            platform::MoveWindow(dlg.m_Fields[i]->GetWindow(), 0, -range, 10, 1);
        // The other fields are now one pixel high at -range, which is the top of the content. What
        // remains fits the client area, so the range and the position drop to 0.
        dlg.ResetScroll(window);
        EXPECT_EQ(platform::GetScrollPos(window), 0);
        EXPECT_EQ(platform::GetWindowRect(dlg.m_Fields.front()->GetWindow()).top, 0);
    });
}

} // namespace
