// The monitor bar: layouts of the strip and of Monitors mode, paging, hit test, the stored
// cells, the context menu, and a picture of the bar drawn through the GDI monitor painter.
#include "display/GDIMonitorPainter.h"
#include "display/Monitors.h"
#include "foundation/Options.h"
#include "platform/gdi/GuiApplication.h"
#include "tests/ui/PngFile.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MonitorBar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using namespace ui_test;
using platform::REG_BINARY;
using Rect = platform::gdi::Rect;
using Point = platform::gdi::Point;

// A monitor that records what the bar asks of it.
struct FakeMonitor : IMonitor {
    explicit FakeMonitor(std::wstring id) : id(std::move(id)) {}
    // The size comes from the rectangle the bar set last, and the number of entries tells how
    // often the monitor was painted.
    void Paint(IMonitorPainter& painter) override { painted.push_back(painter.GetMonitorSize()); }
    const wchar_t* GetId() override { return id.c_str(); }
    void PrepareContextMenu(IListAcceptor& menu) override { menu.AddItem(L"Reset", 1001); }
    // A dismissed menu is recorded as well, as command 0.
    void ProcessMenuCommand(int id) override { commands.push_back(id); }
    void Reset() override {}
    std::wstring id;
    std::vector<platform::gdi::Size> painted;
    std::vector<int> commands;
};

// Keeps the rectangles instead of drawing. The lists grow over successive Paint calls, so a test
// that counts them needs a new painter or has to clear them.
struct RectPainter : IMonitorPainter {
    void PaintMonitor(CMonitorBitmap&, const wchar_t*, const wchar_t*, bool) override {}
    void PaintTextLine(const wchar_t*) override {}
    // Relies on the bar calling SetMonitorRect before it paints a monitor; with no rectangle
    // recorded, back() would be undefined.
    platform::gdi::Size GetMonitorSize() override { return {rects.back().Width(), rects.back().Height()}; }
    void PaintBar(const Rect&) override {}
    void SetMonitorRect(const Rect& rect, bool selected) override
    {
        rects.push_back(rect);
        if (selected)
            selectedRects.push_back(rect);
    }
    std::vector<Rect> rects;
    std::vector<Rect> selectedRects;
};

class MonitorBarTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        bar.SetRegistryKey(key_);
    }
    // Registers n monitors named "M00", "M01", ...
    void Register(int n)
    {
        // Names are numbered from the current size of the list, not from i, so a second call would
        // go on where the first ended instead of repeating ids.
        for (int i = 0; i < n; ++i) {
            wchar_t name[8];
            std::swprintf(name, 8, L"M%02d", static_cast<int>(monitors.size()));
            monitors.push_back(std::make_unique<FakeMonitor>(name));
            bar.AddMonitor(monitors.back().get());
        }
    }
    std::vector<int> Cells() const
    {
        std::vector<int> cells;
        for (const CMonitorBar::CLaidOutCell& c : bar.GetLayout())
            cells.push_back(c.m_nCell);
        return cells;
    }

    // Declared before bar and so destroyed after it: the bar is given plain pointers to these
    // monitors and must not outlive them.
    std::vector<std::unique_ptr<FakeMonitor>> monitors;
    CMonitorBar bar;
};

TEST_F(MonitorBarTest, LayoutsOfTheStripAndOfMonitorsMode)
{
    struct Case {
        const char* what;
        int cells;
        bool monitorsMode, portrait, large;
        unsigned row;
        std::vector<int> laidOut;
        int perRow;
    };
    // The strip starts at row * 3, or row * 2 when large, and wraps over the cells, even in
    // landscape with one cell per row: row 1 of 5 cells starts at 3 and runs 3 4 0 1 2 3 4.
    // Monitors mode ignores the row, starts at 0 and does not wrap. It stops at the last cell or
    // at a full page: 4 * 7 = 28 of 30 cells in landscape, 2 * 6 = 12 of 13 in large portrait.
    const Case cases[] = {
        {"landscape strip", 5, false, false, false, 0, {0, 1, 2, 3, 4, 0, 1}, 1},
        {"landscape strip, row 1", 5, false, false, false, 1, {3, 4, 0, 1, 2, 3, 4}, 1},
        {"landscape strip, large", 5, false, false, true, 1, {2, 3, 4, 0}, 1},
        {"portrait strip", 7, false, true, false, 2, {6, 0, 1}, 3},
        {"portrait strip, large, row 2", 6, false, true, true, 2, {4, 5}, 2},
        {"one cell fills the strip", 1, false, true, false, 5, {0, 0, 0}, 3},
        {"Monitors mode, portrait", 5, true, true, false, 3, {0, 1, 2, 3, 4}, 3},
        {"Monitors mode, portrait, large", 13, true, true, true, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 2},
        {"Monitors mode, landscape", 30, true, false, false, 0,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}, 4},
        {"Monitors mode, landscape, large", 14, true, false, true, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bar without Load(), so that cells stored under key_ by the case before do not come
        // in.
        CMonitorBar b;
        b.SetRegistryKey(key_);
        std::vector<std::unique_ptr<FakeMonitor>> own;
        for (int i = 0; i < c.cells; ++i) {
            own.push_back(std::make_unique<FakeMonitor>(L"X" + std::to_wstring(100 + i)));
            b.AddMonitor(own.back().get());
        }
        b.SetCurRow(c.row);
        RectPainter painter;
        // The area is the same for all cases, so the differing counts come from the three flags
        // and not from its size.
        b.Paint(painter, Rect{0, 0, 240, 320}, c.monitorsMode, c.portrait, c.large);
        std::vector<int> cells;
        for (const CMonitorBar::CLaidOutCell& cell : b.GetLayout())
            cells.push_back(cell.m_nCell);
        EXPECT_EQ(cells, c.laidOut);
        EXPECT_EQ(b.GetCellsPerRow(), c.perRow);
        EXPECT_EQ(painter.rects.size(), c.laidOut.size());
        // Every laid-out cell of a registered monitor was painted at its cell's size.
        size_t paintedCells = 0;
        // A monitor shown twice counts twice: with 5 monitors in 7 places, the first two are
        // painted two times each.
        for (const auto& m : own)
            paintedCells += m->painted.size();
        EXPECT_EQ(paintedCells, c.laidOut.size());
    }
}

TEST_F(MonitorBarTest, RowsAndCellsAreCutSoTheLastOnesEndAtTheEdges)
{
    Register(5);
    RectPainter painter;
    bar.Paint(painter, Rect{240, 0, 320, 240}, false, false, false); // 7 rows of 240 pixels
    ASSERT_EQ(bar.GetLayout().size(), 7u);
    // Each row takes the remaining height divided by the rows left, rounded down. 240 / 7 gives 34
    // for the first five rows, then 70 / 2 and 35 / 1 give 35 for the last two. The tops are
    // therefore not i * 240 / 7, which would put the fifth at 137.
    const int tops[] = {0, 34, 68, 102, 136, 170, 205};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(bar.GetLayout()[i].m_Rect.top, tops[i]) << i;
        EXPECT_EQ(bar.GetLayout()[i].m_Rect.left, 240);
        EXPECT_EQ(bar.GetLayout()[i].m_Rect.right, 320);
    }
    EXPECT_EQ(bar.GetLayout().back().m_Rect.bottom, 240);

    // Widths are cut the same way: 100 / 3 = 33, 67 / 2 = 33, and the last cell takes the
    // remaining 34.
    bar.Paint(painter, Rect{0, 288, 100, 320}, false, true, false); // 3 cells of 100 pixels
    ASSERT_EQ(bar.GetLayout().size(), 3u);
    EXPECT_EQ(bar.GetLayout()[0].m_Rect, (Rect{0, 288, 33, 320}));
    EXPECT_EQ(bar.GetLayout()[1].m_Rect, (Rect{33, 288, 66, 320}));
    EXPECT_EQ(bar.GetLayout()[2].m_Rect, (Rect{66, 288, 100, 320}));

    // Monitors mode in portrait: 3 + 2 cells in the first two of 10 rows.
    painter.rects.clear();
    // Cell 4 is the second cell of the second row; with cells of 240 / 3 = 80 by 320 / 10 = 32
    // pixels it starts at 80, 32.
    bar.SetSelected(4);
    bar.Paint(painter, Rect{0, 0, 240, 320}, true, true, false);
    ASSERT_EQ(bar.GetLayout().size(), 5u);
    EXPECT_EQ(bar.GetLayout()[2].m_Rect, (Rect{160, 0, 240, 32}));
    EXPECT_EQ(bar.GetLayout()[4].m_Rect, (Rect{80, 32, 160, 64}));
    // This list was not cleared after the two strip paintings, so a single entry also shows that
    // the strip marks no cell as selected.
    EXPECT_EQ(painter.selectedRects, (std::vector<Rect>{Rect{80, 32, 160, 64}}));
}

TEST_F(MonitorBarTest, HitTestFindsTheCellEdgesIncluded)
{
    Register(5);
    RectPainter painter;
    // Row 1 starts at cell 1 * 3 = 3, and after cell 4 the strip wraps to cell 0. Each cell is 80
    // pixels wide.
    bar.SetCurRow(1);
    bar.Paint(painter, Rect{0, 288, 240, 320}, false, true, false); // cells 3 4 0
    EXPECT_EQ(bar.HitTest(Point{0, 288}), 3);
    EXPECT_EQ(bar.HitTest(Point{79, 300}), 3);
    EXPECT_EQ(bar.HitTest(Point{80, 300}), 3); // the shared edge belongs to the first cell
    EXPECT_EQ(bar.HitTest(Point{81, 300}), 4);
    // The right and bottom edges count as inside, so the far corner of the area still hits the
    // last cell, while 241 is outside.
    EXPECT_EQ(bar.HitTest(Point{240, 320}), 0);
    EXPECT_EQ(bar.HitTest(Point{100, 287}), -1);
    EXPECT_EQ(bar.HitTest(Point{241, 300}), -1);

    // A hidden bar (empty area) lays out nothing, so nothing is hit.
    bar.Paint(painter, Rect{0, 320, 240, 320}, false, true, false);
    EXPECT_TRUE(bar.GetLayout().empty());
    // The point lies on the line y = 320. As edges count as hits, a cell of zero height laid out
    // there would be found.
    EXPECT_EQ(bar.HitTest(Point{100, 320}), -1);
}

TEST_F(MonitorBarTest, SelectionWrapsOverTheCells)
{
    bar.SelectNext(1); // no cells: nothing happens
    EXPECT_EQ(bar.GetSelected(), 0);
    Register(5);
    bar.SetSelected(4);
    // 4 + 3 = 7 wraps to 2 over five cells. Going back, 1 - 3 = -2 has to wrap to 3 and not stay
    // negative.
    bar.SelectNext(3);
    EXPECT_EQ(bar.GetSelected(), 2);
    bar.SetSelected(1);
    bar.SelectPrevious(3);
    EXPECT_EQ(bar.GetSelected(), 3);
    bar.SelectPrevious(1);
    EXPECT_EQ(bar.GetSelected(), 2);
}

TEST_F(MonitorBarTest, ThirtyFiveMonitorsGiveThirtyCells)
{
    Register(35);
    // The cells stop at 30, in order of registration; monitors M30 to M34 are registered but get
    // no cell.
    ASSERT_EQ(bar.GetCellCount(), 30);
    EXPECT_EQ(bar.GetCells()[0], L"M00");
    EXPECT_EQ(bar.GetCells()[29], L"M29");
    // The other five are offered in the "Change" list all the same.
    Choose(0);
    bar.ShowContextMenu(nullptr, 0, Point{});
    ASSERT_FALSE(seenMenu.empty());
    // The 2 stands for "None" and the separator ahead of the monitors.
    EXPECT_EQ(seenMenu[0].children.size(), 2u + 35u);
    EXPECT_EQ(seenMenu[0].children.back().text, L"M34");
}

TEST_F(MonitorBarTest, MonitorsRoundTripThroughTheSettings)
{
    Register(3);
    bar.SetCurRow(2);
    bar.Save();
    uint32_t type = 0;
    const Bytes stored = Stored(L"Monitors", &type);
    EXPECT_EQ(type, REG_BINARY);
    // A record is a 32-bit little-endian count of 16-bit units, not bytes, then the units without
    // a terminator. "M00" takes 4 + 3 * 2 = 10 bytes, so three cells take 30.
    const Bytes one = {3, 0, 0, 0, 'M', 0, '0', 0, '0', 0};
    ASSERT_EQ(stored.size(), 30u);
    EXPECT_TRUE(std::equal(one.begin(), one.end(), stored.begin()));
    EXPECT_EQ(Stored(L"MonitorCurRow", &type), (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(type, platform::REG_DWORD);

    // No monitor is registered with this bar: cells are kept as names, so they load before their
    // monitors exist.
    CMonitorBar again;
    again.SetRegistryKey(key_);
    again.Load();
    EXPECT_EQ(again.GetCells(), (std::vector<std::wstring>{L"M00", L"M01", L"M02"}));
    EXPECT_EQ(again.GetCurRow(), 2u);

    // Texts beyond the 16-bit plane travel as surrogate pairs and come back whole.
    FakeMonitor wide(L"Höhe \U0001F6B2");
    // Adding a monitor that has no cell yet stores the cells at once; the third bar sees it
    // although Save() is not called here. The last character takes two 16-bit units, so this name
    // counts 7.
    again.AddMonitor(&wide);
    CMonitorBar third;
    third.SetRegistryKey(key_);
    third.Load();
    EXPECT_EQ(third.GetCells().back(), L"Höhe \U0001F6B2");
}

TEST_F(MonitorBarTest, StoredCellsAreReadAsUntrustedInput)
{
    // Writes just the low byte of the length and of each character, which is enough for the short
    // ASCII names used here.
    auto record = [](const std::wstring& name) {
        Bytes b = {static_cast<uint8_t>(name.size()), 0, 0, 0};
        for (wchar_t c : name) {
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(0);
        }
        return b;
    };
    struct Case {
        const char* what;
        uint32_t type;
        Bytes data;
        std::vector<std::wstring> cells;
    };
    const std::vector<std::wstring> before = {L"old"};
    // Reading stops at the first record that does not fit and keeps the ones before it. The count
    // of 2^31 matters because twice that, the length in bytes, is 2^32 and becomes 0 in 32 bits.
    // An empty binary value is valid and clears the cells, whereas a wrong type changes nothing.
    const Case cases[] = {
        {"last record empty", REG_BINARY, record(L"Speed") + record(L""), {L"Speed", L""}},
        {"name runs past the end", REG_BINARY, record(L"Speed") + Bytes{9, 0, 0, 0, 'A', 0}, {L"Speed"}},
        {"huge count", REG_BINARY, record(L"A") + Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'B', 0}, {L"A"}},
        {"count of 2^31", REG_BINARY, Bytes{0, 0, 0, 0x80, 'B', 0}, {}},
        {"odd trailing bytes", REG_BINARY, record(L"A") + Bytes{1, 0, 0}, {L"A"}},
        {"empty value", REG_BINARY, Bytes{}, {}},
        {"wrong type", platform::REG_SZ, Bytes{'x', 0, 0, 0}, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A bar that has a cell already: a value of the wrong type leaves it as it is.
        CMonitorBar b;
        b.SetRegistryKey(key_);
        FakeMonitor old(L"old");
        b.AddMonitor(&old);
        // Comes after AddMonitor, which stores the cells itself and would overwrite the test data.
        Put(L"Monitors", c.type, c.data);
        b.Load();
        EXPECT_EQ(b.GetCells(), c.cells);
    }
    // Five bytes of binary data are not a DWORD, so the row stays 0 and the leading 1 is not
    // picked up.
    Put(L"MonitorCurRow", REG_BINARY, Bytes{1, 0, 0, 0, 0});
    bar.Load();
    EXPECT_EQ(bar.GetCurRow(), 0u);
}

TEST_F(MonitorBarTest, NoneEmptiesTheCellAndTheMonitorComesBackAtTheEnd)
{
    Register(4);
    Choose(CMonitorBar::kCmdNone);
    bar.ShowContextMenu(nullptr, 1, Point{5, 5});
    // The cell is emptied in place, so the cells after it do not move up.
    EXPECT_EQ(bar.GetCells(), (std::vector<std::wstring>{L"M00", L"", L"M02", L"M03"}));

    // The next start: the bar loads, then the owners register their monitors again.
    CMonitorBar next;
    next.SetRegistryKey(key_);
    next.Load();
    // M00, M02 and M03 find their names among the loaded cells and keep their places. M01 has none
    // any more and is appended as a fifth cell; the empty one is not reused.
    for (const auto& m : monitors)
        next.AddMonitor(m.get());
    EXPECT_EQ(next.GetCells(), (std::vector<std::wstring>{L"M00", L"", L"M02", L"M03", L"M01"}));
    // The empty cell is framed and left empty.
    RectPainter painter;
    next.Paint(painter, Rect{0, 0, 240, 320}, true, true, false);
    EXPECT_EQ(painter.rects.size(), 5u);
    // The first bar was never painted, so this one painting comes from the new cell.
    EXPECT_EQ(monitors[1]->painted.size(), 1u); // painted in its new cell
}

TEST_F(MonitorBarTest, TheContextMenuOffersTheMonitorsAndTheModes)
{
    GetOptions().Init(key_);
    // The two options supply the mode entries at the end of the menu, and their values, true and
    // false, show up as the check marks.
    GetOptions().Add(L"Full screen", L"FullScreen", true, optFullScreen);
    GetOptions().Add(L"Monitors mode", L"MonitorsMode", false, optMonitorsMode);
    monitors.push_back(std::make_unique<FakeMonitor>(L"Speed"));
    monitors.push_back(std::make_unique<FakeMonitor>(L"Altitude"));
    monitors.push_back(std::make_unique<FakeMonitor>(L"Course"));
    for (const auto& m : monitors)
        bar.AddMonitor(m.get()); // cells: Speed, Altitude, Course

    std::vector<int> dispatched;
    int afterwards = 0;
    // Commands that belong neither to the bar nor to the monitor go to this handler; the other
    // callback runs after the monitor has been given its command.
    bar.SetCommandHandler([&](int id) { dispatched.push_back(id); });
    bar.SetAfterMonitorCommand([&] { ++afterwards; });

    Choose(2); // map order: Altitude 1, Course 2, Speed 3
    bar.ShowContextMenu(nullptr, 0, Point{10, 10});
    using K = platform::MenuItemInfo::Kind;
    // "Change", the monitor's "Reset", a separator and the two modes. seenMenu holds the menu as
    // it was shown, before the choice took effect, so Speed is still the greyed entry below.
    ASSERT_EQ(seenMenu.size(), 5u);
    EXPECT_EQ(seenMenu[0].kind, K::Popup);
    EXPECT_EQ(seenMenu[0].text, L"Change");
    EXPECT_EQ(seenMenu[1].text, L"Reset"); // the monitor's own item follows "Change"
    EXPECT_EQ(seenMenu[1].id, 1001u);
    EXPECT_EQ(seenMenu[2].kind, K::Separator);
    EXPECT_EQ(seenMenu[3].id, 4121u);
    EXPECT_TRUE(seenMenu[3].checked);
    EXPECT_EQ(seenMenu[4].id, 4110u);
    EXPECT_FALSE(seenMenu[4].checked);
    const auto& change = seenMenu[0].children;
    ASSERT_EQ(change.size(), 5u);
    EXPECT_EQ(change[0].id, 47837u);
    EXPECT_EQ(change[0].text, L"None");
    EXPECT_EQ(change[1].kind, K::Separator);
    EXPECT_EQ(change[2].text, L"Altitude");
    EXPECT_EQ(change[4].text, L"Speed");
    EXPECT_EQ(change[4].id, 3u);
    EXPECT_TRUE(change[4].grayed); // the cell already shows it
    EXPECT_FALSE(change[2].grayed);
    EXPECT_EQ(bar.GetCells()[0], L"Course");
    CMonitorBar reloaded;
    reloaded.SetRegistryKey(key_);
    reloaded.Load();
    EXPECT_EQ(reloaded.GetCells()[0], L"Course"); // saved

    Choose(4121);
    // Cell 1 still shows Altitude, which is monitors[1]. That its command list later holds only
    // 1001 shows that this mode command was not passed on to it.
    bar.ShowContextMenu(nullptr, 1, Point{});
    EXPECT_EQ(dispatched, (std::vector<int>{4121}));

    Choose(1001);
    bar.ShowContextMenu(nullptr, 1, Point{});
    EXPECT_EQ(monitors[1]->commands, (std::vector<int>{1001}));
    // Still one: neither the change of monitor nor the mode command ran this callback.
    EXPECT_EQ(afterwards, 1);

    Choose(2); // Course, which cell 0 shows, is greyed for cell 0: a dismissal
    bar.ShowContextMenu(nullptr, 0, Point{});
    EXPECT_EQ(bar.GetCells()[0], L"Course");
    // Cell 0 now belongs to Course, monitors[2]. The dismissal reaches it as command 0, and the
    // callback runs for it too.
    EXPECT_EQ(monitors[2]->commands, (std::vector<int>{0}));
    EXPECT_EQ(afterwards, 2);

    bar.ShowContextMenu(nullptr, 7, Point{}); // no such cell: no menu
    bar.OnTap(nullptr, Point{1000, 1000});     // nothing laid out there
    EXPECT_EQ(afterwards, 2);
}

TEST_F(MonitorBarTest, APictureOfTheBar)
{
    // The GUI application has to exist before anything is drawn with the platform's GDI layer.
    platform::gdi::EnsureGuiApplication();
    CSpeedMonitor speed;
    speed.SetName(L"Speed");
    speed.SetValue(42.5);
    CTextMonitor status;
    status.SetName(L"Status");
    status.SetText(L"Fix");
    CTimeMonitor time;
    time.SetName(L"GPS time");
    CHeightMonitor altitude;
    altitude.SetName(L"Altitude");
    altitude.SetValue(312);
    for (IMonitor* m : std::initializer_list<IMonitor*>{&speed, &status, &time, &altitude})
        bar.AddMonitor(m);

    const int w = 320, h = 240;
    auto bitmap = platform::gdi::Bitmap::Create(w, h);
    auto dc = platform::gdi::DeviceContext::CreateMemory();
    dc->SelectBitmap(bitmap);
    // A colour other than white and black, so that pixels the bar did not touch can be told from
    // its cells.
    dc->FillRect(Rect{0, 0, w, h}, *platform::gdi::Brush::CreateSolid(platform::gdi::Rgb(200, 220, 255)));
    // The device context moves into the shared one and is reached through target from here on. The
    // bitmap is kept separately for reading pixels and writing the pictures.
    CSharedDCPtr target(new CSharedDC(std::move(dc), bitmap));
    CGDIMonitorPainter painter;
    painter.SetMonitorDC(target);

    const Rect area{240, 0, 320, 240}; // the landscape strip: 80 pixels at the right
    bar.Paint(painter, area, false, false, false);
    // Four monitors fill the seven rows by wrapping: 0 1 2 3 0 1 2.
    ASSERT_EQ(bar.GetLayout().size(), 7u);
    // The directory has to exist before the pictures are written into it.
    std::filesystem::create_directories(TOLMO_BUILD_DIR "/screenshots");
    EXPECT_TRUE(WritePng(*bitmap, TOLMO_BUILD_DIR "/screenshots/monitor-bar.png"));

    // The map side is untouched; the cells are framed in the cursor colour and filled white.
    EXPECT_EQ(bitmap->GetPixel(239, 100), platform::gdi::Rgb(200, 220, 255));
    for (const CMonitorBar::CLaidOutCell& cell : bar.GetLayout()) {
        const Rect& r = cell.m_Rect;
        // The frame is one pixel wide at the cell's left edge; the next check looks just inside
        // it, near the top, where no text is drawn.
        EXPECT_EQ(bitmap->GetPixel(r.left, r.top + 5), 0x000000u);
        EXPECT_EQ(bitmap->GetPixel(r.left + 3, r.top + 1), 0xFFFFFFu);
        // Some ink of the label and the value inside the cell.
        int ink = 0;
        // The bounds leave out the frame, so the dark pixels counted come from the text.
        for (int y = r.top + 2; y < r.bottom - 1; ++y)
            for (int x = r.left + 2; x < r.right - 1; ++x)
                ink += bitmap->GetPixel(x, y) != 0xFFFFFFu;
        EXPECT_GT(ink, 20) << "cell " << cell.m_nCell;
    }

    // Monitors mode over the whole picture, with the selected cell framed twice.
    bar.SetSelected(1);
    // The first picture is wiped, so that its frames are not mistaken for those of the new layout.
    target.GetDC()->FillRect(Rect{0, 0, w, h}, *platform::gdi::Brush::CreateSolid(0xFFFFFF));
    bar.Paint(painter, Rect{0, 0, w, h}, true, false, false);
    EXPECT_TRUE(WritePng(*bitmap, TOLMO_BUILD_DIR "/screenshots/monitors-mode.png"));
    EXPECT_EQ(painter.GetSelectedMonitorRect(), bar.GetLayout()[1].m_Rect);
    const Rect sel = painter.GetSelectedMonitorRect();
    // The second frame lies one pixel inside the first. At the same offset the unselected cell 0
    // is white, so the two checks together tell a double frame from a single one.
    EXPECT_EQ(bitmap->GetPixel(sel.left + 1, sel.top + 10), 0x000000u);
    EXPECT_EQ(bitmap->GetPixel(bar.GetLayout()[0].m_Rect.left + 1, 10), 0xFFFFFFu);
}

} // namespace
