// The launchers over a real application: each opens its dialog over the main window with the
// application's own data, and the settings dialog restarts the application's GPS thread.
#include "app/MapApp.h"
#include "dialogs/InfoDlg.h"
#include "dialogs/NmeaCommandsDlg.h"
#include "dialogs/SettingsDlg.h"
#include "dialogs/TrackInfoText.h"
#include "dialogs/UnknownPointTypesDlg.h"
#include "foundation/GlobalLock.h"
#include "online/HttpRequest.h"
#include "platform/gdi/GuiApplication.h"
#include "tests/app/AppTestSupport.h"
#include "tests/dialogs/DialogsTestSupport.h"
#include "vectormap/ElementTypes.h"

#include <cwchar>

using namespace dialogs_test;

namespace {

// Fixture with a running application and its main window. A test registers a driver for a caption
// and calls a launcher; the launcher blocks in its dialog while the driver works, so values
// captured by the driver are ready once the launcher returns.
class LaunchersTest : public DialogTest {
protected:
    void SetUp() override
    {
        // Goes first so that the settings key and the dialog driver are in place before the
        // application starts.
        DialogTest::SetUp();
        // Qt needs its application object before any widget is created.
        platform::gdi::EnsureGuiApplication();
        app_ = std::make_unique<CMapApp>();
        // The window is built on a reference to the application, so the application is created
        // first and, in TearDown, destroyed last.
        window_ = std::make_unique<platform::window::CMainWindow>(L"Tolmo", *app_);
        ASSERT_TRUE(window_->Create());
        // Gives the tests a known state: the settings test relies on the thread being stopped at
        // its start.
        app_->GetGPSPort().Stop();
        window_->Show();
        ASSERT_TRUE(app_test::PumpUntil([&] { return app_->GetPaintCount() > 0; }));
    }
    void TearDown() override
    {
        // The proxy is global and the settings test changes it, so it is cleared for the tests
        // that follow.
        SetHttpProxy(L"");
        app_->Exit();
        window_.reset();
        app_.reset();
        DialogTest::TearDown();
    }

    std::unique_ptr<CMapApp> app_;
    std::unique_ptr<platform::window::CMainWindow> window_;
};

// Splits a text the way the information dialog does: empty lines go, lines holding only a space
// stay. "a\n\n \nb" gives "a", " " and "b".
Rows Lines(const std::wstring& text)
{
    Rows rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            rows.push_back(text.substr(start, end - start));
        // Without a final newline this passes the end of the text, which ends the loop.
        start = end + 1;
    }
    return rows;
}

} // namespace

TEST_F(LaunchersTest, TrackInfoShowsTheSectionsOfTheTrackOverTheGivenWindow)
{
    CTrack& track = app_->GetTrackList().GetCurrentTrack();
    std::wstring text;
    {
        // Held only while the text is built and released at the closing brace, before the modal
        // dialog opens.
        CGlobalLock lock;
        text = BuildTrackInfoText(track);
    }
    Rows rows;
    HWND owner = nullptr;
    Drive(L"Track info", [&](HWND w) {
        rows = RowsOf(Dlg<CInfoDlg>(w).GetList().GetWindow());
        // The owner is read from the Qt parent, to show that the launcher used the window it was
        // given.
        owner = platform::HandleOf(platform::WidgetOf(w)->parentWidget());
        PressSoftKey(Dlg(w), CMADialog::kSoftKeyLeft);
    });
    app_->ShowTrackInfo(window_->GetHwnd(), track);
    EXPECT_EQ(owner, window_->GetHwnd());
    EXPECT_EQ(rows, Lines(text));
    // Seven sections, each ended by " \n".
    size_t ends = 0;
    // Steps by two, the length of the match, so that no ending is counted twice.
    for (size_t at = text.find(L" \n"); at != std::wstring::npos; at = text.find(L" \n", at + 2))
        ++ends;
    // A lower bound, because an ordinary line with an empty value, such as "Name: ", also ends in
    // a space and a newline.
    EXPECT_GE(ends, static_cast<size_t>(kTrackInfoSections));
}

TEST_F(LaunchersTest, TheNmeaAndUnknownTypesDialogsShowTheApplicationsData)
{
    const std::string sentence = "$GPZDA,120000.00,01,02,2024,00,00\r\n";
    app_->GetGPSData().Feed(sentence.data(), sentence.size());
    Rows rows;
    Drive(L"NMEA commands", [&](HWND w) { rows = RowsOf(Dlg<CNmeaCommandsDlg>(w).GetList().GetWindow()); });
    app_->ShowNmeaCommandsDialog();
    // The row has neither the leading "$" nor the line ending of the sentence that was fed.
    EXPECT_EQ(rows, (Rows{L"GPZDA,120000.00,01,02,2024,00,00"}));

    // A point type that the scheme has no style for, met while drawing the view.
    const unsigned type = 0x7e7e;
    // Painting is what records an unknown type, so the test paints one point directly instead of
    // needing a map that contains it.
    app_->GetPainter().PaintPoint(type, app_->GetPainter().GetCenter(), nullptr);
    ASSERT_EQ(app_->GetPainter().GetUnknownPointTypes().count(type), 1u);
    CElementTypes names;
    names.LoadFromResource();
    std::vector<std::wstring> expected;
    // Built from the whole set, since painting the view may have met other unknown types as well.
    for (unsigned t : app_->GetPainter().GetUnknownPointTypes()) {
        wchar_t row[256];
        // The same type in decimal and hex, then its name: 0x7e7e begins the row "32382, 0x7e7e,
        // ".
        std::swprintf(row, 256, L"%d, 0x%04x, %ls", static_cast<int>(t), t, names.GetPointTypeName(t).c_str());
        expected.push_back(row);
    }
    Drive(L"Unknown point types", [&](HWND w) {
        CUnknownPointTypesDlg& d = Dlg<CUnknownPointTypesDlg>(w);
        rows = RowsOf(d.GetList().GetWindow());
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyLeft), L"Done");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    app_->ShowUnknownPointTypesDialog();
    // Both sides are sorted because the order of the rows is not what is tested; a missing or
    // doubled row still fails.
    std::sort(expected.begin(), expected.end());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, expected);
}

TEST_F(LaunchersTest, TheSettingsDialogRestartsTheGpsThreadOnlyForANewPortOrSpeed)
{
    ASSERT_FALSE(app_->GetGPSPort().IsRunning());
    // Accepts the dialog with nothing changed, which must leave the stopped thread stopped.
    Drive(L"Settings", [&](HWND w) { PressSoftKey(Dlg(w), CMADialog::kSoftKeyLeft); });
    app_->ShowSettingsDialog();
    EXPECT_FALSE(app_->GetGPSPort().IsRunning());

    // Replaces the driver registered above for the same caption.
    Drive(L"Settings", [&](HWND w) {
        CSettingsDlg& d = Dlg<CSettingsDlg>(w);
        EXPECT_EQ(d.GetSpeed().GetSelectedText(), L"Default");
        d.GetSpeed().Select(3);
        d.GetProxy().SetText(L"user:pw@proxy.test:3128");
        d.GetAltCorrection().Select(1);
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    app_->ShowSettingsDialog();
    EXPECT_TRUE(app_->GetGPSPort().IsRunning());
    // Stopped again so that the thread does not run during the last opening.
    app_->GetGPSPort().Stop();
    // Only the host remains, without the login before the "@" and the port after the colon.
    EXPECT_EQ(GetHttpProxyInfo().host, "proxy.test");

    // Everything went into the application's settings, read again at the next opening.
    Drive(L"Settings", [&](HWND w) {
        CSettingsDlg& d = Dlg<CSettingsDlg>(w);
        // Entry 3, selected by index above, is the one shown as "9600".
        EXPECT_EQ(d.GetSpeed().GetSelectedText(), L"9600");
        // The password comes back masked with eight stars although "pw" has two letters, so its
        // length does not show either.
        EXPECT_EQ(d.GetProxy().GetText(), L"user:********@proxy.test:3128");
        EXPECT_EQ(d.GetAltCorrection().GetSelectedText(), L"Always");
        PressSoftKey(d, CMADialog::kSoftKeyRight);
    });
    app_->ShowSettingsDialog();
}
