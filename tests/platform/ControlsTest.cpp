// Child controls: the one-line list with its spinner, the report list view, keys of list
// controls and message boxes answered by a handler.
#include "platform/controls/Controls.h"
#include "platform/controls/KeyCodes.h"
#include "platform/controls/MessageBox.h"

#include "platform/controls/QtWindow.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include <string>
#include <vector>

namespace {

using namespace platform;

// GoogleTest builds a new fixture object for each test, so every test starts with a new, empty 240
// by 320 parent, and the controls of one test are not seen by the next.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { parent = CreateContainerWindow(nullptr, L"Dialog", 240, 320); }
    void TearDown() override { DestroyWindow(parent); }
    HWND parent = nullptr;
};

TEST_F(ControlsTest, StaticAndEditKeepTheirText)
{
    HWND text = CreateStatic(parent, L"Name:", 100, 16);
    HWND edit = CreateEdit(parent, 100, 18);
    EXPECT_EQ(GetWindowText(text), L"Name:");
    // The text is wider than the 100 pixel field and holds characters outside ASCII; it must come
    // back whole, so what fits on screen does not limit what is stored.
    SetWindowText(edit, L"Ünïcode ✓ text longer than the field is wide");
    EXPECT_EQ(GetWindowText(edit), L"Ünïcode ✓ text longer than the field is wide");
    SetWindowText(parent, L"Caption");
    EXPECT_EQ(GetWindowText(parent), L"Caption");
    EXPECT_TRUE(MoveWindow(text, 3, 4, 50, 20));
    // The rectangle holds edges, not a size: x 3 plus width 50 gives right 53, and y 4 plus height
    // 20 gives bottom 24. The outer parentheses keep the commas in the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(GetWindowRect(text), (gdi::Rect{3, 4, 53, 24}));
    // A negative size and a null window are both refused with false.
    EXPECT_FALSE(MoveWindow(text, 0, 0, -1, 5));
    EXPECT_FALSE(MoveWindow(nullptr, 0, 0, 1, 1));
    EXPECT_GT(GetTextHeight(parent), 5);
}

TEST_F(ControlsTest, TheSpinnerStepsThroughTheListAndWraps)
{
    HWND list = CreateListBox(parent, 90, 20);
    HWND spin = CreateUpDown(parent, 10, 20);
    UpDownSetBuddy(spin, list);
    UpDownStep(spin, 1); // an empty list: nothing to select
    EXPECT_EQ(ListBoxGetCurSel(list), -1);
    for (const wchar_t* s : {L"km", L"mi", L"nm"})
        ListBoxAddString(list, s);
    EXPECT_EQ(ListBoxGetCount(list), 3);
    EXPECT_EQ(ListBoxGetCurSel(list), -1);
    UpDownStep(spin, -1);
    EXPECT_EQ(ListBoxGetCurSel(list), 2); // from no selection, left goes to the last entry
    UpDownStep(spin, 1);
    EXPECT_EQ(ListBoxGetCurSel(list), 0); // wraps
    // The arrow keys take the same wrapping steps as the spinner: left from 0 goes to 2, then two
    // steps right go through 0 to 1.
    SendKeyDown(list, VK_LEFT);
    EXPECT_EQ(ListBoxGetCurSel(list), 2);
    SendKeyDown(list, VK_RIGHT);
    SendKeyDown(list, VK_RIGHT);
    EXPECT_EQ(ListBoxGetCurSel(list), 1);
    EXPECT_EQ(ListBoxGetText(list, 1), L"mi");
    // With three entries, index 3 is one past the end: reading it gives an empty text and
    // selecting it fails. Index -1 is accepted, as it clears the selection.
    EXPECT_EQ(ListBoxGetText(list, 3), L"");
    EXPECT_FALSE(ListBoxSetCurSel(list, 3));
    EXPECT_TRUE(ListBoxSetCurSel(list, -1));
    EXPECT_EQ(ListBoxGetCurSel(list), -1);
}

// A one-line list shows its selected entry alone: nothing of the next one can be tapped.
TEST_F(ControlsTest, TheOneLineListShowsOneWholeEntry)
{
    // The checks below read the viewport's geometry, and Qt delivers the resize events of a hidden
    // widget only when it is shown.
    ShowWindow(parent, true);
    // One pixel short of two text lines: at a text height of 16 the list is 31 high, so rows only
    // as tall as their text would let most of a second entry show.
    HWND list = CreateListBox(parent, 100, 2 * GetTextHeight(parent) - 1);
    for (const wchar_t* s : {L"1", L"3", L"5", L"10", L"20"})
        ListBoxAddString(list, s);
    auto* view = dynamic_cast<QListWidget*>(WidgetOf(list));
    ASSERT_NE(view, nullptr);
    // The first, a middle and the last entry, as the last has none after it and must still fill
    // the view.
    for (int selected : {0, 2, 4}) {
        ListBoxSetCurSel(list, selected);
        const QRect shown = view->viewport()->rect();
        // Top, middle and bottom of the visible area. Where no item lies, itemAt gives null and
        // row gives -1, so a gap fails the check as well as a neighbouring entry does.
        for (QPoint p : {shown.topLeft(), shown.center(), shown.bottomLeft() + QPoint(2, 0)})
            EXPECT_EQ(view->row(view->itemAt(p)), selected) << selected << " at " << p.y();
        EXPECT_TRUE(view->visualItemRect(view->item(selected)).contains(shown)) << selected;
    }
    // Placed taller, it still shows one entry, the selected one.
    MoveWindow(list, 0, 0, 100, 60);
    // The viewport is read again because the move changed its size; entry 4 is still selected from
    // the last pass of the loop.
    const QRect shown = view->viewport()->rect();
    EXPECT_EQ(view->row(view->itemAt(shown.bottomLeft() + QPoint(2, 0))), 4);
    DestroyWindow(list);
}

TEST_F(ControlsTest, ListViewRowsCarryTextAndParameters)
{
    HWND list = CreateListView(parent, 100, 100, false);
    EXPECT_EQ(ListViewInsertColumn(list, 0, L"Key", 40), 0);
    EXPECT_EQ(ListViewInsertColumn(list, 5, L"Command", 60), 1); // clamped to the end
    EXPECT_EQ(ListViewGetColumnCount(list), 2);
    EXPECT_EQ(ListViewInsertItem(list, 7, L"b", 70), 0); // beyond the end: at the end
    // Inserting at 0 pushes "b" down to row 1, and "c" then lands at row 2, so the parameters by
    // row are 10, 70, 90. Each parameter must move with its row.
    EXPECT_EQ(ListViewInsertItem(list, 0, L"a", 10), 0);
    EXPECT_EQ(ListViewInsertItem(list, 9, L"c", 90), 2);
    EXPECT_TRUE(ListViewSetItemText(list, 2, 1, L"third"));
    EXPECT_FALSE(ListViewSetItemText(list, 3, 1, L"none"));
    EXPECT_FALSE(ListViewSetItemText(list, 0, 2, L"none"));
    EXPECT_EQ(ListViewGetItemText(list, 2, 1), L"third");
    EXPECT_EQ(ListViewGetItemParam(list, 0), 10);
    EXPECT_EQ(ListViewGetItemParam(list, 1), 70);
    // A row that does not exist reads as 0, which a caller cannot tell from a stored 0.
    EXPECT_EQ(ListViewGetItemParam(list, 5), 0);

    std::vector<int> focused;
    ListViewSetFocusHandler(list, [&](int row) { focused.push_back(row); });
    EXPECT_EQ(ListViewGetSelectionMark(list), -1);
    // The handler hears of a selection made by code as well as one made by a key, hence rows 1 and
    // 2 in the list of calls.
    ListViewSelectItem(list, 1);
    EXPECT_EQ(ListViewGetSelectionMark(list), 1);
    SendKeyDown(list, VK_DOWN);
    EXPECT_EQ(ListViewGetSelectionMark(list), 2);
    EXPECT_EQ(focused, (std::vector<int>{1, 2}));
    EXPECT_TRUE(ListViewDeleteItem(list, 2));
    // Row 2 was the last, so after its removal the same index names no row and the second call
    // fails.
    EXPECT_FALSE(ListViewDeleteItem(list, 2));
    EXPECT_EQ(ListViewGetItemCount(list), 2);
    ListViewDeleteAllItems(list);
    EXPECT_EQ(ListViewGetItemCount(list), 0);
    EXPECT_EQ(ListViewGetSelectionMark(list), -1);
}

TEST_F(ControlsTest, ASortedListViewPlacesRowsByTheirFirstCell)
{
    HWND list = CreateListView(parent, 100, 100, true);
    ListViewInsertColumn(list, 0, L"Name", 100);
    // Every insert asks for row 0, yet the sorted list picks the place itself. Case is ignored,
    // and of equal texts the earlier one stays ahead: "Alpha" came before "alpha".
    for (const wchar_t* s : {L"delta", L"Alpha", L"charlie", L"Bravo", L"alpha"})
        ListViewInsertItem(list, 0, s, 0);
    std::vector<std::wstring> rows;
    for (int r = 0; r < ListViewGetItemCount(list); ++r)
        rows.push_back(ListViewGetItemText(list, r, 0));
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"Alpha", L"alpha", L"Bravo", L"charlie", L"delta"}));
}

TEST_F(ControlsTest, RowsInsertedAtOnceGoWhereOneByOneTheyWould)
{
    // Equal texts in both cases among them: their order is the order given.
    const std::vector<ListViewRow> rows = {{L"delta", 1}, {L"Alpha", 2}, {L"charlie", 3}, {L"alpha", 4},
                                           {L"Bravo", 5}, {L"ALPHA", 6}, {L"", 7},        {L"bravo", 8}};
    // The parameter goes with the text, since only it shows which of two rows with the same text
    // came first.
    auto contents = [](HWND list) {
        std::vector<std::pair<std::wstring, long>> out;
        for (int r = 0; r < ListViewGetItemCount(list); ++r)
            out.emplace_back(ListViewGetItemText(list, r, 0), ListViewGetItemParam(list, r));
        return out;
    };
    for (const bool sorted : {true, false}) {
        for (const int already : {0, 3}) {
            HWND one = CreateListView(parent, 100, 100, sorted);
            HWND bulk = CreateListView(parent, 100, 100, sorted);
            ListViewInsertColumn(one, 0, L"Name", 100);
            ListViewInsertColumn(bulk, 0, L"Name", 100);
            // Rows already there: the new ones go between them.
            for (int i = 0; i < already; ++i) {
                // Parameters from 100 up tell these rows from the new ones, numbered 1 to 8.
                // Position 99 is past the end, so an unsorted list appends.
                ListViewInsertItem(one, 99, rows[i].text, 100 + i);
                ListViewInsertItem(bulk, 99, rows[i].text, 100 + i);
            }
            for (const ListViewRow& r : rows)
                ListViewInsertItem(one, 99, r.text, r.param);
            // The list filled row by row is the reference. In a sorted pair with three rows
            // already there, the entries that differ from "alpha" only in case should run 101, 2,
            // 4, 6: the old one first, then the new ones as given.
            ListViewInsertItems(bulk, rows);
            EXPECT_EQ(contents(bulk), contents(one)) << "sorted " << sorted << ", rows before " << already;
            EXPECT_EQ(ListViewGetItemCount(bulk), already + static_cast<int>(rows.size()));
            DestroyWindow(one);
            DestroyWindow(bulk);
        }
    }
}

TEST_F(ControlsTest, TheKeyHandlerSeesKeysFirst)
{
    HWND list = CreateListView(parent, 100, 100, false);
    ListViewInsertColumn(list, 0, L"Name", 100);
    // Thirty rows are more than a 100 pixel view can show, so a page down has somewhere to go.
    for (int i = 0; i < 30; ++i)
        ListViewInsertItem(list, i, std::to_wstring(i), i);
    ListViewSelectItem(list, 0);
    std::vector<int> keys;
    SetControlKeyHandler(list, [&](int vk, const std::wstring&) {
        keys.push_back(vk);
        return vk == VK_DOWN; // takes the down arrow, leaves the rest
    });
    SendKeyDown(list, VK_DOWN);
    // The handler returned true for this key, so the list never acted on it and the selection
    // stays. For the next key it returns false and the list moves; how far depends on the row
    // height, so only a move is checked.
    EXPECT_EQ(ListViewGetSelectionMark(list), 0);
    SendKeyDown(list, VK_NEXT);
    EXPECT_GT(ListViewGetSelectionMark(list), 0); // a page further down
    EXPECT_EQ(keys, (std::vector<int>{VK_DOWN, VK_NEXT}));
}

TEST(MessageBoxTest, TheHandlerAnswers)
{
    std::wstring seen;
    SetMessageBoxHandler([&](const std::wstring& text, const std::wstring& caption, unsigned type) {
        seen = caption + L": " + text;
        // The low four bits of the type name the set of buttons and the icon flag lies above them.
        // In Win32 values, yes/no with a question icon is 0x24, and masking with 0xF leaves 4.
        return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
    });
    EXPECT_EQ(MessageBox(nullptr, L"Delete?", L"Tolmo", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(seen, L"Tolmo: Delete?");
    EXPECT_EQ(MessageBox(nullptr, L"Done", L"Tolmo", MB_OK), IDOK);
    // The handler outlives this call and refers to the local text, so it must be removed before
    // the test returns. The tests of real boxes also depend on no handler being set.
    SetMessageBoxHandler(nullptr);
}

} // namespace

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

TEST(MessageBoxTest, ARealBoxAnswersWithTheButtonPressed)
{
    // Widgets and timers need the application object, so it must exist before the timer is
    // started.
    platform::EnsureWidgetApplication();
    // Pressed by a timer while the box waits: "No" of a yes/no question.
    QTimer::singleShot(50, [] {
        // The timer fires inside the event loop that the waiting box runs, so the box is the
        // active modal widget at that moment.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString("Stop recording?"));
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(platform::MessageBox(nullptr, L"Stop recording?", L"Tolmo", platform::MB_YESNO), platform::IDNO);
}

TEST(MessageBoxTest, AnotherThreadWaitsForTheUserInterfaceThread)
{
    platform::EnsureWidgetApplication();
    std::thread::id shownOn;
    platform::SetMessageBoxHandler(nullptr);
    // Written by the worker and read by the loop below, hence atomic. Zero stands for "no answer
    // yet", which works because the answer expected, IDOK, is not zero.
    std::atomic<int> result{0};
    std::thread worker([&] {
        result = platform::MessageBox(nullptr, L"Newer version", L"Tolmo", platform::MB_OK);
    });
    // The user-interface thread runs its events until the box shows, then presses OK.
    QTimer timer;
    // The timer repeats because the worker may ask at any time: a tick that finds no box does
    // nothing, and a later one presses the button.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownOn = std::this_thread::get_id();
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer.start(20);
    // This thread has to keep handling events while the worker waits for its answer. Joining the
    // worker first would block both threads, as the box could then neither show nor be pressed.
    while (!result)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_EQ(result, platform::IDOK);
    EXPECT_EQ(shownOn, std::this_thread::get_id());
}

} // namespace
