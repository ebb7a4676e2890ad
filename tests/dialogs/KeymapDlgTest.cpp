// The key map dialog over the main menu's key map: binding a key to the selected command
// (taken from every other command, saved at once, working in the main window at once), keys
// pressed without a selection, "Set key" pressed twice, key names, and rows of commands that
// share a text.
#include "dialogs/KeymapDlg.h"

#include "app/MapApp.h"
#include "platform/controls/KeyCodes.h"
#include "tests/dialogs/DialogsTestSupport.h"
#include "ui/Keymap.h"
#include "ui/Menu.h"

using namespace dialogs_test;

namespace {

constexpr int kZoomIn = 4101;
constexpr int kUp = 4107;

// Fixture over the global key map. Each test gets a freshly registered map bound to the temporary
// settings key, changes it through a real dialog inside Run, then asks the map itself, or the
// stored value, what came of it.
class KeymapDlgTest : public DialogTest {
protected:
    void SetUp() override
    {
        // Must come first: it opens key_, which the key map is given below.
        DialogTest::SetUp();
        CKeymap& keymap = GetCurrentKeymap();
        // The map is one object for the whole process, so assigning an empty one keeps the
        // bindings of an earlier test out of this one.
        keymap = CKeymap();
        keymap.SetRegistryKey(key_);
        // As the main menu registers its commands; the two "Settings" share a text.
        for (auto [id, name] : std::initializer_list<std::pair<int, const wchar_t*>>{
                 {kZoomIn, L"Zoom in"}, {4102, L"Zoom out"}, {4105, L"Left"}, {4106, L"Right"}, {kUp, L"Up"},
                 {4108, L"Down"}, {4109, L"Click"}, {4127, L"Settings"}, {4128, L"Settings"}})
            keymap.AddCommand(id, name);
        // Loading comes last because it needs both the registry key and the registered commands.
        // With nothing stored yet, the arrows and the action key come out bound and the other
        // commands have no key.
        keymap.Load();
    }
    void TearDown() override
    {
        // The global map outlives the test, so it must let go of key_ before the base class closes
        // that key.
        GetCurrentKeymap() = CKeymap();
        DialogTest::TearDown();
    }

    // Opens the dialog and runs the driver inside DoModal, so whatever the driver checks happens
    // while the dialog is open. Capturing the driver by reference works because DoModal returns
    // before Run does, and the next Run replaces the entry for this caption.
    void Run(std::function<void(CKeymapDlg&, HWND list)> driver)
    {
        // One dialog object serves every Run of every test, so a test must not count on a newly
        // built one.
        static CKeymapDlg dialog;
        Drive(L"Key map", [&](HWND) { driver(dialog, dialog.GetList().GetWindow()); });
        dialog.DoModal(nullptr);
    }
    // Looks in column 1, since column 0 holds the key name; FindRow compares column 0 and would
    // not find a command. The first match wins, so for "Settings" this can only reach row 7, not
    // row 8.
    static void SelectCommand(HWND list, const std::wstring& name)
    {
        for (int r = 0; r < platform::ListViewGetItemCount(list); ++r)
            if (platform::ListViewGetItemText(list, r, 1) == name) {
                platform::ListViewSelectItem(list, r);
                return;
            }
        // This ends only the helper. The caller's driver goes on with whatever selection it had.
        FAIL() << "no row for " << platform::ToUtf8(name);
    }
    uint32_t StoredKeymapSize()
    {
        // No buffer is passed, so the query yields only the size of the value. The zero stands
        // when the query leaves it untouched.
        uint32_t size = 0;
        platform::RegQueryValue(key_, L"Keymap", nullptr, nullptr, &size);
        return size;
    }
};

} // namespace

TEST_F(KeymapDlgTest, TheUpArrowMovesFromUpToZoomInAndWorksInTheMainWindowAtOnce)
{
    Run([&](CKeymapDlg& d, HWND list) {
        EXPECT_EQ(platform::GetWindowText(d.GetDialogWindow()), L"Key map");
        // Rows follow the order of registration, and a command without a key has an empty first
        // cell, hence the leading " | ".
        EXPECT_EQ(RowsOf(list), (Rows{L" | Zoom in", L" | Zoom out", L"left | Left", L"right | Right", L"up | Up",
                                      L"down | Down", L"action | Click", L" | Settings", L" | Settings"}));
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyLeft), L"Done");
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyRight), L"Set key");
        SelectCommand(list, L"Zoom in");
        PressSoftKey(d, CMADialog::kSoftKeyRight);
        EXPECT_TRUE(d.IsWaitingForKey());
        // Sent to the list, which would normally move its selection on this key; while the dialog
        // waits, the key is bound instead.
        Key(list, platform::VK_UP);
        EXPECT_FALSE(d.IsWaitingForKey());
        EXPECT_EQ(RowsOf(list)[0], L"up | Zoom in");
        // A key belongs to one command at a time: giving it to row 0 empties the key cell of row
        // 4.
        EXPECT_EQ(RowsOf(list)[4], L" | Up");
        EXPECT_EQ(platform::ListViewGetSelectionMark(list), 0) << "the captured key does not move the selection";
        Grab(d.GetDialogWindow(), "keymap");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    EXPECT_EQ(GetCurrentKeymap().TranslateKey(platform::VK_UP), kZoomIn);
    // Saved at once, one record per registered command.
    EXPECT_EQ(StoredKeymapSize(), 9u * 6u);
    // A second map on the same registry key shows that the binding was really stored. It registers
    // two of the nine commands, so loading must also cope with records of commands it does not
    // know.
    CKeymap reread;
    reread.SetRegistryKey(key_);
    reread.AddCommand(kZoomIn, L"Zoom in");
    reread.AddCommand(kUp, L"Up");
    reread.Load();
    EXPECT_EQ(reread.TranslateKey(platform::VK_UP), kZoomIn);

    // While the monitors fill the screen the arrows keep scrolling.
    GetCurrentKeymap().SetFixedNavigationKeys(true);
    // The user's binding to "Zoom in" is still in the map, but the fixed navigation keys take
    // precedence over it.
    EXPECT_EQ(GetCurrentKeymap().TranslateKey(platform::VK_UP), kUp);
}

TEST_F(KeymapDlgTest, AKeyPressedWithoutASelectionIsTakenFromEveryCommand)
{
    Run([&](CKeymapDlg& d, HWND list) {
        // Row -1 leaves no row selected, so the captured key has no command to go to.
        platform::ListViewSelectItem(list, -1);
        PressSoftKey(d, CMADialog::kSoftKeyRight);
        Key(list, platform::VK_LEFT);
        EXPECT_EQ(RowsOf(list)[2], L" | Left");
    });
    // The key lost its old owner and gained none, and -1 is the answer for an unbound key.
    EXPECT_EQ(GetCurrentKeymap().TranslateKey(platform::VK_LEFT), -1);
    // Commands without a key are stored too, so the size stays at 9 * 6 = 54 bytes.
    EXPECT_EQ(StoredKeymapSize(), 9u * 6u);
}

TEST_F(KeymapDlgTest, SetKeyTwiceCapturesOneKeyAndTheNextKeyMovesInTheList)
{
    Run([&](CKeymapDlg& d, HWND list) {
        SelectCommand(list, L"Zoom out");
        PressSoftKey(d, CMADialog::kSoftKeyRight);
        // The second press neither cancels the waiting nor asks for a second key: the '5' is still
        // captured, and the key after it is not.
        PressSoftKey(d, CMADialog::kSoftKeyRight);
        Key(list, '5', L"5");
        EXPECT_EQ(RowsOf(list)[1], L"5 | Zoom out");
        // Not waiting any more: the arrow moves the selection and binds nothing.
        Key(list, platform::VK_DOWN);
        // Row 1 was selected, so one step down gives row 2.
        EXPECT_EQ(platform::ListViewGetSelectionMark(list), 2);
        EXPECT_EQ(RowsOf(list)[2], L"left | Left");
        // A digit is no command in this dialog: it neither pages nor closes.
        Key(list, '9', L"9");
        EXPECT_EQ(platform::ListViewGetSelectionMark(list), 2);
        EXPECT_TRUE(platform::IsDialogOpen(d.GetDialogWindow()));
    });
    EXPECT_EQ(GetCurrentKeymap().TranslateKey('5'), 4102);
}

TEST_F(KeymapDlgTest, KeyNamesOfDigitsStarAndOthersAndTheOkButtonBindsEnter)
{
    struct Case {
        int key;
        std::wstring text;
        // Digits and the star show as themselves, other keys without a name as "#" and the decimal
        // key code: 'A' is 65 and F3 is 114. The typed text "a" plays no part in the name.
        std::wstring shown;
    } cases[] = {{'7', L"7", L"7"}, {platform::VK_STAR, L"*", L"*"}, {'A', L"a", L"#65"}, {platform::VK_F3, L"", L"#114"}};
    // The map is not reset between the cases, so each new key also has to replace the previous one
    // of "Zoom in".
    for (const Case& c : cases) {
        Run([&](CKeymapDlg& d, HWND list) {
            SelectCommand(list, L"Zoom in");
            PressSoftKey(d, CMADialog::kSoftKeyRight);
            Key(list, c.key, c.text);
            EXPECT_EQ(RowsOf(list)[0], c.shown + L" | Zoom in");
        });
        EXPECT_EQ(GetCurrentKeymap().TranslateKey(c.key), kZoomIn) << platform::ToUtf8(c.shown);
    }
    // The shell's Ok (command 1) is the action key: bound while waiting, nothing otherwise.
    Run([&](CKeymapDlg& d, HWND list) {
        SelectCommand(list, L"Zoom out");
        platform::SendMessage(d.GetDialogWindow(), platform::WM_COMMAND, CMADialog::kCmdOk, 0);
        EXPECT_EQ(RowsOf(list)[1], L" | Zoom out");
        EXPECT_TRUE(platform::IsDialogOpen(d.GetDialogWindow()));
        PressSoftKey(d, CMADialog::kSoftKeyRight);
        platform::SendMessage(d.GetDialogWindow(), platform::WM_COMMAND, CMADialog::kCmdOk, 0);
        EXPECT_EQ(RowsOf(list)[1], L"action | Zoom out");
        EXPECT_EQ(RowsOf(list)[6], L" | Click");
    });
    // The key shown as "action" is VK_RETURN, so Enter now runs "Zoom out" and no longer "Click".
    EXPECT_EQ(GetCurrentKeymap().TranslateKey(platform::VK_RETURN), 4102);
}

TEST_F(KeymapDlgTest, CommandsSharingATextKeepTheirOwnKeys)
{
    Run([&](CKeymapDlg& d, HWND list) {
        // Selected by index because the text is ambiguous: row 8 is the second "Settings", command
        // 4128. Binding by text instead of id could change row 7.
        platform::ListViewSelectItem(list, 8);
        PressSoftKey(d, CMADialog::kSoftKeyRight);
        Key(list, '8', L"8");
        EXPECT_EQ(RowsOf(list)[7], L" | Settings");
        EXPECT_EQ(RowsOf(list)[8], L"8 | Settings");
    });
    EXPECT_EQ(GetCurrentKeymap().TranslateKey('8'), 4128);
}

TEST_F(KeymapDlgTest, TheLauncherOpensTheDialogOverTheMainMenusKeyMap)
{
    CMapApp app;
    Rows rows;
    Drive(L"Key map", [&](HWND w) { rows = RowsOf(Dlg<CKeymapDlg>(w).GetList().GetWindow()); });
    app.ShowKeymapDialog();
    // One row for each of the nine commands that SetUp registered.
    EXPECT_EQ(rows.size(), 9u);
}
