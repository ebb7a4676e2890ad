// The place search and its results: the request built from the typed text (every byte but
// ASCII letters and digits encoded, long texts cut at a whole character), the search dialog
// leaving it as the pending search, and the results dialog centring the map on a place.
#include "dialogs/SearchOSMDlg.h"
#include "foundation/GlobalLock.h"
#include "foundation/TextCodec.h"
#include "tests/dialogs/AppDialogTest.h"

#include <cstring>

using namespace dialogs_test;

namespace {

const std::string kRequestStart = std::string(CSearchOSMDlg::kServiceAddress) + "/namefinder/search.xml?find=";

// The query bytes of a request, decoded again.
std::string DecodedQuery(const std::string& url)
{
    std::string out;
    const std::string query = url.substr(kRequestStart.size());
    for (size_t i = 0; i < query.size(); ++i) {
        if (query[i] == '%' && i + 2 < query.size()) {
            out += static_cast<char>(std::stoi(query.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += query[i];
        }
    }
    return out;
}

class SearchDlgTest : public AppDialogTest {
protected:
    // Two places, as the online worker hands over a reply.
    void ReplyWithTwoPlaces()
    {
        const char reply[] = "<?xml version=\"1.0\"?>\n<searchresults find=\"K\xC3\xB6ln\">\n"
                             "<named type=\"suburb\" name=\"Deutz\" lat=\"50.93\" lon=\"6.97\"/>\n"
                             "<named type=\"city\" name=\"K\xC3\xB6ln\" lat=\"50.94\" lon=\"6.96\"/>\n"
                             "</searchresults>\n";
        app_->ParseSearchReply(reply, static_cast<int>(std::strlen(reply)));
    }
};

} // namespace

TEST(SearchRequest, TheTypedTextIsEncodedByteByByte)
{
    const struct {
        std::wstring typed;
        std::string query;
    } cases[] = {
        {L"K\u00F6ln", "K%C3%B6ln"},
        {L"New York", "New%20York"},
        {L"azAZ09", "azAZ09"},
        {L"-._", "%2D%2E%5F"},
        // Nothing typed can add a parameter, end the request line or leave the path.
        {L"a&b=1#x?y/../z", "a%26b%3D1%23x%3Fy%2F%2E%2E%2Fz"},
        {L"x HTTP/1.0\r\nHost: other", "x%20HTTP%2F1%2E0%0D%0AHost%3A%20other"},
        {L"100%", "100%25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSearchOSMDlg::BuildRequestUrl(c.typed), kRequestStart + c.query) << platform::ToUtf8(c.typed);
}

TEST(SearchRequest, ALongTextIsCutAtAWholeCharacter)
{
    // 1200 letters: the first 999 are sent.
    const std::string letters = DecodedQuery(CSearchOSMDlg::BuildRequestUrl(std::wstring(1200, L'a')));
    EXPECT_EQ(letters, std::string(999, 'a'));

    // 999 characters of four UTF-8 bytes each are more than the request takes: it keeps the
    // whole characters that fit and no piece of the next one.
    const std::string faces = DecodedQuery(CSearchOSMDlg::BuildRequestUrl(std::wstring(999, L'\U0001F600')));
    EXPECT_LE(faces.size(), CSearchOSMDlg::kMaxBytes);
    EXPECT_EQ(faces.size() % 4, 0u);
    EXPECT_EQ(faces.size(), CSearchOSMDlg::kMaxBytes / 4 * 4);
    EXPECT_EQ(Utf8ToWide(faces), std::wstring(faces.size() / 4, L'\U0001F600'));
}

TEST_F(SearchDlgTest, SearchLeavesTheRequestPendingAndAnEmptyFieldKeepsTheDialogOpen)
{
    bool stayed = false;
    Drive(L"Search openstreetmap.org", [&](HWND w) {
        CSearchOSMDlg& d = Dlg<CSearchOSMDlg>(w);
        EXPECT_EQ(d.GetEdit().GetText(), L"");
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyLeft), L"Search");
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyRight), L"Close");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
        stayed = platform::IsDialogOpen(w);
        EXPECT_EQ(app_->GetSearchUrl(), "");
        d.GetEdit().SetText(L"K\u00F6ln");
        Grab(w, "search");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    const int paints = app_->GetPaintCount();
    app_->OnCommand(4205);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(app_->GetSearchUrl(), kRequestStart + "K%C3%B6ln");
    // The map is drawn again (at once, or when the main window is active again), showing the
    // search on its way.
    EXPECT_TRUE(app_test::PumpUntil([&] { return app_->GetPaintCount() > paints || app_->IsPaintPending(); }));

    // The field is empty at every opening; Close sends nothing, Enter searches.
    app_->SetSearchUrl("");
    Drive(L"Search openstreetmap.org", [&](HWND w) {
        CSearchOSMDlg& d = Dlg<CSearchOSMDlg>(w);
        EXPECT_EQ(d.GetEdit().GetText(), L"");
        d.GetEdit().SetText(L"Bonn");
        PressSoftKey(d, CMADialog::kSoftKeyRight);
    });
    app_->ShowSearchOSMDialog();
    EXPECT_EQ(app_->GetSearchUrl(), "");
    Drive(L"Search openstreetmap.org", [&](HWND w) {
        CSearchOSMDlg& d = Dlg<CSearchOSMDlg>(w);
        d.GetEdit().SetText(L"Bonn");
        platform::SendMessage(w, platform::WM_COMMAND, CMADialog::kCmdOk, 0);
    });
    app_->ShowSearchOSMDialog();
    EXPECT_EQ(app_->GetSearchUrl(), kRequestStart + "Bonn");
}

TEST_F(SearchDlgTest, ResultsAreListedByNameAndToMapCentresOnTheChosenPlace)
{
    // Without results the command only says so.
    app_->OnCommand(4206);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], (Box{L"Nothing found", L"Search results", platform::MB_ICONINFORMATION | platform::MB_OK}));

    ReplyWithTwoPlaces();
    int openings = 0;
    bool stayed = false;
    Drive(L"Search results", [&](HWND w) {
        ++openings;
        CSearchResultsDlg& d = Dlg<CSearchResultsDlg>(w);
        const HWND list = d.GetList().GetWindow();
        EXPECT_EQ(RowsOf(list), (Rows{L"Deutz", L"K\u00F6ln"}));
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyLeft), L"To map");
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyRight), L"Close");
        EXPECT_TRUE(platform::HasFocus(list));
        // Results that arrive again while the list is open do not open it a second time.
        app_->OnCommand(4206);
        platform::ListViewSelectItem(list, -1);
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
        stayed = platform::IsDialogOpen(w);
        Select(list, L"K\u00F6ln");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    app_->OnCommand(4206);
    EXPECT_EQ(openings, 1);
    EXPECT_TRUE(stayed) << "To map without a chosen place keeps the list open";
    GeoPoint koeln;
    {
        CGlobalLock lock;
        for (const CWaypoints::CPoint& p : app_->GetSearchResults().GetPoints())
            if (p.m_Name == L"K\u00F6ln")
                koeln = p.m_Position;
    }
    EXPECT_EQ(koeln, GeoPoint(6.96, 50.94));
    app_->OnActivate(true);
    app_->GetPainter().Redraw();
    app_test::PumpUntil([&] { return app_->GetPainter().GetCenter() == koeln; }, 3000);
    EXPECT_EQ(app_->GetPainter().GetCenter(), koeln);
}

TEST_F(SearchDlgTest, APlaceReplacedByANewerReplyLeavesTheMapWhereItIs)
{
    ReplyWithTwoPlaces();
    // The view somewhere else than the zero point first.
    const GeoPoint before(9.2, 48.1);
    app_->GetPainter().SetCenter(before, true);
    app_->GetPainter().Redraw();
    ASSERT_TRUE(app_test::PumpUntil([&] { return app_->GetPainter().GetCenter() == before; }, 3000));
    Drive(L"Search results", [&](HWND w) {
        CSearchResultsDlg& d = Dlg<CSearchResultsDlg>(w);
        Select(d.GetList().GetWindow(), L"Deutz");
        const char empty[] = "<searchresults></searchresults>";
        app_->ParseSearchReply(empty, static_cast<int>(std::strlen(empty)));
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    app_->ShowSearchResultsDialog();
    app_->OnActivate(true);
    app_->GetPainter().Redraw();
    app_test::PumpUntil([&] { return app_->GetPainter().GetCenter() != before; }, 1000);
    EXPECT_EQ(app_->GetPainter().GetCenter(), before);
}
