// The file and folder chooser, driven in place of the person: masks, the remembered folder,
// the overwrite question, folder mode, names typed or picked, and folders and files whose names
// hold odd characters.

#include "foundation/GlobalLock.h"
#include "platform/Paths.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/KeyCodes.h"
#include "platform/controls/MessageBox.h"
#include "platform/controls/QtWindow.h"
#include "platform/menu/MenuBar.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/FileDlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QWindow>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::pair<std::wstring, long>>;

class FileDlgTest : public ui_test::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        SetFileDlgRegistryKey(key_);
        root_ = platform::FromUtf8(dir_.path().string());
    }
    void TearDown() override
    {
        platform::SetDialogDriver(nullptr);
        platform::SetMessageBoxHandler(nullptr);
        SetFileDlgRegistryKey(nullptr);
        SettingsTest::TearDown();
    }

    void Touch(const std::string& relative)
    {
        fs::create_directories((dir_.path() / relative).parent_path());
        std::ofstream(dir_.path() / relative) << "x";
    }
    void MakeFolder(const std::string& relative) { fs::create_directories(dir_.path() / relative); }
    void SetFolder(const std::wstring& folder)
    {
        const std::u16string units(folder.begin(), folder.end());
        ui_test::Bytes bytes;
        for (char16_t u : units) {
            bytes.push_back(static_cast<uint8_t>(u));
            bytes.push_back(static_cast<uint8_t>(u >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
        Put(L"", platform::REG_SZ, bytes);
    }
    std::wstring StoredFolder()
    {
        const ui_test::Bytes b = Stored(L"");
        std::wstring s;
        for (size_t i = 0; i + 1 < b.size(); i += 2)
            if (wchar_t c = static_cast<wchar_t>(b[i] | (b[i + 1] << 8)))
                s += c;
        return s;
    }

    static CFileDlg& Dlg(HWND window) { return *dynamic_cast<CFileDlg*>(g_DialogWindows.at(window)); }
    static Rows RowsOf(HWND window)
    {
        Rows rows;
        const HWND list = Dlg(window).GetList().GetWindow();
        for (int r = 0; r < platform::ListViewGetItemCount(list); ++r)
            rows.emplace_back(platform::ListViewGetItemText(list, r, 0), platform::ListViewGetItemParam(list, r));
        return rows;
    }
    // Selects the row with the text, as the keys or the stylus do; false when there is none.
    static bool Pick(HWND window, const std::wstring& text)
    {
        const HWND list = Dlg(window).GetList().GetWindow();
        for (int r = 0; r < platform::ListViewGetItemCount(list); ++r)
            if (platform::ListViewGetItemText(list, r, 0) == text) {
                platform::ListViewSelectItem(list, r);
                return true;
            }
        return false;
    }
    // Enter on the list: posted to the dialog as command 1086.
    static void Enter(HWND window)
    {
        platform::SendKeyPress(Dlg(window).GetList().GetWindow(), platform::VK_RETURN, L"\r");
        platform::PumpMessages();
    }
    static void Open(HWND window) { platform::MenuBarPressButton(Dlg(window).GetMenuBar(), CMADialog::kSoftKeyLeft); }

    // Runs a chooser; the buffer starts with `suggested` and keeps what it returns.
    bool Run(const std::wstring& mask, const std::wstring& suggested, bool save, bool folder, bool mustExist,
             std::function<void(HWND)> driver)
    {
        std::fill(std::begin(buffer_), std::end(buffer_), L'\0');
        std::copy(suggested.begin(), suggested.end(), buffer_);
        FileDlgRequest request;
        InitFileDlgRequest(request, nullptr, L"Track files", mask, buffer_, folder, mustExist, save);
        platform::SetDialogDriver(std::move(driver));
        return save ? ShowSaveFileDlg(request) : ShowOpenFileDlg(request);
    }

    // A tap on a row of the list (a double tap with `twice`), as a finger does it.
    static void Tap(HWND window, const std::wstring& text, bool twice = false)
    {
        auto* view = dynamic_cast<QTreeWidget*>(platform::WidgetOf(Dlg(window).GetList().GetWindow()));
        ASSERT_NE(view, nullptr);
        QTreeWidgetItem* item = nullptr;
        for (int r = 0; r < view->topLevelItemCount(); ++r)
            if (view->topLevelItem(r)->text(0).toStdWString() == text)
                item = view->topLevelItem(r);
        ASSERT_NE(item, nullptr) << platform::ToUtf8(text);
        // Through the dialog's window, as the system delivers it, so that the tap also moves
        // the focus.
        QWidget* top = view->window();
        ASSERT_NE(top->windowHandle(), nullptr);
        const QPoint at = view->viewport()->mapTo(top, view->visualItemRect(item).center());
        const QPoint global = top->mapToGlobal(at);
        auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(top->windowHandle(), &e);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        if (twice) {
            // The second press of a double click comes as a press and a double click.
            send(QEvent::MouseButtonPress, Qt::LeftButton);
            send(QEvent::MouseButtonDblClick, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, Qt::NoButton);
        }
        platform::PumpMessages();
    }
    static QPushButton* DoneButton(HWND window)
    {
        return platform::WidgetOf(Dlg(window).GetMenuBar())->findChild<QPushButton*>("DoneButton");
    }

    TempHome home_;
    TempDir dir_;
    std::wstring root_;
    wchar_t buffer_[kFileDlgBufferLength];
};

TEST_F(FileDlgTest, MasksListFoldersThenEachPatternsFilesInTurn)
{
    for (const char* f : {"b.gpx", "a.wpt", "C.WPT", "d.txt", "noext", "e.gpx.bak"})
        Touch(f);
    MakeFolder("z");
    MakeFolder("Sub.gpx");
    SetFolder(root_);
    const Rows folders{{L"[..]", 1}, {L"[Sub.gpx]", 1}, {L"[z]", 1}};
    struct Case {
        std::wstring mask;
        std::vector<std::wstring> files;
    } cases[] = {
        {L"*.wpt;*.gpx", {L"a.wpt", L"C.WPT", L"b.gpx"}},
        {L"*.gpx;b*", {L"b.gpx", L"b.gpx"}}, // a file matching two parts is listed twice
        {L"*.*", {L"a.wpt", L"b.gpx", L"C.WPT", L"d.txt", L"e.gpx.bak", L"noext"}},
        {L"?.txt", {L"d.txt"}},
        {L"", {}}, // a folder choice lists folders only
        {L";*.txt;", {L"d.txt"}},
    };
    for (const Case& c : cases) {
        Rows expected = folders;
        for (const auto& f : c.files)
            expected.emplace_back(f, 2);
        Rows seen;
        // The description is not shown and changes nothing.
        EXPECT_FALSE(Run(c.mask, L"", false, false, false, [&](HWND w) { seen = RowsOf(w); }));
        EXPECT_EQ(seen, expected) << platform::ToUtf8(c.mask);
    }
}

TEST_F(FileDlgTest, TheFolderIsRememberedAcrossOpeningsAndDeletedFoldersFallBackToTheRoot)
{
    MakeFolder("sub/deeper");
    SetFolder(root_);
    HWND first = nullptr;
    EXPECT_FALSE(Run(L"*.gpx", L"", false, false, false, [&](HWND w) {
        first = w;
        EXPECT_EQ(Dlg(w).GetFolderLabel().GetText(), L"[" + root_ + L"/]");
        ASSERT_TRUE(Pick(w, L"[sub]"));
        Enter(w);
        EXPECT_TRUE(platform::IsDialogOpen(w)) << "entering a folder keeps the dialog open";
        EXPECT_EQ(RowsOf(w), (Rows{{L"[..]", 1}, {L"[deeper]", 1}}));
        EXPECT_TRUE(HasFocus(Dlg(w).GetNameField().GetWindow()));
        platform::MenuBarPressButton(Dlg(w).GetMenuBar(), CMADialog::kSoftKeyRight);
    }));
    EXPECT_EQ(StoredFolder(), root_ + L"/sub");

    // The same one object opens again, in the folder where the last one was left, also after
    // the settings were written and read back.
    platform::RegShutdown();
    CFileDlg* object = nullptr;
    Run(L"*.gpx", L"", false, true, false, [&](HWND w) {
        object = &Dlg(w);
        EXPECT_EQ(object->GetFolderLabel().GetText(), L"[" + root_ + L"/sub/]");
        ASSERT_TRUE(Pick(w, L"[..]"));
        Enter(w);
        EXPECT_EQ(object->GetFolder(), root_);
    });
    Run(L"", L"", false, true, false, [&](HWND w) { EXPECT_EQ(&Dlg(w), object); });

    // A deleted folder, or one written as no chooser writes it: the root, and the setting empties.
    for (const std::wstring& bad : {root_ + L"/gone", std::wstring(L"relative/path"), root_ + L"/sub/../sub", root_ + L"/"}) {
        SetFolder(bad);
        Run(L"*.gpx", L"", false, false, false, [&](HWND w) {
            EXPECT_EQ(Dlg(w).GetFolderLabel().GetText(), L"[/]") << platform::ToUtf8(bad);
            EXPECT_FALSE(Pick(w, L"[..]")) << "the root has no parent entry";
        });
        EXPECT_EQ(StoredFolder(), L"");
    }

    // One level down from the root, "[..]" returns to it.
    const std::wstring top = root_.substr(0, root_.find(L'/', 1));
    SetFolder(top);
    Run(L"", L"", false, true, false, [&](HWND w) {
        ASSERT_TRUE(Pick(w, L"[..]"));
        Enter(w);
        EXPECT_EQ(Dlg(w).GetFolderLabel().GetText(), L"[/]");
    });
    EXPECT_EQ(StoredFolder(), L"");
}

TEST_F(FileDlgTest, SavingOverAnExistingFileAsksFirst)
{
    Touch("old.gpx");
    SetFolder(root_);
    std::vector<std::pair<std::wstring, std::wstring>> asked;
    int answer = platform::IDNO;
    platform::SetMessageBoxHandler([&](const std::wstring& text, const std::wstring& caption, unsigned type) {
        asked.emplace_back(text, caption);
        EXPECT_EQ(type, platform::MB_ICONQUESTION | platform::MB_YESNO);
        return answer;
    });
    EXPECT_TRUE(Run(L"*.gpx", L"old.gpx", true, false, false, [&](HWND w) {
        Open(w);
        EXPECT_TRUE(platform::IsDialogOpen(w)) << "No leaves the dialog open";
        EXPECT_EQ(Dlg(w).GetNameField().GetText(), L"old.gpx");
        answer = platform::IDYES;
        Open(w);
    }));
    EXPECT_EQ(std::wstring(buffer_), root_ + L"/old.gpx");
    const std::pair<std::wstring, std::wstring> question{L"File exists. Overwrite?", L"Warning"};
    EXPECT_EQ(asked, (std::vector<std::pair<std::wstring, std::wstring>>{question, question}));

    // A new name is taken without a question; the open variant never asks.
    asked.clear();
    EXPECT_TRUE(Run(L"*.gpx", L"new.gpx", true, false, false, [&](HWND w) { Open(w); }));
    EXPECT_EQ(std::wstring(buffer_), root_ + L"/new.gpx");
    EXPECT_TRUE(Run(L"*.gpx", L"old.gpx", false, false, false, [&](HWND w) { Open(w); }));
    EXPECT_TRUE(asked.empty());
}

TEST_F(FileDlgTest, FolderModeReturnsTheFolderShownWhateverRowIsSelected)
{
    Touch("in/a.gpx");
    SetFolder(root_ + L"/in");
    EXPECT_TRUE(Run(L"", L"", false, true, false, [&](HWND w) {
        Pick(w, L"[..]");
        Open(w);
    }));
    EXPECT_EQ(std::wstring(buffer_), root_ + L"/in");

    // The root is "/", never the empty text that would read as a cancel.
    SetFolder(L"");
    EXPECT_TRUE(Run(L"", L"", false, true, false, [&](HWND w) { Open(w); }));
    EXPECT_EQ(std::wstring(buffer_), L"/");
}

TEST_F(FileDlgTest, PickingAFileWithTheKeysAndEnterReturnsItsPath)
{
    Touch("a.gpx");
    Touch("b.gpx");
    MakeFolder("f");
    SetFolder(root_);
    EXPECT_TRUE(Run(L"*.gpx", L"suggested.gpx", false, false, true, [&](HWND w) {
        const HWND list = Dlg(w).GetList().GetWindow();
        EXPECT_EQ(Dlg(w).GetNameField().GetText(), L"suggested.gpx");
        EXPECT_TRUE(platform::HasFocus(list)) << "the layout gives the list the focus";
        platform::ListViewSelectItem(list, 0);                     // [..]
        platform::SendKeyPress(list, platform::VK_DOWN, L"");    // [f]: a folder leaves the field alone
        EXPECT_EQ(Dlg(w).GetNameField().GetText(), L"suggested.gpx");
        platform::SendKeyPress(list, platform::VK_DOWN, L"");    // a.gpx
        platform::SendKeyPress(list, platform::VK_DOWN, L"");    // b.gpx
        EXPECT_EQ(Dlg(w).GetNameField().GetText(), L"b.gpx");
        Enter(w);
    }));
    EXPECT_EQ(std::wstring(buffer_), root_ + L"/b.gpx");
}

// An empty folder lists only "[..]": the list selects it when it gets the focus, so Enter
// leaves, and so do Ok and Open, which have nothing else to act on there. With a name in the
// field, Open stays with the name: the automatic selection never outweighs it.
TEST_F(FileDlgTest, TheWayUpOfAnEmptyFolderIsReachedByTheKeys)
{
    MakeFolder("empty");
    Touch("there.gpx");
    struct Case {
        const char* how;
        std::function<void(HWND)> act;
    } cases[] = {
        {"Enter in the list", [](HWND w) { Enter(w); }},
        {"Enter in the name field, the list never focused",
         [](HWND w) {
             platform::ListViewSelectItem(Dlg(w).GetList().GetWindow(), -1);
             platform::SetFocus(Dlg(w).GetNameField().GetWindow());
             platform::SendKeyPress(Dlg(w).GetNameField().GetWindow(), platform::VK_RETURN, L"\r");
             platform::PumpMessages();
         }},
        {"Open", [](HWND w) { Open(w); }},
        {"the done button", [](HWND w) { DoneButton(w)->click(); }},
    };
    for (const Case& c : cases) {
        SetFolder(root_ + L"/empty");
        EXPECT_TRUE(Run(L"*.gpx", L"", false, false, true, [&](HWND w) {
            const HWND list = Dlg(w).GetList().GetWindow();
            EXPECT_EQ(RowsOf(w), (Rows{{L"[..]", 1}}));
            EXPECT_EQ(platform::ListViewGetSelectionMark(list), 0) << c.how << ": the only row is selected";
            EXPECT_EQ(RowsOf(w), (Rows{{L"[..]", 1}}));
            c.act(w);
            EXPECT_EQ(Dlg(w).GetFolder(), root_) << c.how;
            EXPECT_TRUE(platform::IsDialogOpen(w));
            Pick(w, L"there.gpx");
            Open(w);
        })) << c.how;
        EXPECT_EQ(std::wstring(buffer_), root_ + L"/there.gpx") << c.how;
        EXPECT_EQ(StoredFolder(), root_) << c.how << ": the next chooser opens where this one left";
    }
    // A suggested name is opened, not the way up, however the list came by its selection.
    SetFolder(root_ + L"/empty");
    EXPECT_TRUE(Run(L"*.gpx", L"new.gpx", true, false, false, [&](HWND w) { Open(w); }));
    EXPECT_EQ(std::wstring(buffer_), root_ + L"/empty/new.gpx");
    // The chooser opens with the list focused and its first row, "[..]", selected for the
    // keys: Enter at once still saves under the name offered, in an empty folder or not.
    MakeFolder("with/sub");
    for (const std::wstring folder : {L"/empty", L"/with"}) {
        SetFolder(root_ + folder);
        EXPECT_TRUE(Run(L"*.gpx", L"new.gpx", true, false, false, [&](HWND w) {
            EXPECT_TRUE(platform::ListViewSelectionIsAutomatic(Dlg(w).GetList().GetWindow()));
            Enter(w);
        }));
        EXPECT_EQ(std::wstring(buffer_), root_ + folder + L"/new.gpx");
    }
}

// The label shows the folder from "~" when it lies in the home folder; a folder too deep for
// the screen gives up its start, never its own name.
TEST_F(FileDlgTest, TheFolderLabelStartsAtHomeAndKeepsTheFoldersNameInView)
{
    const fs::path deep = home_.path() / "Documents" / "Corvexa" / "a rather long folder name" / "another one" / "Routes";
    fs::create_directories(deep);
    SetFolder(platform::FromUtf8(deep.string()));
    Run(L"*.gpx", L"", false, false, false, [&](HWND w) {
        const HWND label = Dlg(w).GetFolderLabel().GetWindow();
        const std::wstring text = L"[~/Documents/Corvexa/a rather long folder name/another one/Routes/]";
        EXPECT_EQ(platform::GetWindowText(label), text);
        Pick(w, L"[..]");
        Enter(w);
        EXPECT_EQ(platform::GetWindowText(label), L"[~/Documents/Corvexa/a rather long folder name/another one/]");
        for (int up = 0; up < 4; ++up) {
            Pick(w, L"[..]");
            Enter(w);
        }
        EXPECT_EQ(platform::GetWindowText(label), L"[~/]");
    });
    // Drawn on a narrow label: the end of the text, with "…" in place of its start.
    const HWND parent = platform::CreateContainerWindow(nullptr, L"Dialog", 240, 320);
    const std::wstring text = L"[~/Documents/Corvexa/a rather long folder name/another one/Routes/]";
    const HWND elided = platform::CreateStatic(parent, text, 150, 20);
    platform::StaticSetElideLeft(elided, true);
    QWidget* w = platform::WidgetOf(elided);
    const QString expected = w->fontMetrics().elidedText(QString::fromStdWString(text), Qt::ElideLeft, w->contentsRect().width());
    EXPECT_TRUE(expected.endsWith(QStringLiteral("Routes/]")));
    EXPECT_TRUE(expected.startsWith(QChar(0x2026)));
    const HWND plain = platform::CreateStatic(parent, expected.toStdWString(), 150, 20);
    EXPECT_EQ(w->grab().toImage(), platform::WidgetOf(plain)->grab().toImage());
    EXPECT_EQ(platform::GetWindowText(elided), text) << "the text itself stays whole";
    platform::DestroyWindow(parent);
}

TEST_F(FileDlgTest, MustExistKeepsTheDialogOpenWithoutAMessage)
{
    Touch("there.gpx");
    SetFolder(root_);
    int boxes = 0;
    platform::SetMessageBoxHandler([&](const std::wstring&, const std::wstring&, unsigned) { return ++boxes, platform::IDYES; });
    EXPECT_TRUE(Run(L"*.gpx", L"missing.gpx", false, false, true, [&](HWND w) {
        Open(w);
        EXPECT_TRUE(platform::IsDialogOpen(w));
        Dlg(w).GetNameField().SetText(L"");
        Open(w); // an empty name does nothing
        EXPECT_TRUE(platform::IsDialogOpen(w));
        Dlg(w).GetNameField().SetText(L"there.gpx");
        Open(w);
    }));
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(std::wstring(buffer_), root_ + L"/there.gpx");
}

TEST_F(FileDlgTest, CancelAndClosingLeaveTheBufferAsItWas)
{
    SetFolder(root_);
    EXPECT_FALSE(Run(L"*.gpx", L"keep.gpx", true, false, false, [&](HWND w) {
        platform::MenuBarPressButton(Dlg(w).GetMenuBar(), CMADialog::kSoftKeyRight);
    }));
    EXPECT_EQ(std::wstring(buffer_), L"keep.gpx");
    // The window closed without a choice: not the suggested name taken for a path.
    EXPECT_FALSE(Run(L"*.gpx", L"keep.gpx", true, false, false, [](HWND) {}));
    EXPECT_EQ(std::wstring(buffer_), L"keep.gpx");
}

TEST_F(FileDlgTest, ASuggestedNameWithoutItsZeroEndsAtTheBuffersEnd)
{
    SetFolder(root_);
    std::wstring field;
    Run(L"*.gpx", std::wstring(kFileDlgBufferLength, L'q'), false, false, false,
        [&](HWND w) { field = Dlg(w).GetNameField().GetText(); });
    EXPECT_EQ(field, std::wstring(kFileDlgBufferLength - 1, L'q'));
}

TEST_F(FileDlgTest, OddNamesAreShownAndOpenedAsTheyAre)
{
    for (const char* f : {"[y].gpx", "two  spaces .gpx", "Z\xc3\xbcrich \xe2\x82\xac.gpx", "back\\slash.gpx", "semi;colon.gpx",
                          "star*.gpx", "-dash.gpx"})
        Touch(std::string("odd/") + f);
    Touch("odd/bad\xff.gpx");     // not UTF-8: could not be opened by the name shown
    Touch("odd/new\nline.gpx");   // a control character
    MakeFolder("odd/a]b");
    MakeFolder("odd/[c]");
    Touch("odd/a]b/in.gpx");
    SetFolder(root_ + L"/odd");

    Rows seen;
    Run(L"*.gpx", L"", false, false, false, [&](HWND w) { seen = RowsOf(w); });
    const Rows expected{{L"[..]", 1},
                        {L"[[c]]", 1},
                        {L"[a]b]", 1},
                        {L"-dash.gpx", 2},
                        {L"[y].gpx", 2},
                        {L"back\\slash.gpx", 2},
                        {L"semi;colon.gpx", 2},
                        {L"star*.gpx", 2},
                        {L"two  spaces .gpx", 2},
                        {L"Z\u00FCrich \u20AC.gpx", 2}};
    EXPECT_EQ(seen, expected);

    // Every file row opens the very file it shows.
    for (size_t i = 3; i < expected.size(); ++i) {
        ASSERT_TRUE(Run(L"*.gpx", L"", false, false, true, [&](HWND w) {
            ASSERT_TRUE(Pick(w, expected[i].first));
            Enter(w);
        })) << platform::ToUtf8(expected[i].first);
        EXPECT_EQ(std::wstring(buffer_), root_ + L"/odd/" + expected[i].first);
        EXPECT_TRUE(fs::is_regular_file(platform::ToUtf8(buffer_)));
    }

    // A folder whose name holds a bracket is entered by its whole name.
    Run(L"*.gpx", L"", false, false, false, [&](HWND w) {
        ASSERT_TRUE(Pick(w, L"[a]b]"));
        Enter(w);
        EXPECT_EQ(Dlg(w).GetFolder(), root_ + L"/odd/a]b");
        EXPECT_EQ(RowsOf(w), (Rows{{L"[..]", 1}, {L"in.gpx", 2}}));
    });
}

TEST_F(FileDlgTest, ATypedNameIsANameInTheFolderOrAnAbsolutePath)
{
    MakeFolder("here/sub");
    Touch("elsewhere/x.gpx");
    SetFolder(root_ + L"/here");
    const std::wstring here = root_ + L"/here";
    const std::wstring deep(kFileDlgBufferLength - here.size() - 1, L'n'); // one past the buffer
    struct Case {
        std::wstring typed;
        std::wstring path;    // empty: the dialog stays open
        const wchar_t* said;  // and tells why
    } cases[] = {
        {L"new.gpx", here + L"/new.gpx", nullptr},
        {L" lead and trail ", here + L"/ lead and trail ", nullptr},
        {root_ + L"/elsewhere/x.gpx", root_ + L"/elsewhere/x.gpx", nullptr},
        {L"../elsewhere/x.gpx", L"", CFileDlg::kNameHasSlash},
        {L"sub/x.gpx", L"", CFileDlg::kNameHasSlash},
        {L"..", L"", CFileDlg::kNameInvalid},
        {L".", L"", CFileDlg::kNameInvalid},
        {L"sub", L"", CFileDlg::kNameIsFolder}, // a folder is no file
        {root_ + L"/elsewhere/", L"", CFileDlg::kNameIsFolder},
        {L"tab\there", L"", CFileDlg::kNameInvalid},
        {std::wstring(CFileDlg::kMaxName + 1, L'a'), L"", CFileDlg::kNameTooLong}, // never cut to fit the field
        {deep, L"", CFileDlg::kNameTooLong},                                    // never cut to fit the buffer
        {deep.substr(1), here + L"/" + deep.substr(1), nullptr},
    };
    std::vector<std::wstring> said;
    platform::SetMessageBoxHandler([&](const std::wstring& text, const std::wstring& caption, unsigned type) {
        if (caption != L"Warning") {
            said.push_back(text);
            EXPECT_EQ(caption, L"Select file/folder");
            EXPECT_EQ(type, platform::MB_ICONINFORMATION);
        }
        return platform::IDYES;
    });
    for (const Case& c : cases) {
        bool openAfter = false;
        said.clear();
        const bool chosen = Run(L"*.gpx", L"", true, false, false, [&](HWND w) {
            Dlg(w).GetNameField().SetText(c.typed);
            Open(w);
            openAfter = platform::IsDialogOpen(w);
        });
        EXPECT_EQ(chosen, !c.path.empty()) << platform::ToUtf8(c.typed);
        EXPECT_EQ(openAfter, c.path.empty()) << platform::ToUtf8(c.typed);
        if (chosen) {
            EXPECT_EQ(std::wstring(buffer_), c.path);
        }
        EXPECT_EQ(said, c.said ? std::vector<std::wstring>{c.said} : std::vector<std::wstring>{})
            << platform::ToUtf8(c.typed);
    }
}

// A finger has no Enter key: a second tap on a folder row (or a double tap) enters it, as
// does the done button or "Open" with the folder selected; a second tap on a file opens it.
TEST_F(FileDlgTest, FoldersAreEnteredByASecondTapTheDoneButtonOrOpen)
{
    MakeFolder("sub/deeper");
    Touch("sub/a.gpx");
    Touch("b.gpx");
    SetFolder(root_);
    EXPECT_TRUE(Run(L"*.gpx", L"", false, false, true, [&](HWND w) {
        ASSERT_NE(DoneButton(w), nullptr);
        EXPECT_TRUE(DoneButton(w)->isVisible());
        Tap(w, L"[sub]");
        EXPECT_EQ(Dlg(w).GetFolder(), root_) << "the first tap only selects";
        Tap(w, L"[sub]");
        EXPECT_EQ(Dlg(w).GetFolder(), root_ + L"/sub");
        Tap(w, L"[..]", true);
        EXPECT_EQ(Dlg(w).GetFolder(), root_) << "a double tap enters once";
        // The done button enters the selected folder; "Open" does while the list has the focus.
        Pick(w, L"[sub]");
        DoneButton(w)->click();
        EXPECT_EQ(Dlg(w).GetFolder(), root_ + L"/sub");
        Tap(w, L"[deeper]");
        EXPECT_TRUE(platform::HasFocus(Dlg(w).GetList().GetWindow())) << "a tap gives the list the focus";
        EXPECT_EQ(platform::ListViewGetSelectionMark(Dlg(w).GetList().GetWindow()), 1);
        Open(w);
        EXPECT_EQ(Dlg(w).GetFolder(), root_ + L"/sub/deeper");
        EXPECT_TRUE(platform::IsDialogOpen(w));
        Tap(w, L"[..]");
        Open(w);
        ASSERT_EQ(Dlg(w).GetFolder(), root_ + L"/sub");
        Tap(w, L"a.gpx");
        EXPECT_EQ(Dlg(w).GetNameField().GetText(), L"a.gpx");
        Tap(w, L"a.gpx");
    }));
    EXPECT_EQ(std::wstring(buffer_), root_ + L"/sub/a.gpx");

    // A name typed first goes along into the folder; with the focus in the field, "Open" takes
    // the name even while a folder row is still selected.
    SetFolder(root_);
    EXPECT_TRUE(Run(L"*.gpx", L"", true, false, false, [&](HWND w) {
        Dlg(w).GetNameField().SetText(L"new.gpx");
        Tap(w, L"[sub]", true);
        EXPECT_EQ(Dlg(w).GetNameField().GetText(), L"new.gpx");
        Tap(w, L"[deeper]");
        platform::SetFocus(Dlg(w).GetNameField().GetWindow());
        Open(w);
    }));
    EXPECT_EQ(std::wstring(buffer_), root_ + L"/sub/new.gpx");
}

TEST_F(FileDlgTest, FolderModeChoosesASelectedSubFolderAndEntersOnTheDoneButton)
{
    MakeFolder("sub/deeper");
    SetFolder(root_);
    EXPECT_TRUE(Run(L"", L"", false, true, false, [&](HWND w) {
        Tap(w, L"[sub]");
        Open(w);
    }));
    EXPECT_EQ(std::wstring(buffer_), root_ + L"/sub");
    EXPECT_TRUE(Run(L"", L"", false, true, false, [&](HWND w) {
        Pick(w, L"[sub]");
        DoneButton(w)->click();
        EXPECT_TRUE(platform::IsDialogOpen(w));
        Tap(w, L"[deeper]", true);
        EXPECT_EQ(Dlg(w).GetFolder(), root_ + L"/sub/deeper");
        Open(w);
    }));
    EXPECT_EQ(std::wstring(buffer_), root_ + L"/sub/deeper");
}

TEST_F(FileDlgTest, TheFirstChooserOpensInTheDocumentsFolderAndHidesDotEntries)
{
    const fs::path documents = home_.path() / "Documents" / "Corvexa";
    fs::create_directories(documents / "Maps");
    fs::create_directories(documents / ".cache");
    std::ofstream(documents / "track.gpx") << "x";
    std::ofstream(documents / ".old.gpx") << "x";
    ASSERT_FALSE(Has(L""));
    Run(L"*.gpx", L"", false, false, false, [&](HWND w) {
        EXPECT_EQ(Dlg(w).GetFolder(), platform::FromUtf8(documents.string()));
        EXPECT_EQ(RowsOf(w), (Rows{{L"[..]", 1}, {L"[Maps]", 1}, {L"track.gpx", 2}}));
    });
    EXPECT_FALSE(Has(L"")) << "a cancelled chooser changes no setting";
    EXPECT_TRUE(Run(L"*.gpx", L"", false, false, true, [&](HWND w) {
        Tap(w, L"track.gpx");
        Open(w);
    }));
    EXPECT_EQ(std::wstring(buffer_), platform::FromUtf8((documents / "track.gpx").string()));
    EXPECT_EQ(StoredFolder(), platform::FromUtf8(documents.string())) << "a choice remembers its folder";
    // A remembered folder that has gone: the documents folder again.
    SetFolder(root_ + L"/gone");
    Run(L"*.gpx", L"", false, false, false,
        [&](HWND w) { EXPECT_EQ(Dlg(w).GetFolder(), platform::FromUtf8(documents.string())); });
}

TEST_F(FileDlgTest, TheGlobalLockIsFreeWhileTheChooserIsOpen)
{
    SetFolder(root_);
    std::atomic<bool> locked{false};
    Run(L"*.gpx", L"", false, false, false, [&](HWND) {
        std::thread other([&] {
            if (g_GlobalLock.try_lock()) {
                locked = true;
                g_GlobalLock.unlock();
            }
        });
        other.join();
    });
    EXPECT_TRUE(locked);
}

} // namespace
