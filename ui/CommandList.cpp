/*
 * Keeps a list of commands and a numbered set of screen buttons, each holding a copy of one
 * command. Buttons are filled from a binary registry value or from defaults, changed through a
 * popup menu that saves at once, and drawn by a painter passed in. Ids are looked up in the
 * command list, so the registry key and the commands must be set before the buttons are loaded.
 */
#include "ui/CommandList.h"

#include "display/IButtonPainter.h"
#include "platform/menu/Menu.h"
#include "ui/Menu.h"

struct CCommandList::CData {
    platform::HKEY m_hKey = nullptr;
    std::map<int, CCommand> m_Buttons;
    std::vector<CCommand> m_Commands;
};

CCommandList::CCommandList() : m_pData(std::make_unique<CData>()) {}

CCommandList::~CCommandList() = default;

void CCommandList::SetRegistryKey(platform::HKEY key) { m_pData->m_hKey = key; }

void CCommandList::AddCommand(int id, const std::wstring& text) { m_pData->m_Commands.push_back(CCommand{text, id}); }

void CCommandList::Clear()
{
    m_pData->m_Commands.clear();
    m_pData->m_Buttons.clear();
}

// The new button takes the current count as its number: with buttons 0 and 1 present it becomes 2.
// An id that is not in the command list adds nothing.
void CCommandList::AssignButton(int id)
{
    for (const CCommand& c : m_pData->m_Commands)
        if (c.m_nId == id) {
            const int number = static_cast<int>(m_pData->m_Buttons.size());
            m_pData->m_Buttons[number] = c;
            return;
        }
}

void CCommandList::LoadButtons()
{
    // A value of another type or one that cannot be read is treated as missing: the default
    // buttons keep a keypad device usable after its settings file was damaged.
    uint32_t type = 0;
    uint32_t size = 0;
    const platform::HKEY key = m_pData->m_hKey;
    // The first query passes no buffer and only learns type and size; the second fetches the data.
    if (platform::RegQueryValue(key, L"ScreenButtons", &type, nullptr, &size) == platform::ERROR_SUCCESS &&
        type == platform::REG_BINARY && size > 0) {
        std::vector<uint8_t> data(size);
        uint32_t got = size;
        if (platform::RegQueryValue(key, L"ScreenButtons", &type, data.data(), &got) == platform::ERROR_SUCCESS &&
            type == platform::REG_BINARY) {
            data.resize(got);
            // Two bytes make an id, low byte first: 0x34 0x12 gives 0x1234. An odd last byte is
            // ignored, and the subtraction cannot wrap because off never passes the size.
            for (size_t off = 0; data.size() - off >= 2; off += 2)
                AssignButton(data[off] | (data[off + 1] << 8));
        }
    }
    // Each check counts afresh, so only the places still free are filled: one loaded button is
    // followed by kZoomOut and kZoomIn.
    if (m_pData->m_Buttons.empty())
        AssignButton(kFullScreen);
    if (m_pData->m_Buttons.size() < 2)
        AssignButton(kZoomOut);
    if (m_pData->m_Buttons.size() < 3)
        AssignButton(kZoomIn);
}

void CCommandList::SaveButtons() const
{
    // Only ids are stored, in ascending button number and cut to 16 bits, in the byte order
    // LoadButtons reads.
    std::vector<uint8_t> data;
    for (const auto& [number, command] : m_pData->m_Buttons) {
        const auto id = static_cast<uint16_t>(command.m_nId);
        data.push_back(static_cast<uint8_t>(id));
        data.push_back(static_cast<uint8_t>(id >> 8));
    }
    platform::RegSetValue(m_pData->m_hKey, L"ScreenButtons", platform::REG_BINARY, data.data(),
                          static_cast<uint32_t>(data.size()));
}

bool CCommandList::ChooseButtonCommand(int button, platform::gdi::Point point, platform::HWND window)
{
    CMenu menu;
    menu.CreatePopup();
    for (const CCommand& c : m_pData->m_Commands)
        menu.AppendItem(c.m_Text.c_str(), c.m_nId);
    const int chosen = menu.Popup(window, point);
    // 0 means no choice was made, so the buttons and the registry stay as they were.
    if (chosen == 0)
        return false;
    for (const CCommand& c : m_pData->m_Commands)
        if (c.m_nId == chosen) {
            m_pData->m_Buttons[button] = c;
            SaveButtons();
            return true;
        }
    return false;
}

// isDisabled may be empty; then no button is painted as disabled.
void CCommandList::PaintButtons(IButtonPainter& painter, const std::function<bool(int id)>& isDisabled) const
{
    for (const auto& [number, command] : m_pData->m_Buttons)
        painter.PaintButton(command.m_Text.c_str(), number, isDisabled && isDisabled(command.m_nId));
}

const std::vector<CCommandList::CCommand>& CCommandList::GetCommands() const { return m_pData->m_Commands; }

const std::map<int, CCommandList::CCommand>& CCommandList::GetButtons() const { return m_pData->m_Buttons; }
