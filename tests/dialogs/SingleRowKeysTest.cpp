// Lists of a single row, used by the keys alone: the row is selected once the list has the
// focus, so the dialog's keys and soft keys act on it without a pointer (the arrows have
// nowhere to move to select it, and Qt only makes such a row current).
#include "dialogs/SearchOSMDlg.h"
#include "dialogs/WaypointsDlg.h"
#include "foundation/GlobalLock.h"
#include "platform/controls/KeyCodes.h"
#include "tests/dialogs/AppDialogTest.h"

#include <cstring>

using namespace dialogs_test;

namespace {

class SingleRowKeysTest : public AppDialogTest {};

} // namespace

TEST_F(SingleRowKeysTest, TheOnlyWaypointIsReachedByItsKey)
{
    const GeoPoint cursor = app_->GetPainter().GetCursorGeo();
    app_->GetWaypoints().AddPoint(cursor.lon, cursor.lat + 1000, -777, L"Hut", 0);
    bool closed = false;
    Drive(L"Waypoints", [&](HWND w) {
        const HWND list = Dlg<CWaypointsDlg>(w).GetList().GetWindow();
        EXPECT_EQ(RowsOf(list).size(), 1u);
        EXPECT_EQ(platform::ListViewGetSelectionMark(list), 0);
        Key(list, '4', L"4"); // navigate to it
        closed = !platform::IsDialogOpen(w);
    });
    app_->ShowWaypointsDialog();
    EXPECT_TRUE(closed);
    EXPECT_EQ(app_->GetNavigateMode(), CMapApp::navPoint);
}

TEST_F(SingleRowKeysTest, TheOnlySearchResultIsTakenByTheSoftKey)
{
    const char reply[] = "<?xml version=\"1.0\"?>\n<searchresults find=\"Deutz\">\n"
                         "<named type=\"suburb\" name=\"Deutz\" lat=\"50.93\" lon=\"6.97\"/>\n"
                         "</searchresults>\n";
    app_->ParseSearchReply(reply, static_cast<int>(std::strlen(reply)));
    bool closed = false;
    Drive(L"Search results", [&](HWND w) {
        CSearchResultsDlg& d = Dlg<CSearchResultsDlg>(w);
        EXPECT_EQ(RowsOf(d.GetList().GetWindow()), (Rows{L"Deutz"}));
        EXPECT_EQ(platform::ListViewGetSelectionMark(d.GetList().GetWindow()), 0);
        platform::SendKeyPress(platform::HandleOf(platform::WidgetOf(w)->focusWidget()), platform::VK_F1, L"");
        closed = !platform::IsDialogOpen(w);
    });
    app_->ShowSearchResultsDialog();
    EXPECT_TRUE(closed) << "To map took the only place";
}
