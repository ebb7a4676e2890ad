// The waypoint properties dialog over a user's list bound to a .wpt or a GPX file: the rows it
// builds, Ok and Cancel, new tags typed in the small property dialog, deleting tags, copying
// radius and tags from template points, a waypoint deleted meanwhile, and its launcher.
#include "dialogs/WaypointPropertiesDlg.h"

#include "foundation/FormatSettings.h"

#include "app/MapApp.h"
#include "foundation/GlobalLock.h"
#include "platform/controls/KeyCodes.h"
#include "tests/dialogs/DialogsTestSupport.h"
#include "tracks/Waypoints.h"

#include <QApplication>

#include <chrono>
#include <fstream>
#include <sstream>

using namespace dialogs_test;

namespace {

namespace fs = std::filesystem;
using PropsDlg = CWaypointPropertiesDlg;

// Binary mode keeps the bytes as they are on disk, so two results can be compared to tell whether
// the file's content changed. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// LoadWpt or LoadGpx binds points_ to file_ and sets id_; Run then opens the dialog on that pair
// and a driver works it through the helpers below. A test calls one of the two loaders before Run,
// since id_ is 0 until then.
class WaypointPropertiesDlgTest : public DialogTest {
protected:
    // A .wpt list with "Bench" (two tags) and a GPX list with the same point, not written back.
    void LoadWpt()
    {
        file_ = dir_ / "points.wpt";
        // The fixture has not created this file, so Load must accept a path without one. By the
        // end of LoadWpt the file has to exist, as a test sets its write time straight afterwards.
        ASSERT_TRUE(points_.Load(platform::FromUtf8(file_.string())));
        id_ = points_.AddPoint(DegreesToUnits(9.2), DegreesToUnits(48.1), 500, L"Bench", 0);
        AddTags(id_, {{L"amenity", L"bench"}, {L"backrest", L"yes"}});
    }
    // The argument goes into the gpx element as raw XML, so special characters must already be
    // escaped. At least one wpt is needed, because id_ is taken from the first point loaded.
    void LoadGpx(const std::string& waypoints)
    {
        file_ = dir_ / "points.gpx";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before Load reads it.
        std::ofstream(file_) << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                                "xmlns=\"http://www.topografix.com/GPX/1/1\">"
                             << waypoints << "</gpx>\n";
        ASSERT_TRUE(points_.Load(platform::FromUtf8(file_.string())));
        ASSERT_GE(points_.GetPointCount(), 1);
        id_ = points_.GetPoints().front().m_iId;
    }
    // Appends the tags directly to the stored record, without asking the list to write its file.
    // Their order matters: tag 0 becomes row 5 of the dialog, tag 1 row 6, and the tests address
    // them by those numbers.
    void AddTags(int id, std::vector<std::pair<std::wstring, std::wstring>> tags)
    {
        CWaypoints::CPoint* p = points_.GetPointForEdit(id);
        ASSERT_TRUE(p);
        for (auto& [k, v] : tags)
            p->m_Tags.emplace_back(CWaypoints::CStringProp::kTag, k, v);
    }
    // A full circle is 2^30 units, so 90 degrees gives 268435456 and one unit is about 0.00000034
    // degrees. The cast drops the fraction, so a converted value can be off by almost one unit.
    static int DegreesToUnits(double d) { return static_cast<int>(d * (1 << 30) / 360.0); }

    // Opens the dialog for the waypoint; returns its result.
    intptr_t Run(std::function<void(PropsDlg&)> driver, int id = -2)
    {
        // One dialog object serves all the runs of all the tests here. The list and the id must
        // therefore be set anew before DoModal, and the rows have to be rebuilt at each opening
        // instead of carrying over from the run before.
        static PropsDlg dialog;
        dialog.SetWaypoints(&points_);
        // A default argument cannot name the member id_, so -2 stands for it; other values are
        // passed on as they are.
        dialog.SetWaypointId(id == -2 ? id_ : id);
        // The driver is registered before DoModal because that call returns only after the dialog
        // has ended. Each driver must therefore close the dialog itself, by a soft key or a
        // command.
        Drive(L"Waypoint properties", [&](HWND) { driver(dialog); });
        return dialog.DoModal(nullptr);
    }
    // Labels and Values use the same row numbers: 0 label, 1 latitude, 2 longitude, 3 radius, 4
    // altitude, and from 5 on one row for each tag.
    static std::vector<std::wstring> Labels(PropsDlg& d)
    {
        std::vector<std::wstring> out;
        for (const auto& l : d.GetLabels())
            out.push_back(l->GetText());
        return out;
    }
    static std::vector<std::wstring> Values(PropsDlg& d)
    {
        std::vector<std::wstring> out;
        for (const auto& e : d.GetEdits())
            out.push_back(e->GetText());
        return out;
    }
    // Goes to the dialog window directly, so it also works for a .wpt list, whose dialog has no
    // menu to choose from. The command has been handled when this returns.
    static void Command(PropsDlg& d, int command)
    {
        platform::SendMessage(d.GetDialogWindow(), platform::WM_COMMAND, static_cast<uintptr_t>(command), 0);
    }
    // An index past the last row throws through at() instead of reading beyond the rows.
    static void Focus(PropsDlg& d, size_t row) { platform::SetFocus(d.GetEdits().at(row)->GetWindow()); }
    // Adds a tag through the property dialog, typing the key and value.
    void NewTag(PropsDlg& d, const std::wstring& key, const std::wstring& value, bool ok = true)
    {
        // The driver must be in place before the command below opens the small dialog. It reads
        // the static texts first, then fills both fields and ends the dialog with Ok or, when ok
        // is false, with Cancel.
        Drive(L"Property", [&, key, value, ok](HWND w) {
            CWaypointPropertyDlg& p = DialogTest::Dlg<CWaypointPropertyDlg>(w);
            propertyTexts_ = RowsOfStatics(w);
            p.GetNameEdit().SetText(key);
            p.GetValueEdit().SetText(value);
            PressSoftKey(p, ok ? CMADialog::kSoftKeyLeft : CMADialog::kSoftKeyRight);
        });
        Command(d, d.TranslateKey('3'));
        // The dialog becomes the active window again once the small one has gone.
        QApplication::setActiveWindow(platform::WidgetOf(d.GetDialogWindow()));
    }
    // Looks at direct children alone and picks those with the object name "Text", in the order of
    // the parent's child list; the expected texts in the tests rely on that order.
    static std::vector<std::wstring> RowsOfStatics(HWND w)
    {
        std::vector<std::wstring> out;
        for (QObject* o : platform::WidgetOf(w)->children())
            if (auto* widget = qobject_cast<QWidget*>(o); widget && widget->objectName() == QLatin1String("Text"))
                out.push_back(platform::GetWindowText(platform::HandleOf(widget)));
        return out;
    }

    // Members are destroyed in reverse order, so the directory outlives points_, which is bound to
    // a file inside it.
    TempDir dir_;
    fs::path file_;
    CWaypoints points_;
    int id_ = 0;
    // The static texts of the property dialog as the latest NewTag found them, kept so that a test
    // can check them after that dialog has gone.
    std::vector<std::wstring> propertyTexts_;
};

} // namespace

TEST_F(WaypointPropertiesDlgTest, AWptWaypointShowsSevenRowsWithOkAndCancelAndNoMenu)
{
    LoadWpt();
    Run([&](PropsDlg& d) {
        EXPECT_EQ(platform::GetWindowText(d.GetDialogWindow()), L"Waypoint properties");
        // Five fixed rows come first, then the two tags with "osm:" before their keys, which makes
        // the seven rows counted below.
        EXPECT_EQ(Labels(d), (std::vector<std::wstring>{L"Label:", L"Latitude:", L"Longitude:", L"Radius:",
                                                        L"Altitude:", L"osm:amenity", L"osm:backrest"}));
        const std::vector<std::wstring> values = Values(d);
        ASSERT_EQ(values.size(), 7u);
        EXPECT_EQ(values[0], L"Bench");
        EXPECT_EQ(values[3], L"0");
        EXPECT_EQ(values[4], L"500");
        EXPECT_EQ(values[5], L"bench");
        EXPECT_EQ(d.GetFocusedRow(), 0);
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyLeft), L"Ok");
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyRight), L"Cancel");
        EXPECT_EQ(platform::MenuBarGetSubMenu(d.GetMenuBar(), CMADialog::kSoftKeyRight), nullptr);
        // Labels and fields stack from the top without overlapping.
        int bottom = 0;
        // Visits label 0, field 0, label 1, field 1 and so on, and compares each top edge with the
        // bottom of the window before it. Equal edges pass, so neighbours may touch.
        for (size_t i = 0; i < d.GetEdits().size(); ++i)
            for (HWND h : {d.GetLabels()[i]->GetWindow(), d.GetEdits()[i]->GetWindow()}) {
                const platform::gdi::Rect r = platform::GetWindowRect(h);
                EXPECT_GE(r.top, bottom);
                bottom = r.bottom;
            }
        Grab(d.GetDialogWindow(), "waypoint-properties");
        PressSoftKey(d, CMADialog::kSoftKeyRight);
    });
    // Fresh dialogs that were never opened are enough here: translating a key must not depend on a
    // window or a waypoint.
    EXPECT_EQ(PropsDlg().TranslateKey('1'), PropsDlg::kCmdCancel);
    EXPECT_EQ(PropsDlg().TranslateKey('2'), PropsDlg::kCmdDeleteTag);
    EXPECT_EQ(PropsDlg().TranslateKey('3'), PropsDlg::kCmdNewTag);
    EXPECT_EQ(PropsDlg().TranslateKey('9'), CMADialog::kCmdPageDown);
}

TEST_F(WaypointPropertiesDlgTest, ANewTagIsTypedInThePropertyDialogAndKeptOnlyOnOk)
{
    LoadWpt();
    const std::string before = ReadFile(file_);
    // Cancel after adding tags leaves the waypoint and its file as they were.
    EXPECT_EQ(Run([&](PropsDlg& d) {
                  NewTag(d, L"material", L"wood");
                  PressSoftKey(d, CMADialog::kSoftKeyRight);
              }),
              0);
    // Still the two tags from LoadWpt: the new one went into the dialog's own copy of the
    // waypoint, which reaches the list on Ok and is dropped on Cancel.
    EXPECT_EQ(points_.GetPoint(id_).m_Tags.size(), 2u);
    EXPECT_EQ(ReadFile(file_), before);

    EXPECT_NE(Run([&](PropsDlg& d) {
                  // Typed before the tag is added, because adding one rebuilds the rows; the text
                  // survives only if the fields are stored first.
                  d.GetEdits()[0]->SetText(L"Old bench");
                  NewTag(d, L"material", L"wood");
                  EXPECT_EQ(propertyTexts_, (std::vector<std::wstring>{L"Type: OpenStreetMap Tag", L"Name:", L"Value:"}));
                  EXPECT_EQ(Labels(d).back(), L"osm:material");
                  EXPECT_EQ(Values(d).back(), L"wood");
                  EXPECT_EQ(Values(d)[0], L"Old bench") << "the fields were kept";
                  // The new tag is the third, index 2, so its row is 5 + 2 = 7.
                  EXPECT_EQ(d.GetFocusedRow(), 7) << "the focus is in the new tag's field";
                  // A cancelled property dialog leaves an empty tag.
                  NewTag(d, L"ignored", L"ignored", false);
                  EXPECT_EQ(Labels(d).back(), L"osm:");
                  EXPECT_EQ(Values(d).back(), L"");
                  PressSoftKey(d, CMADialog::kSoftKeyLeft);
              }),
              0);
    const CWaypoints::CPoint& p = points_.GetPoint(id_);
    EXPECT_EQ(p.GetName(), L"Old bench");
    // Two tags from LoadWpt, "material", and the empty one left by the cancelled property dialog:
    // Ok stores that one too.
    ASSERT_EQ(p.m_Tags.size(), 4u);
    EXPECT_EQ(p.m_Tags[2].GetName(), L"material");
    EXPECT_EQ(p.m_Tags[2].GetValue(), L"wood");
    EXPECT_EQ(p.m_iId, id_);
    EXPECT_NE(ReadFile(file_).find("Old bench"), std::string::npos);
}

TEST_F(WaypointPropertiesDlgTest, OkStoresTheFieldsAndRewritesTheFileAlsoWhenNothingChanged)
{
    LoadWpt();
    // The file is dated a day back so that a rewrite shows in its time even where the file system
    // keeps coarse times.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(file_, old);
    Run([&](PropsDlg& d) { PressSoftKey(d, CMADialog::kSoftKeyLeft); });
    EXPECT_GT(fs::last_write_time(file_), old);

    Run([&](PropsDlg& d) {
        d.GetEdits()[1]->SetText(L"47.5");
        d.GetEdits()[2]->SetText(L"8.25");
        d.GetEdits()[3]->SetText(L"40");
        d.GetEdits()[4]->SetText(L"high");
        d.GetEdits()[6]->SetText(L"no");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    const CWaypoints::CPoint& p = points_.GetPoint(id_);
    // The tolerance is far below one unit of DegreesToUnits, and 47.5 degrees is no whole number
    // of units. The record must therefore keep the typed degrees themselves, not a value converted
    // back from units.
    EXPECT_NEAR(p.m_dLat, 47.5, 1e-9);
    EXPECT_NEAR(p.m_dLon, 8.25, 1e-9);
    EXPECT_EQ(p.m_iRadius, 40);
    EXPECT_EQ(p.m_iAltitude, 500) << "a text that is no number leaves the altitude";
    EXPECT_EQ(p.m_Tags[1].GetValue(), L"no");
}

TEST_F(WaypointPropertiesDlgTest, OnlyTagsCanBeDeleted)
{
    LoadWpt();
    Run([&](PropsDlg& d) {
        // Row 6 is "backrest". The text is typed before both deletions and has to come through the
        // refused one as well as the real one.
        d.GetEdits()[6]->SetText(L"typed");
        Focus(d, 0);
        Command(d, d.TranslateKey('2'));
        EXPECT_EQ(boxes_, (std::vector<Box>{{L"Only OSM Tags can be deleted", L"Delete Tag",
                                             platform::MB_ICONINFORMATION | platform::MB_OK}}));
        EXPECT_EQ(Values(d).size(), 7u);
        EXPECT_EQ(Values(d)[6], L"typed") << "the fields were stored before the rows were rebuilt";
        // Row 5 is "amenity". Once it is deleted, "backrest" moves up from row 6 to row 5 with its
        // typed text, and the row count goes from 7 to 6.
        Focus(d, 5);
        Command(d, PropsDlg::kCmdDeleteTag);
        EXPECT_EQ(Labels(d).back(), L"osm:backrest");
        EXPECT_EQ(Values(d).size(), 6u);
        EXPECT_EQ(d.GetFocusedRow(), 0);
        // Without a focused field nothing happens.
        platform::SetFocus(nullptr);
        // The focus is now on the dialog's own widget, which belongs to no row, so the command
        // finds no tag to delete.
        platform::WidgetOf(d.GetDialogWindow())->setFocus();
        Command(d, PropsDlg::kCmdDeleteTag);
        EXPECT_EQ(Values(d).size(), 6u);
        // The one box is the earlier refusal: without a focused row there is not even a message.
        EXPECT_EQ(boxes_.size(), 1u);
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    ASSERT_EQ(points_.GetPoint(id_).m_Tags.size(), 1u);
    EXPECT_EQ(points_.GetPoint(id_).m_Tags[0].GetValue(), L"typed");
}

TEST_F(WaypointPropertiesDlgTest, AGpxWaypointHasAMenuAndCopiesRadiusAndTagsFromTemplates)
{
    LoadGpx("<wpt lat=\"48.1\" lon=\"9.2\"><name>Bench</name></wpt>");
    std::vector<MenuEntry> menu;
    Run([&](PropsDlg& d) {
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyRight), L"Menu");
        menu = Snapshot(platform::MenuBarGetSubMenu(d.GetMenuBar(), CMADialog::kSoftKeyRight));
        ChooseFromMenu(d, PropsDlg::kCmdCancel);
        EXPECT_FALSE(platform::IsDialogOpen(d.GetDialogWindow()));
    });
    const std::vector<MenuEntry> noTemplates{{1000, L"Cancel", false, {}},
                                             {1003, L"Delete tag", false, {}},
                                             {1002, L"New OSM tag", false, {}},
                                             {0, L"Copy Tags", false, {{0, L"No wpt beginning with ~", true, {}}}}};
    EXPECT_EQ(menu, noTemplates);

    // The templates are added before the dialog is opened again, since its menu is read as soon as
    // it is up. A leading ~ in the name is what makes a point a template.
    const int t1 = points_.AddPoint(0, 0, 0, L"~bench", 30);
    AddTags(t1, {{L"amenity", L"bench"}});
    const int t2 = points_.AddPoint(0, 0, 0, L"~shelter", 0);
    AddTags(t2, {{L"amenity", L"shelter"}, {L"bin", L"yes"}});
    Run([&](PropsDlg& d) {
        menu = Snapshot(platform::MenuBarGetSubMenu(d.GetMenuBar(), CMADialog::kSoftKeyRight));
        d.GetEdits()[0]->SetText(L"typed name");
        // A template's command is kCmdCopyTags plus its position in the submenu, so + 1 is
        // "~shelter" (2001) and the plain command below is "~bench" (2000).
        ChooseFromMenu(d, PropsDlg::kCmdCopyTags + 1);
        EXPECT_EQ(Labels(d), (std::vector<std::wstring>{L"Label:", L"Latitude:", L"Longitude:", L"Radius:",
                                                        L"Altitude:", L"osm:amenity", L"osm:bin"}));
        EXPECT_EQ(Values(d)[0], L"typed name") << "what was typed is kept";
        ChooseFromMenu(d, PropsDlg::kCmdCopyTags);
        EXPECT_EQ(Values(d)[3], L"30");
        // Copying replaces the tags and does not merge them: "bin" from "~shelter" is gone,
        // leaving five fixed rows and the one tag of "~bench".
        EXPECT_EQ(Values(d).size(), 6u);
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[3].children, (std::vector<MenuEntry>{{2000, L"~bench", false, {}}, {2001, L"~shelter", false, {}}}));
    const CWaypoints::CPoint& p = points_.GetPoint(id_);
    EXPECT_EQ(p.GetName(), L"typed name");
    EXPECT_EQ(p.m_iRadius, 30);
    ASSERT_EQ(p.m_Tags.size(), 1u);
    EXPECT_EQ(p.m_Tags[0].GetValue(), L"bench");
    EXPECT_EQ(points_.GetPoint(t1).m_Tags.size(), 1u) << "the template is unchanged";
}

TEST_F(WaypointPropertiesDlgTest, AtMostAHundredTemplatesAreOffered)
{
    LoadGpx("<wpt lat=\"48.1\" lon=\"9.2\"><name>Bench</name></wpt>");
    // Five more than the limit, so that a menu listing every template would fail the count of 100
    // below.
    for (int i = 0; i < 105; ++i)
        points_.AddPoint(0, 0, 0, L"~t" + std::to_wstring(i), 0);
    size_t offered = 0;
    Run([&](PropsDlg& d) {
        // Entry 3 of the menu is "Copy Tags"; its children are the templates.
        offered = Snapshot(platform::MenuBarGetSubMenu(d.GetMenuBar(), CMADialog::kSoftKeyRight))[3].children.size();
    });
    EXPECT_EQ(offered, 100u);
}

TEST_F(WaypointPropertiesDlgTest, AWaypointDeletedMeanwhileIsNotBroughtBack)
{
    LoadWpt();
    // A second point shows that Ok neither adds the deleted one again, as the count stays 1, nor
    // writes its fields into a neighbour.
    const int other = points_.AddPoint(0, 0, 0, L"Other", 0);
    Run([&](PropsDlg& d) {
        EXPECT_EQ(Values(d)[0], L"Bench");
        points_.DeletePoint(id_);
        d.GetEdits()[0]->SetText(L"Ghost");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    EXPECT_EQ(points_.GetPointCount(), 1);
    EXPECT_EQ(points_.GetPoint(other).GetName(), L"Other");
    // GetPoint gives this same record for an id that is gone, so a name written into it would turn
    // up for other missing ids too.
    EXPECT_EQ(points_.GetPoint(id_).GetName(), L"") << "the shared empty record stays empty";
    // An id that is gone shows the empty record.
    Run([&](PropsDlg& d) {
        EXPECT_EQ(Values(d)[0], L"");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    EXPECT_EQ(points_.GetPoint(id_).GetName(), L"");
}

TEST_F(WaypointPropertiesDlgTest, EditWaypointTellsWhetherTheDialogEndedWithOk)
{
    CMapApp app;
    {
        // The lock covers the insertion alone and is free before EditWaypoint opens the dialog,
        // which may have to show a message box.
        CGlobalLock lock;
        // This test works on the application's own list, not on points_, so id_ is an id in that
        // list here.
        id_ = app.GetWaypoints().AddPoint(0, 0, 0, L"Mine", 0);
    }
    Drive(L"Waypoint properties", [&](HWND w) {
        PropsDlg& d = DialogTest::Dlg<PropsDlg>(w);
        d.GetEdits()[0]->SetText(L"Renamed");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    EXPECT_TRUE(app.EditWaypoint(id_));
    EXPECT_EQ(app.GetWaypoints().GetPoint(id_).GetName(), L"Renamed");
    Drive(L"Waypoint properties", [&](HWND w) { PressSoftKey(DialogTest::Dlg<PropsDlg>(w), CMADialog::kSoftKeyRight); });
    EXPECT_FALSE(app.EditWaypoint(id_));

    // Ok on a waypoint that was deleted while the dialog was open edits nothing: no success.
    Drive(L"Waypoint properties", [&](HWND w) {
        PropsDlg& d = DialogTest::Dlg<PropsDlg>(w);
        {
            CGlobalLock lock;
            app.GetWaypoints().DeletePoint(id_);
        }
        d.GetEdits()[0]->SetText(L"Ghost");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    EXPECT_FALSE(app.EditWaypoint(id_));
    EXPECT_EQ(app.GetWaypoints().GetPointCount(), 0);
}

// Coordinates typed in a shape that does not read, or beyond the ranges, are refused with a
// message and the dialog stays open with what was typed; put right, Ok stores them.
// Ok after a rename alone keeps the stored position to the last digit, whatever precision the
// coordinate format shows (whole seconds by default: up to 21 m).
TEST_F(WaypointPropertiesDlgTest, ARenameAloneDoesNotMoveThePoint)
{
    LoadWpt();
    CWaypoints::CPoint* point = points_.GetPointForEdit(id_);
    ASSERT_TRUE(point);
    // In degrees, minutes and seconds this latitude is 48 59 15.56. Shown in whole seconds it is
    // at least 0.44 seconds off, about 14 m, so storing the displayed text again would visibly
    // move the point.
    point->SetDegrees(9.123456789, 48.987654321);
    for (int format : {0, 1, 2, 4, 5}) {
        GetFormatSettings().CoordinateFormat.Set(format);
        // A new name in each round proves that this round's Ok really stored something while the
        // position stayed put.
        const std::wstring name = L"Renamed " + std::to_wstring(format);
        Run([&](PropsDlg& d) {
            d.GetEdits()[0]->SetText(name);
            PressSoftKey(d, CMADialog::kSoftKeyLeft);
        });
        const CWaypoints::CPoint& p = points_.GetPoint(id_);
        EXPECT_EQ(p.GetName(), name);
        // Compared exactly, with no tolerance: the stored doubles must be left alone, not
        // rewritten with a nearly equal value.
        EXPECT_EQ(p.m_dLat, 48.987654321) << format;
        EXPECT_EQ(p.m_dLon, 9.123456789) << format;
    }
    // The format belongs to settings shared by the whole process, so it is put back for the tests
    // that follow.
    GetFormatSettings().CoordinateFormat.Set(0);
}

// "New OSM tag", "Delete tag" and "Copy Tags" keep what was typed, as Ok does: coordinates that
// do not read are told and left in their fields, and the command waits until they are right.
TEST_F(WaypointPropertiesDlgTest, TagCommandsStoreTheEditsFirstAndTellARefusal)
{
    LoadGpx("<wpt lat=\"48.1\" lon=\"9.2\"><name>Bench</name></wpt>");
    AddTags(id_, {{L"amenity", L"bench"}});
    const int t = points_.AddPoint(0, 0, 0, L"~shelter", 25);
    AddTags(t, {{L"amenity", L"shelter"}});
    // Copy tags is a menu item; the others are the dialog's own commands.
    auto give = [](PropsDlg& d, int command) {
        if (command == PropsDlg::kCmdCopyTags)
            ChooseFromMenu(d, command);
        else
            Command(d, command);
    };
    // No driver is registered for the property dialog, because a refused "New OSM tag" must not
    // get as far as opening it.
    for (int command : {PropsDlg::kCmdNewTag, PropsDlg::kCmdDeleteTag, PropsDlg::kCmdCopyTags}) {
        boxes_.clear();
        std::vector<std::wstring> before, after;
        Run([&](PropsDlg& d) {
            d.GetEdits()[0]->SetText(L"typed");
            d.GetEdits()[1]->SetText(L"48,5");
            d.GetEdits()[4]->SetText(L"1234");
            before = Values(d);
            // The focus is in a tag's field, so "Delete tag" would have a row to remove; the box
            // that follows can then only be about the coordinates.
            Focus(d, 5);
            give(d, command);
            after = Values(d);
            // Cancel drops the edits, so the next command starts from the same waypoint with its
            // one tag.
            ChooseFromMenu(d, PropsDlg::kCmdCancel);
        });
        // The comparison takes in the number of rows, so it also shows that no tag was added,
        // removed or copied.
        EXPECT_EQ(after, before) << command;
        ASSERT_EQ(boxes_.size(), 1u) << command;
        EXPECT_EQ(boxes_[0].text, L"These coordinates cannot be used: 48,5") << command;
    }
    // With coordinates that read, each command keeps the typed name and altitude.
    for (int command : {PropsDlg::kCmdDeleteTag, PropsDlg::kCmdCopyTags}) {
        boxes_.clear();
        std::vector<std::wstring> after;
        Run([&](PropsDlg& d) {
            d.GetEdits()[0]->SetText(L"typed");
            d.GetEdits()[4]->SetText(L"1234");
            Focus(d, 5);
            give(d, command);
            after = Values(d);
            ChooseFromMenu(d, PropsDlg::kCmdCancel);
        });
        // Five is the least to expect: deleting the only tag leaves the five fixed rows, while
        // copying from "~shelter" gives six.
        ASSERT_GE(after.size(), 5u) << command;
        EXPECT_EQ(after[0], L"typed") << command;
        EXPECT_EQ(after[4], L"1234") << command;
        EXPECT_TRUE(boxes_.empty()) << command;
    }
}

TEST_F(WaypointPropertiesDlgTest, TypedCoordinatesThatDoNotReadKeepTheDialogOpen)
{
    LoadWpt();
    const std::string before = ReadFile(file_);
    bool openAfterRefusal = false;
    std::wstring typedAfterRefusal;
    const intptr_t result = Run([&](PropsDlg& d) {
        d.GetEdits()[1]->SetText(L"48,5");
        d.GetEdits()[2]->SetText(L"8.25");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
        // The state is noted inside the driver, between the two presses of Ok, because after Run
        // the dialog has closed in any case.
        openAfterRefusal = platform::IsDialogOpen(d.GetDialogWindow());
        typedAfterRefusal = d.GetEdits()[1]->GetText();
        // A hemisphere letter before the number is a form that reads, so the second Ok goes
        // through and the dialog ends.
        d.GetEdits()[1]->SetText(L"N48.5");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(typedAfterRefusal, L"48,5");
    // One box for two presses of Ok: the accepted one is silent.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, L"These coordinates cannot be used: 48,5");
    EXPECT_EQ(result, platform::IDOK);
    EXPECT_NEAR(points_.GetPoint(id_).m_dLat, 48.5, 1e-9);
    // The longitude was typed before the refusal and not again, so it must have stayed in its
    // field until the second Ok.
    EXPECT_NEAR(points_.GetPoint(id_).m_dLon, 8.25, 1e-9);
    EXPECT_NE(ReadFile(file_), before);
}

// The write after Ok that fails is told with the lock free (a debug build stops at a box
// under the lock); the record keeps the edit in memory.
TEST_F(WaypointPropertiesDlgTest, AFailedWriteAfterOkIsTold)
{
    LoadWpt();
    // The card is taken out while the dialog is open.
    const fs::path away = dir_.path().string() + ".out";
    Run([&](PropsDlg& d) {
        // With the directory renamed, the path the list is bound to no longer exists, and the
        // write that Ok starts must fail.
        fs::rename(dir_.path(), away);
        d.GetEdits()[0]->SetText(L"Renamed");
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    // The directory gets its own name back, so that dir_ finds it at the expected path when the
    // fixture is destroyed.
    fs::rename(away, dir_.path());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, L"WPT write error");
    EXPECT_EQ(points_.GetPoint(id_).GetName(), L"Renamed");
}
