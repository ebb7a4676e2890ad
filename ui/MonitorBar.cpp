/*
 * Keeps an ordered list of monitor ids, one per cell, apart from the map of registered monitors,
 * and joins the two only when a cell is painted or its menu opens, so a cell may name a monitor
 * not registered yet. Load fills the list before registration, and AddMonitor then appends only
 * ids still absent. Paint rebuilds m_Layout, and HitTest resolves a tap against that last layout.
 * Cell changes made in the context menu are saved at once.
 */
#include "ui/MonitorBar.h"

#include "foundation/Options.h"
#include "foundation/TextCodec.h"
#include "foundation/TranslationDictionary.h"
#include "ui/Menu.h"

#include <algorithm>

namespace {

const wchar_t* Tr(const wchar_t* text) { return Translate(GetTranslationDictionary(), text); }

// Stored integers are little-endian and assembled byte by byte, so alignment and the processor's
// byte order do not matter: 2C 01 00 00 gives 300.
uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

void CMonitorBar::Load()
{
    uint32_t type = 0;
    uint8_t row[4] = {};
    uint32_t size = sizeof row;
    if (platform::RegQueryValue(m_hKey, L"MonitorCurRow", &type, row, &size) == platform::ERROR_SUCCESS &&
        type == platform::REG_DWORD && size == 4)
        m_nCurRow = ReadU32(row);
    else
        m_nCurRow = 0;

    // The first query, without a buffer, asks only for the size. The old cells stay until both
    // queries have succeeded; a value of zero bytes skips the second and leaves the bar without
    // cells.
    size = 0;
    if (platform::RegQueryValue(m_hKey, L"Monitors", &type, nullptr, &size) != platform::ERROR_SUCCESS ||
        type != platform::REG_BINARY)
        return;
    std::vector<uint8_t> data(size);
    uint32_t got = size;
    if (size > 0 && (platform::RegQueryValue(m_hKey, L"Monitors", &type, data.data(), &got) != platform::ERROR_SUCCESS ||
                     type != platform::REG_BINARY))
        return;
    data.resize(std::min<size_t>(got, data.size()));

    // Every count is checked against what is left of the value: a damaged record ends the
    // reading with the cells read before it.
    m_Cells.clear();
    size_t off = 0;
    while (data.size() - off >= 4) {
        const size_t units = ReadU32(&data[off]);
        const size_t left = data.size() - off - 4;
        // Halving what is left, instead of doubling units, keeps a huge count from wrapping. It
        // also keeps off within the data, so the loop's unsigned subtraction cannot underflow. A
        // three-unit name takes 4 + 6 = 10 bytes.
        if (units > left / 2)
            break;
        std::u16string name(units, u'\0');
        for (size_t i = 0; i < units; ++i)
            name[i] = static_cast<char16_t>(data[off + 4 + 2 * i] | (data[off + 5 + 2 * i] << 8));
        m_Cells.push_back(Utf16ToWide(name));
        off += 4 + 2 * units;
    }
}

void CMonitorBar::Save() const
{
    std::vector<uint8_t> data;
    for (const std::wstring& cell : m_Cells) {
        // The count is in UTF-16 units, as Load expects. An emptied cell is written as a bare zero
        // count and so keeps its place.
        const std::u16string units = WideToUtf16(cell);
        PutU32(data, static_cast<uint32_t>(units.size()));
        for (char16_t u : units) {
            data.push_back(static_cast<uint8_t>(u));
            data.push_back(static_cast<uint8_t>(u >> 8));
        }
    }
    platform::RegSetValue(m_hKey, L"Monitors", platform::REG_BINARY, data.data(), static_cast<uint32_t>(data.size()));
    uint8_t row[4];
    for (int i = 0; i < 4; ++i)
        row[i] = static_cast<uint8_t>(m_nCurRow >> (8 * i));
    platform::RegSetValue(m_hKey, L"MonitorCurRow", platform::REG_DWORD, row, 4);
}

void CMonitorBar::AddMonitor(IMonitor* monitor)
{
    if (!monitor)
        return;
    const std::wstring id = monitor->GetId() ? monitor->GetId() : L"";
    m_Monitors[id] = monitor;
    // An id already among the loaded cells keeps its position. When no cell is free the monitor is
    // still in the map, so "Change" can offer it.
    if (m_Cells.size() < static_cast<size_t>(kMaxCells) && std::find(m_Cells.begin(), m_Cells.end(), id) == m_Cells.end())
        m_Cells.push_back(id);
    Save();
}

void CMonitorBar::RegisterMonitor(IMonitor* monitor)
{
    if (monitor)
        m_Monitors[monitor->GetId() ? monitor->GetId() : L""] = monitor;
}

IMonitor* CMonitorBar::MonitorOf(int cell) const
{
    if (cell < 0 || cell >= GetCellCount())
        return nullptr;
    const auto it = m_Monitors.find(m_Cells[static_cast<size_t>(cell)]);
    return it == m_Monitors.end() ? nullptr : it->second;
}

void CMonitorBar::Paint(IMonitorPainter& painter, const Rect& area, bool monitorsMode, bool portrait, bool large)
{
    // Cleared before the early return, so that a hidden bar leaves no stale rectangles for
    // HitTest.
    m_Layout.clear();
    const int count = GetCellCount();
    // A hidden bar has an empty area: nothing to lay out, nothing to hit.
    if (count == 0 || area.IsEmpty())
        return;

    const int fullRows = portrait ? (large ? 6 : 10) : (large ? 6 : 10) * 3 / 4;
    int columns;
    int rows;
    if (monitorsMode) {
        columns = portrait ? (large ? 2 : 3) : (large ? 3 : 4);
        rows = fullRows;
    } else if (portrait) {
        columns = large ? 2 : 3;
        rows = 1;
    } else {
        columns = 1;
        rows = (large ? 6 : 10) * 3 / 4;
    }
    m_nCellsPerRow = columns;

    // Unsigned arithmetic as the stored row is unsigned; the strip wraps over the cells.
    size_t next = monitorsMode ? 0 : static_cast<size_t>(m_nCurRow) * (large ? 2u : 3u) % static_cast<size_t>(count);
    bool done = false;
    int top = area.top;
    for (int r = 0; r < rows && !done; ++r) {
        // Dividing the remaining height by the remaining rows spreads the rounding: 100 pixels
        // over 7 rows give five rows of 14 and two of 15, with no gap at the end. Widths are split
        // the same way.
        const int height = (area.bottom - top) / (rows - r);
        int left = area.left;
        for (int c = 0; c < columns; ++c) {
            // Monitors mode shows a cell at most once and stops after the last one. The strip
            // fills all its slots instead: two cells in three columns appear as 0, 1, 0.
            if (monitorsMode && next >= static_cast<size_t>(count)) {
                done = true;
                break;
            }
            const int width = (area.right - left) / (columns - c);
            m_Layout.push_back(CLaidOutCell{Rect{left, top, left + width, top + height}, static_cast<int>(next)});
            left += width;
            ++next;
            if (!monitorsMode)
                next %= static_cast<size_t>(count);
        }
        top += height;
    }

    for (const CLaidOutCell& cell : m_Layout) {
        painter.SetMonitorRect(cell.m_Rect, monitorsMode && cell.m_nCell == m_nSelected);
        if (IMonitor* monitor = MonitorOf(cell.m_nCell))
            monitor->Paint(painter);
    }
}

int CMonitorBar::HitTest(Point point) const
{
    for (const CLaidOutCell& cell : m_Layout) {
        const Rect& r = cell.m_Rect;
        if (point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom)
            return cell.m_nCell;
    }
    return -1;
}

void CMonitorBar::OnTap(platform::HWND window, Point point)
{
    const int cell = HitTest(point);
    if (cell >= 0)
        ShowContextMenu(window, cell, point);
}

void CMonitorBar::ShowContextMenu(platform::HWND window, int cell, Point point)
{
    if (cell < 0 || cell >= GetCellCount())
        return;
    IMonitor* shown = MonitorOf(cell);
    const std::wstring current = m_Cells[static_cast<size_t>(cell)];

    CMenu menu;
    menu.CreatePopup();
    CMenu* change = menu.AddSubMenu(Tr(L"Change"));
    if (shown)
        shown->PrepareContextMenu(menu);
    change->AppendItem(Tr(L"None"), kCmdNone);
    change->AppendSeparator();
    std::vector<std::wstring> byPosition;
    for (const auto& [id, monitor] : m_Monitors) {
        byPosition.push_back(id);
        // Item ids are positions counted from 1, since Popup returns 0 for a dismissed menu;
        // byPosition keeps the same order to turn the choice back into an id.
        const int position = static_cast<int>(byPosition.size());
        change->AppendItem(Tr(id.c_str()), position);
        if (id == current)
            change->EnableItem(position, false);
    }
    menu.AppendSeparator();
    menu.AppendItem(Tr(L"Full screen"), kCmdFullScreen);
    menu.CheckItem(kCmdFullScreen, GetOptions().Get(optFullScreen));
    menu.AppendItem(Tr(L"Monitors Mode"), kCmdMonitorsMode);
    menu.CheckItem(kCmdMonitorsMode, GetOptions().Get(optMonitorsMode));

    const int chosen = menu.Popup(window, point);
    if (chosen == kCmdNone) {
        m_Cells[static_cast<size_t>(cell)].clear();
        Save();
    } else if (chosen == kCmdFullScreen || chosen == kCmdMonitorsMode) {
        if (m_Command)
            m_Command(chosen);
    } else if (chosen >= 1 && static_cast<size_t>(chosen) <= byPosition.size()) {
        m_Cells[static_cast<size_t>(cell)] = byPosition[static_cast<size_t>(chosen) - 1];
        Save();
    } else {
        // Ids claimed by the branches above never get here, so a monitor's own items need ids
        // outside the positions and the bar's three commands.
        if (shown)
            shown->ProcessMenuCommand(chosen);
        if (m_AfterMonitorCommand)
            m_AfterMonitorCommand();
    }
}

void CMonitorBar::SelectNext(int step)
{
    const int count = GetCellCount();
    if (count == 0)
        return;
    // A C++ remainder takes the sign of the dividend, so count is added before the second one:
    // with 5 cells, selection 0 and step -1 give -1, then 4. The wide type keeps the sum from
    // overflowing.
    m_nSelected = static_cast<int>(((static_cast<long long>(m_nSelected) + step) % count + count) % count);
}

void CMonitorBar::SelectPrevious(int step) { SelectNext(-step); }
