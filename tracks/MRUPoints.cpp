/*
 * Keeps a short list of points in memory and mirrors it to one binary registry value. The value is
 * a run of records: longitude, latitude and name length as little-endian 32-bit numbers, then the
 * name in UTF-16LE. Add changes the list and saves it at once; ShowMenu only reads it and leaves
 * the action to the host.
 */
#include "tracks/MRUPoints.h"

#include "foundation/TextCodec.h"
#include "foundation/TranslationDictionary.h"
#include "ui/Menu.h"

#include <cstdint>
#include <vector>

namespace {

const wchar_t kValueName[] = L"MRUPoints";
constexpr size_t kRecordHead = 12; // longitude, latitude, name length

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

void CMRUPoints::Load()
{
    if (!m_hKey)
        return;
    uint32_t type = 0, size = 0;
    if (platform::RegQueryValue(m_hKey, kValueName, &type, nullptr, &size) != platform::ERROR_SUCCESS ||
        type != platform::REG_BINARY || size == 0)
        return;
    std::vector<uint8_t> data(size);
    // The value may have changed since its size was asked for, so the type is checked again and
    // the buffer cut to the size now reported. The old list is cleared only after this succeeds.
    if (platform::RegQueryValue(m_hKey, kValueName, &type, data.data(), &size) != platform::ERROR_SUCCESS ||
        type != platform::REG_BINARY)
        return;
    data.resize(size);
    m_Entries.clear();
    size_t pos = 0;
    // A record cut short ends the list: only whole records are taken, and no more than the
    // list holds.
    while (data.size() - pos >= kRecordHead && m_Entries.size() < kMaxEntries) {
        const uint8_t* p = data.data() + pos;
        CEntry entry;
        entry.point.lon = static_cast<int32_t>(GetU32(p));
        entry.point.lat = static_cast<int32_t>(GetU32(p + 4));
        // Computed in 64 bits, because a damaged length of 0x80000000 would double to 0 in 32 bits
        // and pass the check below. A name of 4 units takes 8 bytes, which makes a record of 20.
        const uint64_t nameBytes = 2ull * GetU32(p + 8);
        if (nameBytes > data.size() - pos - kRecordHead)
            break;
        entry.name = Utf16LEToWide(p + kRecordHead, static_cast<size_t>(nameBytes));
        m_Entries.push_back(std::move(entry));
        pos += kRecordHead + static_cast<size_t>(nameBytes);
    }
}

void CMRUPoints::Save() const
{
    if (!m_hKey)
        return;
    std::vector<uint8_t> data;
    for (const CEntry& e : m_Entries) {
        const std::vector<uint8_t> name = WideToUtf16LE(e.name);
        PutU32(data, static_cast<uint32_t>(e.point.lon));
        PutU32(data, static_cast<uint32_t>(e.point.lat));
        PutU32(data, static_cast<uint32_t>(name.size() / 2));
        data.insert(data.end(), name.begin(), name.end());
    }
    platform::RegSetValue(m_hKey, kValueName, platform::REG_BINARY, data.data(), static_cast<uint32_t>(data.size()));
}

void CMRUPoints::Add(const GeoPoint& point, const std::wstring& name)
{
    bool removed = false;
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
        if (it->point == point) {
            // This frees a place, so a full list loses no other entry. The loop must end here, as
            // the iterator is no longer valid.
            m_Entries.erase(it);
            removed = true;
            break;
        }
    }
    if (!removed && m_Entries.size() >= kMaxEntries)
        m_Entries.pop_back();
    m_Entries.push_front(CEntry{point, name});
    Save();
}

void CMRUPoints::ShowMenu(int x, int y, platform::HWND window, IHost& host)
{
    CMenu menu;
    menu.CreatePopup();
    int id = 0;
    for (const CEntry& e : m_Entries) {
        if (static_cast<size_t>(id) >= kMaxEntries)
            break;
        // Ids start at 1 in list order: 3 entries get 1 to 3 and the full list 4, so an entry's
        // index is its id minus 1.
        menu.AppendItem(e.name.c_str(), ++id);
    }
    const int fullList = ++id;
    menu.AppendItem(Translate(GetTranslationDictionary(), L"Full list ..."), fullList);
    const int chosen = menu.Popup(window, platform::gdi::Point{x, y});
    if (chosen == fullList) {
        host.ShowWaypointsDialog();
    } else if (chosen > 0 && static_cast<size_t>(chosen) <= m_Entries.size()) {
        // A copy: navigating moves the entry to the front of this very list.
        const CEntry entry = m_Entries[static_cast<size_t>(chosen - 1)];
        host.NavigateToPoint(entry.point, entry.name);
    }
}
