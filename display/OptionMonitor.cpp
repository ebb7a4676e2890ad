/*
 * Shows options as "Yes" or "No" cells and creates such a cell whenever the observed options
 * object announces an option. Attach registers the observer, OnOptionAdded builds and owns the
 * cell and passes it to the callback, and the cell then reads and writes its option directly. The
 * options object must outlive the cells, which keep a pointer to it even after Detach.
 */
#include "display/OptionMonitor.h"

#include "display/Monitors.h"
#include "foundation/GlobalLock.h"
#include "foundation/TranslationDictionary.h"

COptionMonitor::COptionMonitor(COptions& options, int id) : m_pOptions(&options), m_nId(id)
{
    SetHasValue(true); // an option always has a value
}

void COptionMonitor::Paint(IMonitorPainter& painter)
{
    const bool on = m_pOptions->Get(m_nId); // under the lock
    PaintText(painter, Translate(GetTranslationDictionary(), on ? L"Yes" : L"No"));
}

void COptionMonitor::PrepareContextMenu(IListAcceptor& menu)
{
    menu.AddItem(Translate(GetTranslationDictionary(), L"Toggle option"), kMonitorCmdToggleOption);
}

void COptionMonitor::ProcessMenuCommand(int id)
{
    if (id != kMonitorCmdToggleOption)
        return;
    // Held across the read and the write, so no other holder of the lock can change the option in
    // between.
    CGlobalLock lock;
    m_pOptions->Set(m_nId, !m_pOptions->Get(m_nId));
}

COptionMonitors::~COptionMonitors()
{
    Detach();
}

void COptionMonitors::Attach(COptions& options, AddCell addCell)
{
    Detach();
    m_pOptions = &options;
    // Stored before registering, so that the first announcement already finds the callback.
    m_AddCell = std::move(addCell);
    options.AddObserver(this);
}

void COptionMonitors::Detach()
{
    if (m_pOptions)
        m_pOptions->RemoveObserver(this);
    m_pOptions = nullptr;
}

COptionMonitor* COptionMonitors::Find(int id) const
{
    CGlobalLock lock;
    for (const auto& cell : m_Cells)
        if (cell->GetCommandId() == id)
            return cell.get();
    return nullptr;
}

void COptionMonitors::OnOptionAdded(COptions& options, int id, const std::wstring& displayName)
{
    auto cell = std::make_unique<COptionMonitor>(options, id);
    cell->SetName(displayName);
    // Taken before the move empties the smart pointer; it stays good because the container holds
    // the pointer, not the cell itself.
    COptionMonitor* added = cell.get();
    m_Cells.push_back(std::move(cell));
    if (m_AddCell)
        m_AddCell(*added);
}
