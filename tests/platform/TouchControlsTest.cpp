// The controls of a dialog under a finger, a stylus, a wheel and the keypad: a spinner shows
// what it has selected whatever the gesture, swipes and notches step it, the arrows move
// between fields and spin, the focused spinner is marked, a swipe on free space scrolls the
// dialog, and a list that gets the focus has a row selected.
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/KeyCodes.h"
#include "platform/controls/QtWindow.h"
#include "tests/support/PointerEvents.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform;
using pointer_test::Pointer;

const wchar_t* const kSteps[] = {L"1", L"3", L"5", L"10", L"20", L"50", L"100"};

// A dialog of the settings kind: pairs of a label and a spinner (or an edit field), stacked
// from the top, taller than a 240x320 screen.
struct Form {
    std::vector<HWND> labels, fields, spinners;
    HWND edit = nullptr;
};
Form g_Form;
std::function<void(HWND)> g_Build;

bool FormProc(HWND dialog, unsigned message, uintptr_t, intptr_t)
{
    if (message == WM_INITDIALOG) {
        SizeDialogFullScreen(dialog);
        g_Build(dialog);
    }
    return true;
}

void BuildForm(HWND dialog)
{
    g_Form = Form();
    // Room is left right of the fields: free space for a finger.
    const int width = GetClientRect(dialog).right - 50;
    const int h = 2 * GetTextHeight(dialog) - 1;
    int y = 0;
    for (int i = 0; i < 12; ++i) {
        HWND label = CreateStatic(dialog, L"Track step:", width, GetTextHeight(dialog));
        MoveWindow(label, 1, y, width, GetTextHeight(dialog));
        y += GetTextHeight(dialog) + 1;
        g_Form.labels.push_back(label);
        if (i == 3) {
            g_Form.edit = CreateEdit(dialog, width, GetTextHeight(dialog) + 2);
            MoveWindow(g_Form.edit, 1, y, width, GetTextHeight(dialog) + 2);
            g_Form.fields.push_back(g_Form.edit);
            y += GetTextHeight(dialog) + 3;
            continue;
        }
        HWND list = CreateListBox(dialog, width, h);
        HWND spin = CreateUpDown(dialog, 0, 0);
        UpDownSetBuddy(spin, list);
        for (const wchar_t* s : kSteps)
            ListBoxAddString(list, s);
        ListBoxSetCurSel(list, 1);
        MoveWindow(list, 1, y, width - 2 * h, h);
        MoveWindow(spin, 1 + width - 2 * h, y, 2 * h, h);
        y += h + 1;
        g_Form.fields.push_back(list);
        g_Form.spinners.push_back(spin);
    }
    ResetDialogScroll(dialog);
}

class TouchControls : public ::testing::Test {
protected:
    void SetUp() override { owner_ = CreateContainerWindow(nullptr, L"Tolmo", 240, 320); }
    void TearDown() override
    {
        SetDialogDriver(nullptr);
        g_Build = nullptr;
        DestroyWindow(owner_);
    }
    // Opens a dialog built by `build` and hands it to `driver`.
    void Run(std::function<void(HWND)> build, std::function<void(HWND)> driver)
    {
        g_Build = std::move(build);
        SetDialogDriver([&](HWND dialog) { driver(dialog); });
        DialogBox(owner_, &FormProc, 0);
    }
    HWND owner_ = nullptr;
    HWND edit_ = nullptr;
};

QListWidget* List(HWND h) { return qobject_cast<QListWidget*>(WidgetOf(h)); }

// The entry that the one-line list shows: the one under the middle of its view.
int Shown(HWND h)
{
    QListWidget* list = List(h);
    QListWidgetItem* item = list->itemAt(list->viewport()->rect().center());
    return item ? list->row(item) : -1;
}

void PressKey(Qt::Key key, bool autoRepeat = false)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(target, &press);
}

// A vertical swipe of dy pixels (negative: upwards) in a few moves, from the middle of the
// widget, by finger or by mouse, with the finger still on the same spot of the screen when
// the widget under it moves (a dialog that scrolls). Mouse events go to the widget under the
// press, as Qt's own delivery does (the view port of a list, a label).
void Swipe(QWidget* widget, Pointer pointer, int dy, QPoint start = QPoint(-1, -1))
{
    QWidget* top = widget->window();
    if (start.x() < 0)
        start = widget->rect().center();
    const QPoint from = widget->mapTo(top, start);
    std::vector<QPoint> points{from};
    for (int i = 1; i <= 4; ++i)
        points.push_back(from + QPoint(0, dy * i / 4));
    if (pointer == Pointer::Touch) {
        // One event per step: a sequence sends what it holds when it goes.
        QTest::touchEvent(top, pointer_test::TouchScreen()).press(0, points[0], top);
        for (size_t i = 1; i < points.size(); ++i)
            QTest::touchEvent(top, pointer_test::TouchScreen()).move(0, points[i], top);
        QTest::touchEvent(top, pointer_test::TouchScreen()).release(0, points.back(), top);
    } else {
        QWidget* target = top->childAt(from);
        if (!target)
            target = top;
        auto local = [&](QPoint p) { return target->mapFrom(top, p); };
        pointer_test::SendMouse(target, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, local(points[0]));
        for (size_t i = 1; i < points.size(); ++i)
            pointer_test::SendMouse(target, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, local(points[i]));
        pointer_test::SendMouse(target, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, local(points.back()));
    }
    QCoreApplication::processEvents();
}

} // namespace

// "3" shown and selected; a swipe steps it by one entry per row height swiped (upwards to the
// next), so what shows is what is selected, and a short swipe changes nothing at all.
TEST_F(TouchControls, ASwipeStepsTheSpinnerByWholeRowsAndTheShownEntryIsTheSelectedOne)
{
    for (Pointer pointer : {Pointer::Touch, Pointer::Mouse}) {
        SCOPED_TRACE(pointer_test::NameOf(pointer));
        Run(BuildForm, [&](HWND) {
            const HWND field = g_Form.fields[2];
            QListWidget* list = List(field);
            const int row = list->viewport()->height();
            ASSERT_GT(row, 10);
            struct Case {
                int dy;
                int selected;
            } cases[] = {
                {-8, 1},            // a trembling tap
                {-(row - 1), 1},    // short of a row
                {-(row + 1), 2},    // one row up: the next entry
                {-(2 * row + 2), 4}, // two rows
                {row + 1, 3},       // back by one
                {40, 2},            // 40 pixels: one row, never cleared
                {-(3 * row + 3), 5},
                {-(3 * row + 3), 1}, // past the end: wraps, as the arrows do
            };
            for (const Case& c : cases) {
                Swipe(list, pointer, c.dy);
                EXPECT_EQ(ListBoxGetCurSel(field), c.selected) << "swipe " << c.dy;
                EXPECT_EQ(Shown(field), ListBoxGetCurSel(field)) << "swipe " << c.dy;
                EXPECT_EQ(list->selectedItems().size(), 1) << "swipe " << c.dy;
            }
            EXPECT_EQ(QApplication::focusWidget(), list) << "the swiped spinner has the focus";
            // A tap on the shown entry keeps it.
            Swipe(list, pointer, 0);
            EXPECT_EQ(ListBoxGetCurSel(field), 1);
            EXPECT_EQ(Shown(field), 1);
        });
    }
}

// A finger that trembles at the edge of a row steps once: stepping back takes a whole row
// of travel back, as stepping on did.
TEST_F(TouchControls, AFingerTremblingAtARowsEdgeStepsOnce)
{
    Run(BuildForm, [&](HWND) {
        const HWND field = g_Form.fields[2];
        QWidget* view = List(field)->viewport();
        const int row = view->height();
        const QPoint at = view->rect().center();
        pointer_test::SendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
        for (int dy : {-(row + 1), -(row - 2), -(row + 1), -(row - 2), -1}) {
            pointer_test::SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, at + QPoint(0, dy));
            EXPECT_EQ(ListBoxGetCurSel(field), 2) << "at " << dy;
        }
        pointer_test::SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, at + QPoint(0, 2));
        EXPECT_EQ(ListBoxGetCurSel(field), 1) << "a whole row back";
        pointer_test::SendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at + QPoint(0, 2));
        EXPECT_EQ(ListBoxGetCurSel(field), 1);
        EXPECT_EQ(Shown(field), 1);
    });
}

TEST_F(TouchControls, AWheelNotchStepsTheSpinnerOnce)
{
    Run(BuildForm, [&](HWND) {
        const HWND field = g_Form.fields[1];
        QWidget* view = List(field)->viewport();
        const QPoint at = view->rect().center();
        struct Case {
            std::vector<int> angles;
            int selected;
        } cases[] = {
            {{-120}, 2},        // towards the person: the next entry, as a list scrolls on
            {{120}, 1},
            {{120, 120}, 6},    // wraps
            {{-60}, 6},         // half a notch of a fine wheel: nothing yet
            {{-60}, 0},         // the other half completes it
            {{-240}, 2},        // two notches at once
        };
        for (const Case& c : cases) {
            for (int angle : c.angles)
                pointer_test::SendWheel(view, at, angle);
            EXPECT_EQ(ListBoxGetCurSel(field), c.selected);
            EXPECT_EQ(Shown(field), c.selected);
        }
        EXPECT_EQ(QApplication::focusWidget(), List(field)) << "the wheeled spinner is the one marked";
    });
}

// A finger on an arrow steps its spinner and makes it the focused one; each arrow is a square
// of the field's height at least.
TEST_F(TouchControls, ATapOnAnArrowStepsItsSpinnerAndFocusesIt)
{
    for (Pointer pointer : {Pointer::Touch, Pointer::Mouse}) {
        SCOPED_TRACE(pointer_test::NameOf(pointer));
        Run(BuildForm, [&](HWND) {
            const HWND field = g_Form.fields[5];
            QWidget* spin = WidgetOf(g_Form.spinners[4]);
            ASSERT_GE(spin->width(), 2 * spin->height());
            SetFocus(g_Form.fields[0]);
            QCoreApplication::processEvents();
            Swipe(spin, pointer, 0, QPoint(spin->width() * 3 / 4, spin->height() / 2));
            EXPECT_EQ(ListBoxGetCurSel(field), 2);
            Swipe(spin, pointer, 0, QPoint(spin->width() / 4, spin->height() / 2));
            Swipe(spin, pointer, 0, QPoint(spin->width() / 4, spin->height() / 2));
            EXPECT_EQ(ListBoxGetCurSel(field), 0);
            EXPECT_EQ(Shown(field), 0);
            EXPECT_EQ(QApplication::focusWidget(), WidgetOf(field));
        });
    }
}

// Up and down move between the fields as on a keypad's spinners, left and right spin; keys the
// list box would use for itself (a typed letter, Space, Page Down) leave the selection alone.
TEST_F(TouchControls, UpAndDownMoveBetweenFieldsLeftAndRightSpinAndTheFocusedSpinnerIsMarked)
{
    Run(BuildForm, [&](HWND) {
        const std::vector<HWND>& f = g_Form.fields;
        SetFocus(f[0]);
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), WidgetOf(f[0]));
        PressKey(Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), WidgetOf(f[1]));
        PressKey(Qt::Key_Right);
        PressKey(Qt::Key_Right, true);
        EXPECT_EQ(ListBoxGetCurSel(f[1]), 3) << "held, the arrow goes on spinning";
        EXPECT_EQ(Shown(f[1]), 3);
        PressKey(Qt::Key_Left);
        EXPECT_EQ(ListBoxGetCurSel(f[1]), 2);
        for (Qt::Key key : {Qt::Key_A, Qt::Key_Space, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home})
            PressKey(key);
        EXPECT_EQ(ListBoxGetCurSel(f[1]), 2);
        EXPECT_EQ(Shown(f[1]), 2);
        EXPECT_EQ(ListBoxGetCurSel(f[0]), 1) << "the field left behind keeps its value";
        // Down into the edit field and out of it again.
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), WidgetOf(g_Form.edit));
        PressKey(Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), WidgetOf(f[4]));
        PressKey(Qt::Key_Up);
        PressKey(Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), WidgetOf(f[2]));

        // The focused spinner's frame stands apart from the others'.
        QCoreApplication::processEvents();
        auto frame = [](HWND h) {
            QWidget* w = WidgetOf(h);
            const QImage image = w->grab().toImage();
            return std::make_pair(image.pixel(0, image.height() / 2), image.pixel(1, image.height() / 2));
        };
        const auto focused = frame(f[2]);
        const auto other = frame(f[5]);
        EXPECT_NE(focused, other);
        EXPECT_EQ(frame(f[0]), other);
        EXPECT_EQ(qobject_cast<QFrame*>(WidgetOf(f[2]))->contentsRect(),
                  qobject_cast<QFrame*>(WidgetOf(f[5]))->contentsRect()) << "the row keeps its size";
    });
}

// A finger on the dialog's free space or on a label scrolls a dialog taller than the screen;
// a tap there scrolls nothing.
TEST_F(TouchControls, ASwipeOnFreeSpaceOrALabelScrollsTheDialog)
{
    for (Pointer pointer : {Pointer::Touch, Pointer::Mouse}) {
        SCOPED_TRACE(pointer_test::NameOf(pointer));
        Run(BuildForm, [&](HWND dialog) {
            ASSERT_GT(GetDialogScrollRange(dialog), 60);
            QWidget* label = WidgetOf(g_Form.labels[1]);
            const int value = ListBoxGetCurSel(g_Form.fields[1]);
            Swipe(label, pointer, 4);
            EXPECT_EQ(GetScrollPos(dialog), 0) << "a tap is no swipe";
            Swipe(label, pointer, -60);
            EXPECT_EQ(GetScrollPos(dialog), 60);
            Swipe(label, pointer, 20);
            EXPECT_EQ(GetScrollPos(dialog), 40);
            Swipe(label, pointer, -10000);
            EXPECT_EQ(GetScrollPos(dialog), GetDialogScrollRange(dialog)) << "stops at the end";
            // Free space: right of the fields, where no control is.
            ScrollDialogTo(dialog, 0);
            QWidget* d = WidgetOf(dialog);
            const int x = WidgetOf(g_Form.fields[1])->geometry().right() + 10;
            ASSERT_EQ(d->childAt(QPoint(x, 100)), nullptr);
            Swipe(d, pointer, -50, QPoint(x, 100));
            EXPECT_EQ(GetScrollPos(dialog), 50);
            // The wheel there scrolls too: down a notch, back a notch.
            pointer_test::SendWheel(d, QPoint(x, 100), -120);
            const int notch = GetScrollPos(dialog) - 50;
            EXPECT_GT(notch, 0);
            pointer_test::SendWheel(d, QPoint(x, 100), 120);
            EXPECT_EQ(GetScrollPos(dialog), 50);
            EXPECT_EQ(ListBoxGetCurSel(g_Form.fields[1]), value) << "no field changed";
        });
    }
}

// A list that gets the focus with no row selected selects its current row: with a single
// row the keys could never select it otherwise.
TEST_F(TouchControls, AListThatGetsTheFocusSelectsItsCurrentRow)
{
    for (int rows : {1, 3}) {
        HWND list = nullptr;
        int activated = -1;
        std::vector<int> focused;
        Run(
            [&](HWND dialog) {
                HWND edit = CreateEdit(dialog, 100, 20);
                edit_ = edit;
                MoveWindow(edit, 0, 0, 100, 20);
                list = CreateListView(dialog, 200, 200, false);
                MoveWindow(list, 0, 30, 200, 200);
                ListViewInsertColumn(list, 0, L"Name", 150);
                for (int r = 0; r < rows; ++r)
                    ListViewInsertItem(list, r, L"Row " + std::to_wstring(r), r + 1);
                ListViewSetFocusHandler(list, [&](int row) { focused.push_back(row); });
                ListViewSetActivateHandler(list, [&](int row) { activated = row; });
                SetFocus(edit);
            },
            [&](HWND) {
                QCoreApplication::processEvents();
                EXPECT_EQ(ListViewGetSelectionMark(list), -1);
                SetFocus(list);
                QCoreApplication::processEvents();
                EXPECT_EQ(ListViewGetSelectionMark(list), 0) << rows << " rows";
                EXPECT_FALSE(focused.empty());
                EXPECT_EQ(focused.back(), 0) << "the dialog hears of it, as of a key";
                PressKey(Qt::Key_Return);
                EXPECT_EQ(activated, 0);
                if (rows > 1) {
                    PressKey(Qt::Key_Down);
                    EXPECT_EQ(ListViewGetSelectionMark(list), 1);
                    // Rows that come while the list has the focus and no row is selected.
                ListViewDeleteAllItems(list);
                ListViewInsertItem(list, 0, L"Late", 9);
                QCoreApplication::processEvents();
                EXPECT_EQ(ListViewGetSelectionMark(list), 0) << "a row filled in later";
                ListViewDeleteAllItems(list);
                for (int r = 0; r < rows; ++r)
                    ListViewInsertItem(list, r, L"Row " + std::to_wstring(r), r + 1);
                QCoreApplication::processEvents();
                // A selection made before stays as it is.
                    ListViewSelectItem(list, 2);
                    SetFocus(edit_);
                    QCoreApplication::processEvents();
                    SetFocus(list);
                    QCoreApplication::processEvents();
                    EXPECT_EQ(ListViewGetSelectionMark(list), 2);
                }
            });
    }
}
