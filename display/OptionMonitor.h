// The monitor cells of the boolean options: each shows one option of COptions as "Yes" or
// "No" and offers "Toggle option", which flips and writes the option (the menu's check mark
// follows at the next menu refresh). COptionMonitors makes one cell per option as options
// are registered and hands each to a callback, through which the monitor bar offers it in the
// cells' menus.
#pragma once

#include "display/Monitor.h"
#include "foundation/Options.h"

#include <functional>
#include <memory>
#include <vector>

class COptionMonitor : public CMonitorBase {
public:
    COptionMonitor(COptions& options, int id);

    void Paint(IMonitorPainter& painter) override;
    void PrepareContextMenu(IListAcceptor& menu) override;
    void ProcessMenuCommand(int id) override;
    int GetCommandId() const { return m_nId; }

private:
    COptions* m_pOptions;
    int m_nId;
};

class COptionMonitors : private IOptionsObserver {
public:
    using AddCell = std::function<void(IMonitor& cell)>;

    COptionMonitors() = default;
    ~COptionMonitors();
    COptionMonitors(const COptionMonitors&) = delete;
    COptionMonitors& operator=(const COptionMonitors&) = delete;

    // Makes cells for the options already registered and for every later one; addCell (may
    // be empty) gets each new cell.
    void Attach(COptions& options, AddCell addCell);
    void Detach();
    // The cell of an option, or null.
    COptionMonitor* Find(int id) const;
    size_t Size() const { return m_Cells.size(); }

private:
    void OnOptionAdded(COptions& options, int id, const std::wstring& displayName) override;
    void OnOptionChanged(COptions&, int, bool) override {}

    COptions* m_pOptions = nullptr;
    AddCell m_AddCell;
    std::vector<std::unique_ptr<COptionMonitor>> m_Cells;
};
