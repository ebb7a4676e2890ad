// The dialogs that only show a list: a text as lines, the last NMEA sentence of every kind
// (with saving them through the file chooser), and paging with the '9' and '7' keys.
#include "dialogs/InfoDlg.h"
#include "dialogs/NmeaCommandsDlg.h"
#include "gps/NMEAParser.h"
#include "platform/controls/KeyCodes.h"
#include "tests/dialogs/DialogsTestSupport.h"
#include "ui/FileDlg.h"

#include <fstream>
#include <sstream>
#include <string>

using namespace dialogs_test;

namespace {

// Each test registers its actions under a window caption with Drive and then calls DoModal, which
// runs them against the open dialog. Values the drivers catch by reference are compared after
// DoModal returns. The fixture adds the registry key of the file chooser, needed because the NMEA
// dialog saves through it.
class ListDialogsTest : public DialogTest {
protected:
    void SetUp() override
    {
        // The base goes first, because key_ is null until it has created the key.
        DialogTest::SetUp();
        SetFileDlgRegistryKey(key_);
    }
    void TearDown() override
    {
        // The chooser lets go of the key before the base closes it.
        SetFileDlgRegistryKey(nullptr);
        DialogTest::TearDown();
    }

    static void FeedText(CNMEAParser& parser, const std::string& text) { parser.Feed(text.data(), text.size()); }
};

// A file that cannot be opened gives an empty string, so a save that wrote nothing fails as a
// plain mismatch.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST_F(ListDialogsTest, TheInformationDialogShowsTheLinesOfItsTextWithoutTheBlankOnes)
{
    CInfoDlg dialog;
    dialog.SetTitle(L"Track info");
    // Two empty lines follow the heading and one follows the partial length. Those three go, while
    // the two lines holding one space stay, which leaves six rows.
    dialog.SetBody(L"Name: \n \n-- Raw lengths --\n\n\nFull: 17 m\nPartial: 0 m\n\n \n");
    Rows rows;
    Drive(L"Track info", [&](HWND w) {
        rows = RowsOf(dialog.GetList().GetWindow());
        EXPECT_EQ(platform::MenuBarGetButtonText(dialog.GetMenuBar(), CMADialog::kSoftKeyLeft), L"Ok");
        EXPECT_TRUE(platform::HasFocus(dialog.GetList().GetWindow()));
        Grab(w, "info");
        PressSoftKey(dialog, CMADialog::kSoftKeyLeft);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), 1);
    // Lines that hold a space stay: only empty lines go.
    EXPECT_EQ(rows, (Rows{L"Name: ", L" ", L"-- Raw lengths --", L"Full: 17 m", L"Partial: 0 m", L" "}));

    // The one object shows whatever its last caller set.
    dialog.SetTitle(L"Other");
    dialog.SetBody(L"");
    // The rows still hold the six lines of the first run, so finding them empty proves that this
    // driver ran and read the list again.
    Drive(L"Other", [&](HWND) { rows = RowsOf(dialog.GetList().GetWindow()); });
    dialog.DoModal(nullptr);
    EXPECT_TRUE(rows.empty());
}

TEST_F(ListDialogsTest, NineAndSevenPageTheListsOfTheNmeaDialogButNotOfTheInformationDialog)
{
    std::wstring body;
    for (int i = 0; i < 80; ++i)
        body += L"line " + std::to_wstring(100 + i) + L"\n";
    CInfoDlg info;
    info.SetTitle(L"Info");
    info.SetBody(body);
    int infoRow = -1;
    Drive(L"Info", [&](HWND) {
        const HWND list = info.GetList().GetWindow();
        platform::ListViewSelectItem(list, 0);
        // Three presses are needed: if the keys did page, a '9' and a '7' alone would end on row 0
        // again and hide it, while the last '9' leaves the mark further down.
        Key(list, '9', L"9");
        Key(list, '7', L"7");
        Key(list, '9', L"9");
        infoRow = platform::ListViewGetSelectionMark(list);
    });
    info.DoModal(nullptr);
    EXPECT_EQ(infoRow, 0);

    CNMEAParser parser;
    std::string stream;
    for (char a = 'A'; a <= 'Z'; ++a)
        for (char b = 'A'; b <= 'C'; ++b)
            stream += std::string("$GP") + a + b + "X,1,2,3\r\n";
    FeedText(parser, stream);
    // The loops make 26 * 3 = 78 kinds, from GPAAX to GPZCX. The check makes sure that the list is
    // long enough to page.
    ASSERT_GT(parser.GetSentenceKindCount(), 40u);
    CNmeaCommandsDlg nmea;
    nmea.SetParser(&parser);
    int down = -1, up = -1;
    Drive(L"NMEA commands", [&](HWND) {
        const HWND list = nmea.GetList().GetWindow();
        platform::ListViewSelectItem(list, 0);
        Key(list, '9', L"9");
        down = platform::ListViewGetSelectionMark(list);
        Key(list, '7', L"7");
        up = platform::ListViewGetSelectionMark(list);
    });
    nmea.DoModal(nullptr);
    // Only the direction is checked, as the number of rows in a page depends on the height of the
    // list.
    EXPECT_GT(down, 0);
    EXPECT_EQ(up, 0);
}

TEST_F(ListDialogsTest, TheNmeaDialogListsTheLastSentenceOfEachKindSortedAndSavesThem)
{
    CNMEAParser parser;
    CNmeaCommandsDlg dialog;
    dialog.SetParser(&parser);

    // Before any sentence arrived the list is empty.
    Rows rows{L"not filled"};
    // The placeholder row must be gone afterwards, so a driver that never ran cannot pass for an
    // empty list.
    Drive(L"NMEA commands", [&](HWND) { rows = RowsOf(dialog.GetList().GetWindow()); });
    EXPECT_EQ(dialog.DoModal(nullptr), 0);
    EXPECT_TRUE(rows.empty());

    // GPGGA comes twice and in the middle: the later text must replace the earlier one, and the
    // rows must follow the names, not the order of arrival.
    FeedText(parser, "$GPRMC,1\r\n$GPGGA,old\r\n$GPGSV,3\r\n$GPGGA,new\r\n");
    TempDir folder;
    const std::wstring root = platform::FromUtf8(folder.path().string());
    bool openAfterCancel = false;
    bool cancelled = false;
    Drive(L"Select file/folder", [&](HWND w) {
        // One driver serves both openings of the chooser: the flag is false at the first, which is
        // cancelled, and true at the second, which gets a file name.
        if (!cancelled) {
            cancelled = true;
            PressSoftKey(Dlg(w), CFileDlg::kSoftKeyRight);
            return;
        }
        CFileDlg& chooser = Dlg<CFileDlg>(w);
        chooser.GetNameField().SetText(root + L"/sentences.txt");
        PressSoftKey(chooser, CMADialog::kSoftKeyLeft);
    });
    Drive(L"NMEA commands", [&](HWND w) {
        rows = RowsOf(dialog.GetList().GetWindow());
        // The chooser runs nested inside this press, so its driver has finished when the call
        // returns and the next line sees the state after the cancel.
        PressSoftKey(dialog, CMADialog::kSoftKeyRight); // Save, cancelled
        openAfterCancel = platform::IsDialogOpen(w);
        PressSoftKey(dialog, CMADialog::kSoftKeyRight); // Save into a file
        EXPECT_TRUE(platform::IsDialogOpen(w));
        PressSoftKey(dialog, CMADialog::kSoftKeyLeft);  // Done
        EXPECT_FALSE(platform::IsDialogOpen(w));
    });
    EXPECT_EQ(dialog.DoModal(nullptr), 0);
    EXPECT_TRUE(openAfterCancel);
    EXPECT_EQ(rows, (Rows{L"GPGGA,new", L"GPGSV,3", L"GPRMC,1"}));
    EXPECT_EQ(ReadFile(folder / "sentences.txt"), "GPGGA,new\nGPGSV,3\nGPRMC,1\n");
}

// A file that cannot be written is said once, with its path and the reason; the dialog stays.
TEST_F(ListDialogsTest, TheNmeaDialogSaysOnceWhenTheFileCannotBeWritten)
{
    CNMEAParser parser;
    FeedText(parser, "$GPRMC,1\r\n");
    CNmeaCommandsDlg dialog;
    dialog.SetParser(&parser);
    TempDir folder;
    // The folder "missing" is never created, so the file in it cannot be opened for writing.
    const std::wstring target = platform::FromUtf8((folder.path() / "missing" / "sentences.txt").string());
    Drive(L"Select file/folder", [&](HWND w) {
        CFileDlg& chooser = Dlg<CFileDlg>(w);
        chooser.GetNameField().SetText(target);
        PressSoftKey(chooser, CMADialog::kSoftKeyLeft);
    });
    bool open = false;
    Drive(L"NMEA commands", [&](HWND w) {
        PressSoftKey(dialog, CMADialog::kSoftKeyRight);
        open = platform::IsDialogOpen(w);
        PressSoftKey(dialog, CMADialog::kSoftKeyLeft);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), 0);
    EXPECT_TRUE(open);
    // This has to stop the test when it fails, since the next check reads the first box.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].text.find(target), std::wstring::npos) << platform::ToUtf8(boxes_[0].text);
    // The failed save must not create the folder on its way either.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}
