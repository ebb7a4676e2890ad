// The monitor bar: the monitors' cells laid out in a grid, as a strip beside the map (at the
// right in landscape, at the bottom in portrait) or over the whole window in Monitors mode.
// Each cell shows the monitor named in it; the user picks the monitor of a cell from the
// cell's context menu and pages the strip by rows. The cells ("Monitors") and the strip's row
// ("MonitorCurRow") are kept in the settings. The bar borrows the monitors, never owns them.
//
// It lives in ui rather than display because its context menu is a CMenu.
#pragma once

#include "display/IMonitorPainter.h"
#include "display/Monitor.h"
#include "platform/Registry.h"
#include "platform/controls/Window.h"
#include "platform/gdi/GdiTypes.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CMonitorBar {
public:
    using Rect = platform::gdi::Rect;
    using Point = platform::gdi::Point;

    static constexpr int kMaxCells = 30;     // monitors registered beyond this get no cell
    static constexpr int kCmdNone = 47837;   // "None": the cell becomes empty
    static constexpr int kCmdFullScreen = 4121;
    static constexpr int kCmdMonitorsMode = 4110;

    struct CLaidOutCell {
        Rect m_Rect;
        int m_nCell = 0;
    };

    void SetRegistryKey(platform::HKEY key) { m_hKey = key; }
    // Commands the context menu hands to the application's dispatcher (Full screen, Monitors
    // mode), and what runs after a monitor handled its own item (apply options, redraw).
    void SetCommandHandler(std::function<void(int id)> handler) { m_Command = std::move(handler); }
    void SetAfterMonitorCommand(std::function<void()> handler) { m_AfterMonitorCommand = std::move(handler); }

    // Reads "MonitorCurRow" (0 when it cannot be read) and "Monitors". Called before the
    // monitors are registered.
    void Load();
    void Save() const;
    // Registers the monitor under its id; a monitor that no cell shows gets a cell at the end
    // while there are fewer than 30; then saves.
    void AddMonitor(IMonitor* monitor);
    // Registers the monitor under its id for the cells' "Change" lists only: it gets no cell
    // of its own (the options' cells, which would crowd out the readings).
    void RegisterMonitor(IMonitor* monitor);

    // Lays out and paints the cells in the area (nothing for an empty area or no cells).
    void Paint(IMonitorPainter& painter, const Rect& area, bool monitorsMode, bool portrait, bool large);
    // The cell of the last layout whose rectangle holds the point (edges included), or -1.
    int HitTest(Point point) const;
    void OnTap(platform::HWND window, Point point);
    void ShowContextMenu(platform::HWND window, int cell, Point point);

    void SelectNext(int step);
    void SelectPrevious(int step);
    int GetSelected() const { return m_nSelected; }
    void SetSelected(int cell) { m_nSelected = cell; }

    unsigned GetCurRow() const { return m_nCurRow; }
    void SetCurRow(unsigned row) { m_nCurRow = row; }
    int GetCellCount() const { return static_cast<int>(m_Cells.size()); }
    // Cells per row of the last layout.
    int GetCellsPerRow() const { return m_nCellsPerRow; }
    const std::vector<std::wstring>& GetCells() const { return m_Cells; }
    const std::vector<CLaidOutCell>& GetLayout() const { return m_Layout; }

private:
    IMonitor* MonitorOf(int cell) const;

    platform::HKEY m_hKey = nullptr;
    std::vector<CLaidOutCell> m_Layout;
    std::map<std::wstring, IMonitor*> m_Monitors;
    std::vector<std::wstring> m_Cells;
    int m_nSelected = 0;
    unsigned m_nCurRow = 0;
    int m_nCellsPerRow = 1;
    std::function<void(int)> m_Command;
    std::function<void()> m_AfterMonitorCommand;
};
