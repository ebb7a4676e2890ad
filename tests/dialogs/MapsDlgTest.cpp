// The maps dialog opened by its launcher over a real application and its atlas: switching a
// map off and on, unloading one or all, centring the view, the information box, the keys 1 to
// 5 and the debug-only "Dump".
#include "app/MapApp.h"
#include "dialogs/DialogText.h"
#include "dialogs/MapsDlg.h"
#include "foundation/Options.h"
#include "platform/controls/KeyCodes.h"
#include "platform/gdi/GuiApplication.h"
#include "tests/app/AppTestSupport.h"
#include "tests/dialogs/DialogsTestSupport.h"

#include <filesystem>

using namespace dialogs_test;

namespace {

namespace fs = std::filesystem;

// Runs the maps dialog inside a real CMapApp and compares its list with what the atlas, the
// painter and the message boxes hold. SetUp loads the town map, then the grid map, and waits for a
// paint. A test passes Run a driver that selects rows and sends keys or menu commands while
// ShowMapsDialog has the dialog open, and checks the lasting effects after Run returns. Rows are
// looked up by text that includes the "+ " or "- " mark, so a selection must name the state the
// map is in at that moment. The row text test at the end needs no application.
class MapsDlgTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        platform::gdi::EnsureGuiApplication();
        for (const char* name : {"town.img", "grid.img"})
            fs::copy_file(fs::path(TOLMO_TEST_DATA) / "img" / name, maps_ / name);
        town_ = platform::FromUtf8((maps_ / "town.img").string());
        grid_ = platform::FromUtf8((maps_ / "grid.img").string());
        // The rows show the file name first, then the folder.
        townRow_ = L"town.img (" + platform::FromUtf8(maps_.path().string()) + L")";
        gridRow_ = L"grid.img (" + platform::FromUtf8(maps_.path().string()) + L")";
        app_ = std::make_unique<CMapApp>();
        window_ = std::make_unique<platform::window::CMainWindow>(L"Tolmo", *app_);
        ASSERT_TRUE(window_->Create());
        app_->GetGPSPort().Stop();
        ASSERT_TRUE(app_->GetAtlas().AddMap(town_, app_->GetPainter()));
        ASSERT_TRUE(app_->GetAtlas().AddMap(grid_, app_->GetPainter()));
        // The view takes over the centre that the new maps asked for when it paints.
        window_->Show();
        // The count is taken after Show and before Redraw, so the wait below can end only with a
        // paint that was counted after this point.
        const int paints = app_->GetPaintCount();
        app_->GetPainter().Redraw();
        ASSERT_TRUE(app_test::PumpUntil([&] { return app_->GetPaintCount() > paints; }));
    }
    void TearDown() override
    {
        // The options are bound to the application's settings key, which goes with it.
        GetOptions().Set(optDebugMode, false);
        // gtest calls TearDown even when SetUp stopped early, for example because a map file could
        // not be copied, so app_ may still be null here.
        if (app_)
            app_->Exit();
        // The window was built on *app_, so it goes before the application does. The members are
        // declared in the order that gives the same sequence on plain destruction.
        window_.reset();
        app_.reset();
        DialogTest::TearDown();
    }

    // Runs the launcher with `driver` acting on the open dialog.
    void Run(std::function<void(CMapsDlg&, HWND list)> driver)
    {
        // The driver is registered first, because it runs during the ShowMapsDialog call below and
        // not after it.
        Drive(L"Maps", [&](HWND w) {
            CMapsDlg& d = Dlg<CMapsDlg>(w);
            driver(d, d.GetList().GetWindow());
        });
        app_->ShowMapsDialog();
    }
    static void Select(HWND list, const std::wstring& text)
    {
        const int row = FindRow(list, text);
        // A failed ASSERT_ returns from this helper only. The calling driver goes on with whatever
        // row was selected before, so later failures in the same test may just follow from this
        // one.
        ASSERT_GE(row, 0) << platform::ToUtf8(text);
        platform::ListViewSelectItem(list, row);
    }
    // Gives one flag per map in the order of the atlas, which is not the order of the list: the
    // town map was added first and comes first here, while the list starts with the grid map.
    std::vector<bool> Enabled() const
    {
        std::vector<bool> out;
        for (const CAtlasEntry& e : app_->GetAtlas().GetEntries())
            out.push_back(e.enabled);
        return out;
    }

    // The tests work on copies in this folder because a dump writes new files beside the map, such
    // as town.img.TRE.
    TempDir maps_;
    std::wstring town_, grid_;
    std::wstring townRow_, gridRow_;
    std::unique_ptr<CMapApp> app_;
    std::unique_ptr<platform::window::CMainWindow> window_;
};

} // namespace

TEST_F(MapsDlgTest, TwoSwitchesAMapOffInPlaceAndTheNextOpeningSortsItLast)
{
    Run([&](CMapsDlg& d, HWND list) {
        EXPECT_EQ(platform::GetWindowText(d.GetDialogWindow()), L"Maps");
        // Both maps are on, so the names decide the order: grid before town, although town was
        // added first.
        EXPECT_EQ(RowsOf(list), (Rows{L"+ " + gridRow_, L"+ " + townRow_}));
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyLeft), L"Done");
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyRight), L"Menu");
        EXPECT_TRUE(platform::HasFocus(list));
        Select(list, L"+ " + gridRow_);
        Key(list, '2', L"2");
        EXPECT_EQ(RowsOf(list), (Rows{L"- " + gridRow_, L"+ " + townRow_})) << "the row changes where it is";
        Grab(d.GetDialogWindow(), "maps");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    // The flags are in atlas order, so the second one, false, belongs to the grid map.
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, false}));
    Run([&](CMapsDlg& d, HWND list) {
        // The opening sorts anew and puts a map that is off behind those that are on, so grid now
        // follows town. Switching it on again below changes the mark but not the place.
        EXPECT_EQ(RowsOf(list), (Rows{L"+ " + townRow_, L"- " + gridRow_}));
        // The menu's "Activate/deactivate" switches it back on.
        Select(list, L"- " + gridRow_);
        ChooseFromMenu(d, CMapsDlg::kCmdToggle);
        EXPECT_EQ(RowsOf(list), (Rows{L"+ " + townRow_, L"+ " + gridRow_}));
    });
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true}));
}

TEST_F(MapsDlgTest, UnloadingOneOrAllAsksOnlyForAll)
{
    Run([&](CMapsDlg& d, HWND list) {
        Select(list, L"+ " + townRow_);
        Key(list, '1', L"1");
        EXPECT_EQ(RowsOf(list), (Rows{L"+ " + gridRow_}));
        EXPECT_TRUE(boxes_.empty());

        // This is the answer the next message box gets. With No the grid row has to survive; with
        // Yes, set below, the list becomes empty while the dialog stays open.
        answer_ = platform::IDNO;
        Key(list, '5', L"5");
        EXPECT_EQ(RowsOf(list), (Rows{L"+ " + gridRow_}));
        answer_ = platform::IDYES;
        ChooseFromMenu(d, CMapsDlg::kCmdUnloadAll);
        EXPECT_TRUE(RowsOf(list).empty());
        EXPECT_TRUE(platform::IsDialogOpen(d.GetDialogWindow()));
    });
    const Box question{L"Are you sure", L"Unload all", platform::MB_ICONWARNING | platform::MB_YESNO};
    // The two boxes are the refused and the accepted "Unload all". Unloading the single map with
    // key 1 added none.
    EXPECT_EQ(boxes_, (std::vector<Box>{question, question}));
    EXPECT_TRUE(app_->GetAtlas().GetEntries().empty());
}

TEST_F(MapsDlgTest, CentringNeedsASelectedMapAndClosesTheDialog)
{
    const GeoPoint before = app_->GetPainter().GetCenter();
    bool stillOpen = false;
    Run([&](CMapsDlg& d, HWND list) {
        // Index -1 clears the selection, so that key 3 has no map to centre on and must leave both
        // the dialog and the view alone.
        platform::ListViewSelectItem(list, -1);
        Key(list, '3', L"3");
        stillOpen = platform::IsDialogOpen(d.GetDialogWindow());
        // Enter does nothing here, neither do the other actions without a selection.
        Key(list, platform::VK_RETURN, L"\r");
        Key(list, '1', L"1");
        Key(list, '2', L"2");
        Key(list, '4', L"4");
        EXPECT_EQ(RowsOf(list), (Rows{L"+ " + gridRow_, L"+ " + townRow_}));
        EXPECT_TRUE(platform::IsDialogOpen(d.GetDialogWindow()));
        EXPECT_TRUE(boxes_.empty());
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(app_->GetPainter().GetCenter(), before);

    const GeoPoint centre = app_->GetAtlas().GetEntries().front().file.GetCentre();
    // If the view already stood at the centre of the town map, the comparison at the end would
    // pass without any centring, so the two points must differ first.
    ASSERT_NE(centre, before);
    bool closed = false;
    Run([&](CMapsDlg& d, HWND list) {
        Select(list, L"+ " + townRow_);
        Key(list, '3', L"3");
        // The state is read inside the driver, right after the key, to show that key 3 itself
        // closes the dialog and not the end of the run.
        closed = !platform::IsDialogOpen(d.GetDialogWindow());
    });
    EXPECT_TRUE(closed);
    // The main window is active again once the dialog has gone.
    app_->OnActivate(true);
    app_->GetPainter().Redraw();
    // The result of the wait is not used: when the time runs out, the next line compares the same
    // two points and reports them.
    app_test::PumpUntil([&] { return app_->GetPainter().GetCenter() == centre; }, 3000);
    EXPECT_EQ(app_->GetPainter().GetCenter(), centre);
}

TEST_F(MapsDlgTest, InformationTellsTheFileAndWhetherItHasBeenRead)
{
    Run([&](CMapsDlg&, HWND list) {
        Select(list, L"+ " + townRow_);
        Key(list, '4', L"4");
    });
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, L"Map information");
    EXPECT_EQ(boxes_[0].type, platform::MB_ICONINFORMATION | platform::MB_OK);
    // The paint in SetUp may or may not have read this map already, so the expected word is taken
    // from the map's own state instead of being fixed.
    const bool parsed = app_->GetAtlas().GetEntries().front().file.IsParsed();
    EXPECT_EQ(boxes_[0].text, L"Filename: " + town_ + L"\nLoaded: " + (parsed ? L"Yes" : L"No") + L"\n");

    // Reading the subdivisions (as a paint over the map does) makes it "Yes".
    app_->OnActivate(true);
    // The reference must be to the atlas's own map, because the wait below polls it until a paint
    // has changed its state.
    CIMGFile& town = app_->GetAtlas().GetMapById(app_->GetAtlas().GetEntries().front().file.GetMapId());
    if (town.NeedsParsing()) {
        // The view is moved onto the town map so that the next paint covers it and has a reason to
        // read it.
        app_->GetPainter().SetCenter(town.GetCentre(), true);
        app_->GetPainter().Redraw();
        app_test::PumpUntil([&] { return !town.NeedsParsing(); }, 5000);
    }
    ASSERT_FALSE(town.NeedsParsing());
    Run([&](CMapsDlg&, HWND list) {
        Select(list, L"+ " + townRow_);
        Key(list, '4', L"4");
    });
    // boxes_ keeps collecting over both runs, so the second information box is at index 1.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].text, L"Filename: " + town_ + L"\nLoaded: Yes\n");
}

TEST_F(MapsDlgTest, DumpIsOfferedOnlyInDebugModeAndNoKeyReachesIt)
{
    // The entries stand in the order of the keys: key 1 triggers command 1000, and so on up to key
    // 5 for 1004.
    const std::vector<MenuEntry> five{{1000, L"Unload", false, {}},
                                      {1001, L"Activate/deactivate", false, {}},
                                      {1002, L"Center on map", false, {}},
                                      {1003, L"Information", false, {}},
                                      {1004, L"Unload all", false, {}}};
    std::vector<MenuEntry> seen;
    Run([&](CMapsDlg& d, HWND list) {
        seen = Snapshot(platform::MenuBarGetSubMenu(d.GetMenuBar(), CMADialog::kSoftKeyRight));
        // Zero means that the key stands for no command. A sixth menu entry would be the natural
        // target of key 6, so this is where a shortcut for "Dump" would show.
        EXPECT_EQ(d.TranslateKey('6'), 0);
        EXPECT_EQ(d.TranslateKey('9'), CMADialog::kCmdPageDown);
        Select(list, L"+ " + townRow_);
        // Only '6' and '8' are sent. '9' is the page-down key, as checked above, and '7' is
        // skipped as well.
        for (int key = '6'; key <= '9'; ++key)
            if (key != '7' && key != '9')
                Key(list, key, std::wstring(1, static_cast<wchar_t>(key)));
    });
    EXPECT_EQ(seen, five);
    // Looks for a name that starts with "town.img.". The final dot matters: it matches
    // town.img.TRE but not the map file town.img itself, which is in the same folder.
    auto dumped = [&] {
        for (const auto& entry : fs::directory_iterator(maps_.path()))
            if (entry.path().filename().string().rfind("town.img.", 0) == 0)
                return true;
        return false;
    };
    EXPECT_FALSE(dumped());

    // The option is switched on between the two runs, so the second dialog is opened with it
    // already set.
    GetOptions().Set(optDebugMode, true);
    Run([&](CMapsDlg& d, HWND list) {
        seen = Snapshot(platform::MenuBarGetSubMenu(d.GetMenuBar(), CMADialog::kSoftKeyRight));
        Select(list, L"+ " + townRow_);
        ChooseFromMenu(d, CMapsDlg::kCmdDump);
    });
    std::vector<MenuEntry> six = five;
    // "Dump" comes last with the next number, 1005, so the five other entries keep their commands
    // and places.
    six.push_back({1005, L"Dump", false, {}});
    EXPECT_EQ(seen, six);
    EXPECT_TRUE(dumped());
    EXPECT_TRUE(fs::exists(maps_ / "town.img.TRE"));
}

// Rows that name files: the name first, the folder after it, from "~" under the home folder,
// so that two maps of one long folder differ where a narrow screen still shows the row.
TEST(MapRowTextTest, TheFileNameComesFirstAndTheHomeFolderIsATilde)
{
    // The temporary home has to exist before the cases are built, because their paths start with
    // it and "~" stands for it.
    TempHome home;
    const std::wstring h = platform::FromUtf8(home.path().string());
    // A leading "+ " or "- " stays in front and the path is split at its last slash, so "/a.img"
    // becomes "a.img (/)". A text without a slash, or one with nothing after the last slash, comes
    // back unchanged.
    struct Case {
        std::wstring text;
        std::wstring shown;
    } cases[] = {
        {L"+ " + h + L"/Maps/Alps/north.img", L"+ north.img (~/Maps/Alps)"},
        {L"- " + h + L"/south.img", L"- south.img (~)"},
        {h + L"/Tracks/walk.plt", L"walk.plt (~/Tracks)"},
        {L"+ " + h + L"x/other.img", L"+ other.img (" + h + L"x)"}, // a folder beside home, not in it
        {L"+ /media/card/maps/a.img", L"+ a.img (/media/card/maps)"},
        {L"+ /a.img", L"+ a.img (/)"},
        {L"Current route", L"Current route"},
        {L"+ /media/card/", L"+ /media/card/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialogs::RowTextOfPath(c.text), c.shown) << platform::ToUtf8(c.text);
}
