// The waypoint file commands of the application, with the file chooser driven in place of the
// person: new working files, import, export of the whole list and of one point, the extensions
// the names get, and what happens to the working file and its setting.
#include "app/MapApp.h"

#include "foundation/Geodesy.h"
#include "foundation/TextCodec.h"
#include "platform/Paths.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/menu/MenuBar.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"
#include "ui/FileDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::wstring W(const fs::path& path) { return platform::FromUtf8(path.string()); }

// The names of a waypoint file, as a fresh store reads them.
std::vector<std::wstring> NamesIn(const fs::path& path)
{
    CWaypoints w;
    w.Load(W(path));
    std::vector<std::wstring> names;
    for (const CWaypoints::CPoint& p : w.GetPoints())
        names.push_back(p.GetName());
    return names;
}

std::vector<std::wstring> NamesOf(const CWaypoints& w)
{
    std::vector<std::wstring> names;
    for (const CWaypoints::CPoint& p : w.GetPoints())
        names.push_back(p.GetName());
    return names;
}

using Names = std::vector<std::wstring>;

// prefix + "YYYY-MM-DD-hh-mm" + extension.
bool IsDatedName(const std::wstring& name, const std::wstring& prefix, const std::wstring& extension)
{
    const std::wstring shape = prefix + L"dddd-dd-dd-dd-dd" + extension;
    if (name.size() != shape.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const bool digit = name[i] >= L'0' && name[i] <= L'9';
        const bool datePart = i >= prefix.size() && i < prefix.size() + 16 && shape[i] == L'd';
        if (datePart ? !digit : name[i] != shape[i])
            return false;
    }
    return true;
}

class WaypointFileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::gdi::EnsureGuiApplication();
        fs::create_directories(home_.path() / "Documents");
        m_OldBoxes = platform::SetMessageBoxHandler([this](const std::wstring& text, const std::wstring& caption, unsigned) {
            boxes_.push_back(caption + L" | " + text);
            return platform::IDYES; // also to the chooser's "Overwrite?"
        });
        window_ = std::make_unique<platform::window::CMainWindow>(L"Tolmo", app_);
        ASSERT_TRUE(window_->Create());
        app_.GetGPSPort().Stop();
        working_ = home_.path() / "Documents" / "Waypoints.wpt";
        ASSERT_EQ(WorkingSetting(), W(working_));
    }
    void TearDown() override
    {
        platform::SetDialogDriver(nullptr);
        app_.Exit();
        window_.reset();
        platform::SetMessageBoxHandler(m_OldBoxes);
        platform::RegShutdown();
    }

    std::wstring WorkingSetting()
    {
        CRegString value;
        value.Init(app_.GetRegistryKey(), L"WaypointsFile");
        return value.Get();
    }

    int Add(double lon, double lat, const std::wstring& name)
    {
        return app_.GetWaypoints().AddPoint(DegreesToUnits(lon), DegreesToUnits(lat), 100, name, 0);
    }

    // The next chooser gets `typed` in its name field and is confirmed; an empty text cancels
    // it. `suggested` receives what the field held when it opened.
    void Choose(const fs::path& typed, std::wstring* suggested = nullptr)
    {
        const std::wstring text = typed.empty() ? std::wstring() : W(typed);
        platform::SetDialogDriver([this, text, suggested](platform::HWND dialog) {
            auto* chooser = dynamic_cast<CFileDlg*>(g_DialogWindows.at(dialog));
            ASSERT_NE(chooser, nullptr);
            ++choosers_;
            if (suggested)
                *suggested = chooser->GetNameField().GetText();
            if (text.empty())
                return; // closed without a choice
            chooser->GetNameField().SetText(text);
            platform::MenuBarPressButton(chooser->GetMenuBar(), CMADialog::kSoftKeyLeft);
        });
    }

    TempHome home_;
    platform::MessageBoxHandler m_OldBoxes;
    CMapApp app_;
    std::unique_ptr<platform::window::CMainWindow> window_;
    fs::path working_;
    std::vector<std::wstring> boxes_;
    int choosers_ = 0;
};

} // namespace

TEST_F(WaypointFileCommandsTest, NewWptFileReplacesTheChosenFileAndBecomesTheWorkingFile)
{
    Add(1, 1, L"kept in the old file");
    const fs::path chosen = home_.path() / "Documents" / "Other.wpt";
    {
        CWaypoints other;
        other.InsertPoint(CWaypoints::CPoint(2, 2, 0, L"was here"));
        ASSERT_TRUE(other.SaveWpt(W(chosen)));
    }
    std::wstring suggested;
    Choose(chosen, &suggested);
    app_.NewWptFile();
    EXPECT_TRUE(IsDatedName(suggested, L"Wpt-", L".wpt"))
        << WideToUtf8(suggested);
    EXPECT_EQ(ReadFileText(chosen), "OziExplorer Waypoint File Version 1.0\nWGS 84\nReserved 2\nReserved 3\n");
    EXPECT_EQ(app_.GetWaypoints().GetPointCount(), 0);
    EXPECT_EQ(app_.GetWaypoints().GetFileName(), W(chosen));
    EXPECT_TRUE(app_.GetWaypoints().IsOwnFile());
    EXPECT_EQ(WorkingSetting(), W(chosen));
    EXPECT_EQ(NamesIn(working_), Names{L"kept in the old file"});
    // Changes now go to the new file.
    Add(3, 3, L"new");
    EXPECT_EQ(NamesIn(chosen), Names{L"new"});

    // A name without the extension gets it.
    Choose(home_.path() / "Documents" / "Plain");
    app_.NewWptFile();
    EXPECT_TRUE(fs::exists(home_.path() / "Documents" / "Plain.wpt"));
    EXPECT_EQ(WorkingSetting(), W(home_.path() / "Documents" / "Plain.wpt"));
}

TEST_F(WaypointFileCommandsTest, NewGpxFileHoldsTheMarkerAndIsTheProgramsOwn)
{
    const fs::path chosen = home_.path() / "Documents" / "Trip.GPX";
    std::wstring suggested;
    Choose(chosen, &suggested);
    app_.NewGpxFile();
    EXPECT_TRUE(IsDatedName(suggested, L"Wpt-", L".gpx"));
    EXPECT_NE(ReadFileText(chosen).find("<metadata><desc>Tolmo file only for waypoints</desc></metadata>"),
              std::string::npos);
    EXPECT_TRUE(app_.GetWaypoints().IsOwnFile());
    EXPECT_EQ(WorkingSetting(), W(chosen));
    Add(5, 6, L"in gpx");
    EXPECT_EQ(NamesIn(chosen), Names{L"in gpx"});
    EXPECT_TRUE(boxes_.empty());
}

// A new working file that cannot be written would lose every later change: the working file
// stays as it was.
TEST_F(WaypointFileCommandsTest, NewFileThatCannotBeWrittenLeavesTheWorkingFile)
{
    Add(1, 1, L"mine");
    for (const char* name : {"x.wpt", "x.gpx"}) {
        boxes_.clear();
        Choose(home_.path() / "no such folder" / name);
        if (fs::path(name).extension() == ".wpt")
            app_.NewWptFile();
        else
            app_.NewGpxFile();
        EXPECT_EQ(WorkingSetting(), W(working_)) << name;
        EXPECT_EQ(app_.GetWaypoints().GetFileName(), W(working_)) << name;
        EXPECT_EQ(NamesOf(app_.GetWaypoints()), Names{L"mine"}) << name;
        // Both writers tell why, with the file's name.
        const std::wstring missing = W(home_.path() / "no such folder" / name);
        EXPECT_EQ(boxes_, std::vector<std::wstring>{(fs::path(name).extension() == ".wpt"
                                                         ? L"WPT write error | Error while writing file: "
                                                         : L"GPX write error | Error while opening file: ") +
                                                    missing + L": No such file or directory"});
    }
    Add(2, 2, L"still saved");
    EXPECT_EQ(NamesIn(working_), (Names{L"mine", L"still saved"}));
}

TEST_F(WaypointFileCommandsTest, CancelledChoosersChangeNothing)
{
    Add(1, 1, L"mine");
    const std::string before = ReadFileText(working_);
    Choose(fs::path());
    app_.NewWptFile();
    app_.NewGpxFile();
    app_.ImportWaypoints();
    app_.ExportWaypointsAsWpt();
    app_.ExportWaypointsAsGpx();
    app_.ExportWaypointsAsOsm();
    app_.ExportWaypoint(app_.GetWaypoints().GetPoints().front().m_iId, window_->GetHwnd());
    EXPECT_EQ(choosers_, 7);
    EXPECT_EQ(ReadFileText(working_), before);
    EXPECT_EQ(WorkingSetting(), W(working_));
    // The working file and the program's folder, made at the start.
    EXPECT_EQ(std::distance(fs::directory_iterator(home_.path() / "Documents"), fs::directory_iterator()), 2);
    EXPECT_TRUE(fs::is_directory(home_.path() / "Documents" / "Corvexa"));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(WaypointFileCommandsTest, ImportAddsNewPositionsAndRewritesTheWorkingFile)
{
    // Positions are compared in degrees exactly, as the file gives them.
    app_.GetWaypoints().InsertPoint(CWaypoints::CPoint(10, 20, 100, L"mine"));
    // Another program's GPX file, without the marker.
    const fs::path foreign = home_.path() / "foreign.gpx";
    std::ofstream(foreign) << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"x\" "
                              "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                              "<wpt lat=\"20\" lon=\"10\"><name>same place</name></wpt>\n"
                              "<wpt lat=\"21.5\" lon=\"11.25\"><ele>512</ele><name>Summit</name></wpt>\n</gpx>\n";
    Choose(foreign);
    app_.ImportWaypoints();
    EXPECT_EQ(NamesOf(app_.GetWaypoints()), (Names{L"mine", L"Summit"}));
    EXPECT_EQ(NamesIn(working_), (Names{L"mine", L"Summit"})); // in the working file's format
    EXPECT_EQ(app_.GetWaypoints().GetFileName(), W(working_));
    EXPECT_TRUE(app_.GetWaypoints().IsOwnFile());
    EXPECT_TRUE(boxes_.empty());

    // Nothing new: the list stays, but the working file is written once more.
    std::ofstream(working_, std::ios::app) << "junk that a rewrite removes\n";
    Choose(foreign);
    app_.ImportWaypoints();
    EXPECT_EQ(app_.GetWaypoints().GetPointCount(), 2);
    EXPECT_EQ(ReadFileText(working_).find("junk"), std::string::npos);
    EXPECT_EQ(NamesIn(foreign), (Names{L"same place", L"Summit"})); // the imported file is only read
}

TEST_F(WaypointFileCommandsTest, ExportWritesTheListOnceWithoutChangingTheWorkingFile)
{
    Add(1, 2, L"first");
    Add(3, 4, L"second");
    Add(1, 2, L"same place as first");
    const std::string working = ReadFileText(working_);

    std::wstring suggested;
    Choose(home_.path() / "Documents" / "Exported", &suggested);
    app_.ExportWaypointsAsGpx();
    EXPECT_TRUE(IsDatedName(suggested, L"Exported_wpt-", L".gpx"));
    const fs::path gpx = home_.path() / "Documents" / "Exported.gpx";
    EXPECT_EQ(NamesIn(gpx), (Names{L"first", L"second"}));
    {
        CWaypoints back;
        ASSERT_TRUE(back.Load(W(gpx)));
        EXPECT_TRUE(back.IsOwnFile()); // it may become a working file later
    }

    Choose(home_.path() / "Documents" / "Exported.WPT", &suggested);
    app_.ExportWaypointsAsWpt();
    EXPECT_TRUE(IsDatedName(suggested, L"Exported_wpt-", L".wpt"));
    EXPECT_EQ(NamesIn(home_.path() / "Documents" / "Exported.WPT"), (Names{L"first", L"second"}));

    EXPECT_EQ(ReadFileText(working_), working);
    EXPECT_EQ(WorkingSetting(), W(working_));
    EXPECT_EQ(app_.GetWaypoints().GetFileName(), W(working_));
    EXPECT_EQ(app_.GetWaypoints().GetPointCount(), 3);
}

TEST_F(WaypointFileCommandsTest, ExportOfOneWaypointAppendsItToAWptFile)
{
    const int id = Add(7, 8, L"Hut");
    Add(9, 9, L"other");

    // A name chosen as a GPX file still becomes a .wpt file.
    const fs::path chosen = home_.path() / "x.gpx";
    Choose(chosen);
    app_.ExportWaypoint(id, window_->GetHwnd());
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_EQ(NamesIn(home_.path() / "x.gpx.wpt"), Names{L"Hut"});

    // An existing file keeps its points; the new one follows them.
    const fs::path existing = home_.path() / "existing.wpt";
    {
        CWaypoints w;
        w.InsertPoint(CWaypoints::CPoint(1, 1, 0, L"was here"));
        ASSERT_TRUE(w.SaveWpt(W(existing)));
    }
    Choose(existing);
    app_.ExportWaypoint(id, window_->GetHwnd());
    EXPECT_EQ(NamesIn(existing), (Names{L"was here", L"Hut"}));

    // An id that is gone exports nothing: no empty point at 0,0, and no chooser for it.
    const std::string before = ReadFileText(existing);
    const int choosers = choosers_;
    Choose(existing);
    app_.ExportWaypoint(-5, window_->GetHwnd());
    EXPECT_EQ(ReadFileText(existing), before);
    EXPECT_EQ(choosers_, choosers);

    // Another program's file keeps every byte: descriptions, symbols, short lines and its
    // line ends; the point follows with the next number and the same line end.
    const fs::path foreign = home_.path() / "foreign.wpt";
    const std::string theirs =
        "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\ngarmin\r\n"
        "1,Spring,47.100000,11.200000,44000.5,18,1,3,0,65535,Fresh water,0,0,0,2100,6,0,17,0,10.0,2,,,\r\n"
        "2,Short line,47.2,11.3\r\n";
    std::ofstream(foreign, std::ios::binary) << theirs;
    Choose(foreign);
    app_.ExportWaypoint(id, window_->GetHwnd());
    const std::string after = ReadFileText(foreign);
    ASSERT_EQ(after.substr(0, theirs.size()), theirs);
    const std::string added = after.substr(theirs.size());
    EXPECT_EQ(added.rfind("2,Hut,", 0), 0u) << added;
    EXPECT_EQ(added.size() - added.find("\r\n"), 2u) << added;
    EXPECT_EQ(NamesIn(foreign), (Names{L"Spring", L"Hut"}));

    // A file that is there but no waypoint file is never overwritten.
    const fs::path notes = home_.path() / "notes.wpt";
    std::ofstream(notes) << "my notes\n";
    Choose(notes);
    app_.ExportWaypoint(id, window_->GetHwnd());
    EXPECT_EQ(ReadFileText(notes), "my notes\n");
    EXPECT_EQ(app_.GetWaypoints().GetPointCount(), 2);
}

TEST_F(WaypointFileCommandsTest, OsmExportGetsItsExtensionOnce)
{
    const int id = Add(9.52, 47.14, L"Bench");
    CWaypoints::CPoint* p = app_.GetWaypoints().GetPointForEdit(id);
    ASSERT_NE(p, nullptr);
    p->m_Tags.emplace_back(CWaypoints::CStringProp::kTag, L"amenity", L"bench");

    std::wstring suggested;
    Choose(home_.path() / "tags", &suggested);
    app_.ExportWaypointsAsOsm();
    EXPECT_TRUE(IsDatedName(suggested, L"tolmo-wpt-", L".osm"));
    EXPECT_NE(ReadFileText(home_.path() / "tags.osm").find("<tag k=\"amenity\" v=\"bench\"/><tag k=\"name\" v=\"Bench\"/>"),
              std::string::npos);

    Choose(home_.path() / "TAGS.OSM");
    app_.ExportWaypointsAsOsm();
    EXPECT_TRUE(fs::exists(home_.path() / "TAGS.OSM"));
    EXPECT_FALSE(fs::exists(home_.path() / "TAGS.OSM.osm"));
    EXPECT_EQ(boxes_, (std::vector<std::wstring>{L"File written | 1 waypoints with OSM tags",
                                                 L"File written | 1 waypoints with OSM tags"}));
}
