// The control wrappers: the spinner list's split and entries, and the list view filled
// through the list interfaces.
#include "platform/controls/Controls.h"
#include "ui/Control.h"
#include "ui/Keymap.h"
#include "ui/ListView.h"

#include <gtest/gtest.h>

namespace {

// Exercises the control wrappers against real platform windows: each test builds a control under a
// fresh parent, acts through the wrapper, then reads position, text or row data back, largely
// through platform calls rather than the wrapper's own state. The parent must exist before a
// control is created, so the fixture makes it in SetUp and destroys it in TearDown. The list tests
// build on the same fixture and add a two-column list, which they fill directly, through its two
// acceptor interfaces or from a keymap.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override { parent = platform::CreateContainerWindow(nullptr, L"Dialog", 240, 320); }
    void TearDown() override { platform::DestroyWindow(parent); }
    HWND parent = nullptr;
};

TEST_F(ControlTest, TextAndEditAreAsTallAsTheParentsText)
{
    const int h = platform::GetTextHeight(parent);
    CText text(parent, L"Name");
    CEditText edit;
    edit.Create(parent);
    EXPECT_EQ(platform::GetWindowRect(text.GetWindow()), (platform::gdi::Rect{0, 0, 100, h}));
    EXPECT_EQ(platform::GetWindowRect(edit.GetWindow()).Height(), h + 2);
    EXPECT_EQ(text.GetText(), L"Name");
    const std::wstring longText(5000, L'ж'); // no fixed buffer on the way back
    edit.SetText(longText);
    EXPECT_EQ(edit.GetText(), longText);
    // Place takes a position and a size, while Rect holds edges: x 1 plus width 30 gives right 31,
    // and y 2 plus height 10 gives bottom 12.
    EXPECT_TRUE(text.Place(1, 2, 30, 10));
    EXPECT_EQ(platform::GetWindowRect(text.GetWindow()), (platform::gdi::Rect{1, 2, 31, 12}));
}

// The spinner takes the last tenth, but at least a square of the field's height per arrow (up
// to half the field): a finger can hit each arrow on a 240 pixel wide screen.
TEST_F(ControlTest, TheSpinnerTakesTheLastTenthAndAtLeastASquarePerArrow)
{
    struct Case {
        int width, height, list, spinner;
    };
    // Worked cases: 100x20 has a tenth of 10 but needs 2 * 20 = 40, so the list keeps 60. At 60x20
    // the 40 is capped at half, 30. At 800x25 the tenth, 80, exceeds 50 and wins. Zero width gives
    // two empty parts.
    for (Case c : {Case{100, 4, 90, 10}, Case{7, 1, 5, 2}, Case{0, 20, 0, 0}, Case{100, 20, 60, 40},
                   Case{60, 20, 30, 30}, Case{800, 25, 720, 80}, Case{236, 25, 186, 50}}) {
        CCombo combo;
        combo.Create(parent);
        EXPECT_EQ(platform::GetWindowRect(combo.GetWindow()).Height(), 2 * platform::GetTextHeight(parent) - 1);
        ASSERT_TRUE(combo.Place(5, 8, c.width, c.height));
        EXPECT_EQ(platform::GetWindowRect(combo.GetWindow()), (platform::gdi::Rect{5, 8, 5 + c.list, 8 + c.height}))
            << c.width << "x" << c.height;
        // The spinner starts exactly where the list ends and shares its top and height, so the two
        // widths must add up to the width asked for.
        EXPECT_EQ(platform::GetWindowRect(combo.GetUpDown()),
                  (platform::gdi::Rect{5 + c.list, 8, 5 + c.list + c.spinner, 8 + c.height}))
            << c.width << "x" << c.height;
    }
    CEditCombo edit;
    edit.Create(parent);
    EXPECT_TRUE(edit.Place(0, 0, 100, 20));
    EXPECT_FALSE(CCombo().Place(0, 0, 100, 20)); // no windows yet
}

TEST_F(ControlTest, EntriesAreSelectedWhenTheyMatchTheCurrentValue)
{
    CCombo combo;
    combo.Create(parent);
    EXPECT_EQ(combo.GetSelection(), -1);
    EXPECT_EQ(combo.GetSelectedText(), L"");
    combo.AddNumber(5, 6);
    EXPECT_EQ(combo.GetSelection(), -1);
    // Both entries read "5", so only the index shows that the second one, whose number equals the
    // current value, was selected.
    combo.AddNumber(5, 5);
    EXPECT_EQ(combo.GetSelection(), 1);
    EXPECT_EQ(combo.GetSelectedText(), L"5");
    combo.AddItem(L"Metric", L"metric"); // case matters
    EXPECT_EQ(combo.GetSelection(), 1);
    combo.AddItem(L"Nautical", L"Nautical");
    EXPECT_EQ(combo.GetSelectedText(), L"Nautical");
    combo.AddNumber(-12, 0);
    // Entry 4 is the last: "5", "5", "Metric", "Nautical" and "-12" have indices 0 to 4.
    combo.Select(4);
    EXPECT_EQ(combo.GetSelectedText(), L"-12");
    platform::UpDownStep(combo.GetUpDown(), 1); // wraps to the first entry
    EXPECT_EQ(combo.GetSelection(), 0);
}

class ListViewTest : public ControlTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, since the list is created inside the parent it makes.
        ControlTest::SetUp();
        list.Create(parent, false);
        list.AddColumn(L"Key", 40);
        list.AddColumn(L"Command", 100);
    }
    // As a fixture member this object outlives the parent window, which TearDown destroys first.
    CListView list;
};

TEST_F(ListViewTest, ItemsOfAMenuProducerBecomeRowsWithTheirIds)
{
    IListAcceptor& acceptor = list;
    acceptor.AddItem(L"Zoom in", 4096);
    EXPECT_EQ(platform::ListViewGetItemCount(list.GetWindow()), 1);
    EXPECT_EQ(platform::ListViewGetItemParam(list.GetWindow(), 0), 4096);
    EXPECT_EQ(platform::ListViewGetItemText(list.GetWindow(), 0, 0), L"Zoom in");

    IListAcceptor2& table = list;
    for (int i = 0; i < 3; ++i)
        table.AddItem(L"x", i + 1, 0, 100 + i);
    // Column 0 inserts a row rather than overwriting one: the earlier row 3 moves to 4.
    EXPECT_EQ(table.AddItem(L"row three", 3, 0, 0), 3);
    EXPECT_EQ(platform::ListViewGetItemParam(list.GetWindow(), 3), 3); // parameter 0: the row
    // For a later column the result is no row index but success: 1 when the row exists, 0 when it
    // does not.
    EXPECT_EQ(table.AddItem(L"second cell", 3, 1, 0), 1);
    EXPECT_EQ(table.AddItem(L"no row", 40, 1, 0), 0);
    EXPECT_EQ(platform::ListViewGetItemText(list.GetWindow(), 3, 1), L"second cell");
    // One row, three from the loop and one inserted make five, so the appended row gets index 5.
    EXPECT_EQ(table.AddItem(L"far", 1000, 0, 7), 5); // beyond the end: appended

    list.SetCurrentRow(2);
    table.SetCurrentItemText(L"current", 1);
    EXPECT_EQ(platform::ListViewGetItemText(list.GetWindow(), 2, 1), L"current");
}

TEST_F(ListViewTest, WithoutASelectionNothingIsDeletedOrRewritten)
{
    list.AddItem(L"a", 10);
    list.AddItem(L"b", 20);
    // A negative value means no selection, so ids stored in rows need to be non-negative to be
    // told apart from it.
    EXPECT_LT(list.GetSelectedParam(), 0);
    list.DeleteSelected();
    list.UpdateSelectedItem(L"changed");
    EXPECT_EQ(platform::ListViewGetItemCount(list.GetWindow()), 2);
    EXPECT_EQ(platform::ListViewGetItemText(list.GetWindow(), 0, 0), L"a");

    platform::ListViewSelectItem(list.GetWindow(), 1);
    EXPECT_EQ(list.GetSelectedParam(), 20);
    list.UpdateSelectedItem(L"B");
    EXPECT_EQ(platform::ListViewGetItemText(list.GetWindow(), 1, 0), L"B");
    list.DeleteSelected();
    EXPECT_EQ(platform::ListViewGetItemCount(list.GetWindow()), 1);
    EXPECT_EQ(platform::ListViewGetItemParam(list.GetWindow(), 0), 10);
}

TEST_F(ListViewTest, KeyBindingsListAndRefreshRowByRow)
{
    CKeymap keymap;
    keymap.AddCommand(4103, L"Zoom in");
    keymap.AddCommand(4104, L"Zoom out");
    keymap.AddCommand(4105, L"Left");
    keymap.Bind(4104, '5');
    keymap.ListBindings(list);
    const HWND w = list.GetWindow();
    // The later checks index rows 0 to 2, so a wrong count ends the test here.
    ASSERT_EQ(platform::ListViewGetItemCount(w), 3);
    EXPECT_EQ(platform::ListViewGetItemText(w, 0, 1), L"Zoom in");
    EXPECT_EQ(platform::ListViewGetItemText(w, 1, 0), L"5");
    EXPECT_EQ(platform::ListViewGetItemText(w, 1, 1), L"Zoom out");
    EXPECT_EQ(platform::ListViewGetItemParam(w, 2), 4105);

    keymap.Bind(4103, 0x77);
    keymap.Bind(4105, 0x41);
    // The keys of rows 0 and 2 are rewritten while the command names in column 1 stay; 0x41 is 65
    // in decimal, hence "#65".
    list.RefreshItems(keymap);
    EXPECT_EQ(platform::ListViewGetItemText(w, 0, 0), L"*");
    EXPECT_EQ(platform::ListViewGetItemText(w, 2, 0), L"#65");
    EXPECT_EQ(platform::ListViewGetItemText(w, 2, 1), L"Left");
}

} // namespace
