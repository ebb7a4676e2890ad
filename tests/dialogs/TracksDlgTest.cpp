// The tracks dialog over the application's track list: the rows sorted by name while each
// keeps the index of its track, unloading that renumbers the rows below it, the statistics
// of the chosen track, following a track as the route, and the actions without a selection.
#include "dialogs/InfoDlg.h"
#include "dialogs/TrackInfoText.h"
#include "dialogs/TracksDlg.h"
#include "foundation/GlobalLock.h"
#include "tests/dialogs/AppDialogTest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace dialogs_test;

namespace {

class TracksDlgTest : public AppDialogTest {
protected:
    // Tracks B, A and C, loaded in that order, with 1, 2 and 3 points.
    void LoadThree()
    {
        CGlobalLock lock;
        CTrackList& list = app_->GetTrackList();
        int n = 1;
        for (const wchar_t* name : {L"B", L"A", L"C"}) {
            const int index = list.AddTrack(name);
            for (int i = 0; i < n; ++i)
                list.GetTrack(index).InsertPoint(i, GeoPoint{100000 * n + 1000 * i, 5000000 + 2000 * i});
            ++n;
        }
    }
    void Run(std::function<void(CTracksDlg&, HWND list)> driver)
    {
        Drive(L"Tracks", [&](HWND w) {
            CTracksDlg& d = Dlg<CTracksDlg>(w);
            driver(d, d.GetList().GetWindow());
        });
        app_->ShowTracksDialog();
    }
    // The lines of the track information for the loaded track at the index.
    Rows InfoOf(int index)
    {
        std::wstring text;
        {
            CGlobalLock lock;
            text = BuildTrackInfoText(app_->GetTrackList().GetTrack(index));
        }
        Rows rows;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos)
                end = text.size();
            if (end > start)
                rows.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return rows;
    }
    // Chooses "Information" and returns the lines shown and the owner of the information.
    std::pair<Rows, HWND> Information(CTracksDlg& d)
    {
        Rows rows;
        HWND owner = nullptr;
        Drive(L"Track info", [&](HWND w) {
            rows = RowsOf(Dlg<CInfoDlg>(w).GetList().GetWindow());
            owner = platform::HandleOf(platform::WidgetOf(w)->parentWidget());
            PressSoftKey(Dlg(w), CMADialog::kSoftKeyLeft);
        });
        ChooseFromMenu(d, CTracksDlg::kCmdInformation);
        drivers_.erase(L"Track info");
        return {rows, owner};
    }
    std::vector<std::wstring> TrackNames()
    {
        std::vector<std::wstring> names;
        CGlobalLock lock;
        app_->GetTrackList().EnumTrackNames([&](const std::wstring& name, int) { names.push_back(name); });
        return names;
    }
};

} // namespace

TEST_F(TracksDlgTest, TracksAreListedByNameAndInformationShowsTheChosenOne)
{
    LoadThree();
    Run([&](CTracksDlg& d, HWND list) {
        EXPECT_EQ(platform::GetWindowText(d.GetDialogWindow()), L"Tracks");
        EXPECT_EQ(RowsOf(list), (Rows{L"A", L"B", L"C"}));
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyLeft), L"Done");
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyRight), L"Menu");
        EXPECT_EQ(Snapshot(d.GetMenu().GetHandle()),
                  (std::vector<MenuEntry>{{1000, L"Unload", false, {}},
                                          {1001, L"Information", false, {}},
                                          {1002, L"Follow", false, {}}}));
        EXPECT_TRUE(platform::HasFocus(list));
        Grab(d.GetDialogWindow(), "tracks");

        Select(list, L"A");
        const auto [rows, owner] = Information(d);
        EXPECT_EQ(rows, InfoOf(1));
        EXPECT_NE(std::find(rows.begin(), rows.end(), L"Name: A "), rows.end());
        EXPECT_EQ(owner, d.GetDialogWindow()) << "the statistics open over the tracks dialog";
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
}

TEST_F(TracksDlgTest, UnloadingATrackKeepsTheOtherRowsNamingTheirTracks)
{
    LoadThree();
    Run([&](CTracksDlg& d, HWND list) {
        Select(list, L"A");
        ChooseFromMenu(d, CTracksDlg::kCmdUnload);
        EXPECT_EQ(RowsOf(list), (Rows{L"B", L"C"}));
        EXPECT_EQ(TrackNames(), (std::vector<std::wstring>{L"B", L"C"}));

        // C was the third track and is the second now: its row follows.
        Select(list, L"C");
        const auto [rows, owner] = Information(d);
        EXPECT_NE(std::find(rows.begin(), rows.end(), L"Name: C "), rows.end());
        EXPECT_EQ(rows, InfoOf(1));

        // B, below the removed one, kept its index.
        Select(list, L"B");
        ChooseFromMenu(d, CTracksDlg::kCmdUnload);
        EXPECT_EQ(TrackNames(), (std::vector<std::wstring>{L"C"}));
        Select(list, L"C");
        ChooseFromMenu(d, CTracksDlg::kCmdUnload);
        EXPECT_TRUE(TrackNames().empty());
        EXPECT_TRUE(RowsOf(list).empty());
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
}

TEST_F(TracksDlgTest, FollowMakesTheTrackTheRouteAndTheDialogStaysOpen)
{
    LoadThree();
    bool stillOpen = false;
    Run([&](CTracksDlg& d, HWND list) {
        Select(list, L"C");
        ChooseFromMenu(d, CTracksDlg::kCmdFollow);
        stillOpen = platform::IsDialogOpen(d.GetDialogWindow());
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(app_->GetNavigateMode(), CMapApp::navRoute);
    CGlobalLock lock;
    const CTrack& route = app_->GetTrackList().GetRoute();
    ASSERT_EQ(route.GetPointCount(), 3);
    EXPECT_EQ(route.GetPoint(2), (GeoPoint{302000, 5004000}));
}

TEST_F(TracksDlgTest, WithoutASelectionOrAnyTrackTheActionsDoNothing)
{
    // No loaded tracks: an empty list, and every action is harmless.
    Run([&](CTracksDlg& d, HWND list) {
        EXPECT_TRUE(RowsOf(list).empty());
        for (unsigned command : {CTracksDlg::kCmdUnload, CTracksDlg::kCmdInformation, CTracksDlg::kCmdFollow})
            ChooseFromMenu(d, command);
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    EXPECT_EQ(app_->GetNavigateMode(), CMapApp::navNone);

    LoadThree();
    Run([&](CTracksDlg& d, HWND list) {
        EXPECT_EQ(RowsOf(list), (Rows{L"A", L"B", L"C"}));
        platform::ListViewSelectItem(list, -1);
        for (unsigned command : {CTracksDlg::kCmdUnload, CTracksDlg::kCmdInformation, CTracksDlg::kCmdFollow})
            ChooseFromMenu(d, command);
        EXPECT_EQ(RowsOf(list), (Rows{L"A", L"B", L"C"}));
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    EXPECT_EQ(TrackNames(), (std::vector<std::wstring>{L"B", L"A", L"C"}));
    EXPECT_EQ(app_->GetNavigateMode(), CMapApp::navNone);
    // Done ends the dialog with 0, and the track list command opens it.
    bool opened = false;
    Drive(L"Tracks", [&](HWND w) {
        opened = true;
        PressSoftKey(Dlg(w), CMADialog::kSoftKeyLeft);
    });
    app_->OnCommand(4099);
    EXPECT_TRUE(opened);
}

// A GPX track whose own name holds '/' keeps it whole in its row: only the file's path is split
// into file and folder. A list of that one track reaches it by the keys alone: the row is
// selected once the list has the focus.
TEST_F(TracksDlgTest, ATrackNamedWithSlashesShowsItsNameAndTheOnlyRowIsSelected)
{
    const std::wstring home = platform::FromUtf8(std::getenv("HOME"));
    struct Case {
        std::wstring name, row;
    } cases[] = {
        {L"Ride 14/05/2023 - " + home + L"/Documents/ride.gpx", L"Ride 14/05/2023 - ride.gpx (~/Documents)"},
        {L"A - /B - /media/card/t.gpx", L"A - /B - t.gpx (/media/card)"},
        {L"Walk - " + home + L"/w.gpx", L"Walk - w.gpx (~)"},
        {home + L"/Tracks/2023.05.14.plt", L"2023.05.14.plt (~/Tracks)"},
        {L"Unsaved route", L"Unsaved route"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTracksDlg::RowText(c.name), c.row) << platform::ToUtf8(c.name);

    const std::filesystem::path file = std::filesystem::path(platform::ToUtf8(home)) / "Documents" / "ride.gpx";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><name>Ride 14/05/2023</name><trkseg>"
                           "<trkpt lat=\"48.1\" lon=\"11.5\"></trkpt><trkpt lat=\"48.2\" lon=\"11.6\"></trkpt>"
                           "</trkseg></trk></gpx>";
    ASSERT_EQ(app_->GetTrackList().LoadGpxFile(platform::FromUtf8(file.string())), 0);
    Run([&](CTracksDlg& d, HWND list) {
        EXPECT_EQ(RowsOf(list), (Rows{L"Ride 14/05/2023 - ride.gpx (~/Documents)"}));
        EXPECT_EQ(platform::ListViewGetSelectionMark(list), 0) << "the only row is selected";
        const auto [rows, owner] = Information(d);
        EXPECT_EQ(rows, InfoOf(0));
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
}
