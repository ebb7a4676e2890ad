// The team settings: the channel and name shown and stored for the run only, Cancel keeping
// what was there, long texts cut; and the team and traffic commands of the main menu.
#include "dialogs/TeamSettingsDlg.h"
#include "foundation/GlobalLock.h"
#include "online/TeamGPS.h"
#include "tests/dialogs/AppDialogTest.h"

using namespace dialogs_test;

namespace {

class TeamSettingsDlgTest : public AppDialogTest {
protected:
    // The dialog has no caption of its own: the empty template's stays.
    void Run(std::function<void(CTeamSettingsDlg&)> driver)
    {
        Drive(L"Dialog", [&](HWND w) { driver(Dlg<CTeamSettingsDlg>(w)); });
        app_->OnCommand(4209);
    }
    std::vector<std::wstring> Statics(HWND w)
    {
        std::vector<std::wstring> out;
        for (QObject* o : platform::WidgetOf(w)->children())
            if (auto* widget = qobject_cast<QWidget*>(o); widget && widget->objectName() == QLatin1String("Text"))
                out.push_back(platform::GetWindowText(platform::HandleOf(widget)));
        return out;
    }
};

} // namespace

TEST_F(TeamSettingsDlgTest, OkStoresBothTextsAndCancelKeepsThePreviousOnes)
{
    Run([&](CTeamSettingsDlg& d) {
        EXPECT_EQ(Statics(d.GetDialogWindow()), (std::vector<std::wstring>{L"Secret channel:", L"Your name:"}));
        EXPECT_EQ(d.GetChannelEdit().GetText(), L"");
        EXPECT_EQ(d.GetNameEdit().GetText(), L"");
        EXPECT_TRUE(platform::HasFocus(d.GetChannelEdit().GetWindow()));
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyLeft), L"Ok");
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyRight), L"Cancel");
        d.GetChannelEdit().SetText(L"hikers");
        d.GetNameEdit().SetText(L"Ann & Bob");
        Grab(d.GetDialogWindow(), "team");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    EXPECT_EQ(app_->GetTeamGPS().GetChannel(), L"hikers");
    EXPECT_EQ(app_->GetTeamGPS().GetUserName(), L"Ann & Bob");

    Run([&](CTeamSettingsDlg& d) {
        EXPECT_EQ(d.GetChannelEdit().GetText(), L"hikers");
        EXPECT_EQ(d.GetNameEdit().GetText(), L"Ann & Bob");
        d.GetChannelEdit().SetText(L"other");
        d.GetNameEdit().SetText(L"");
        PressSoftKey(d, CMADialog::kSoftKeyRight);
    });
    EXPECT_EQ(app_->GetTeamGPS().GetChannel(), L"hikers");
    EXPECT_EQ(app_->GetTeamGPS().GetUserName(), L"Ann & Bob");

    // Empty fields store empty texts; a long one is cut to 999 characters.
    Run([&](CTeamSettingsDlg& d) {
        d.GetChannelEdit().SetText(std::wstring(1500, L'c'));
        d.GetNameEdit().SetText(L"");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    EXPECT_EQ(app_->GetTeamGPS().GetChannel(), std::wstring(999, L'c'));
    EXPECT_EQ(app_->GetTeamGPS().GetUserName(), L"");
    // Nothing went into the settings.
    uint32_t size = 0;
    EXPECT_NE(platform::RegQueryValue(key_, L"Channel", nullptr, nullptr, &size), platform::ERROR_SUCCESS);
}

TEST_F(TeamSettingsDlgTest, UpdateNowStartsSharingAndRefreshAsksForTraffic)
{
    EXPECT_FALSE(app_->GetTeamGPS().IsSending());
    app_->OnCommand(4210);
    EXPECT_TRUE(app_->GetTeamGPS().IsSending());

    app_->GetTrafficNodes().CancelRefresh();
    ASSERT_FALSE(app_->GetTrafficNodes().IsRefreshWanted());
    app_->OnCommand(4171);
    EXPECT_TRUE(app_->GetTrafficNodes().IsRefreshWanted());
}
