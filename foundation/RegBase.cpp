#include "foundation/RegBase.h"

#include "foundation/TextCodec.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kStringRoom = 2000; // bytes: 1000 UTF-16 code units

// A text value of that name into the buffer; false when it is missing, too long or no text.
bool ReadText(HKEY key, const std::wstring& name, std::vector<uint8_t>& buffer, uint32_t* size)
{
    std::fill(buffer.begin(), buffer.end(), 0);
    *size = kStringRoom;
    uint32_t type = 0;
    if (platform::RegQueryValue(key, name, &type, buffer.data(), size) != platform::ERROR_SUCCESS)
        return false;
    return type == platform::REG_SZ || type == platform::REG_EXPAND_SZ;
}

} // namespace

void CRegString::Init(HKEY key, const std::wstring& name)
{
    CGlobalLock lock;
    m_hKey = key;
    m_Name = name;
    std::vector<uint8_t> buffer(kStringRoom, 0);
    uint32_t size = 0;
    if (!ReadText(key, name, buffer, &size) && !ReadText(key, name + L"Def", buffer, &size))
        return;
    // Up to the first zero unit or the end of the data, whichever comes first.
    std::u16string units;
    for (uint32_t i = 0; 2 * i + 1 < size; ++i) {
        auto u = static_cast<char16_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8));
        if (u == 0)
            break;
        units += u;
    }
    m_Text = Utf16ToWide(units);
}

std::wstring CRegString::Get() const
{
    CGlobalLock lock;
    return m_Text;
}

void CRegString::Set(const std::wstring& text)
{
    CGlobalLock lock;
    m_Text = text;
    std::vector<uint8_t> bytes = WideToUtf16LE(text);
    // Two bytes form the closing zero unit, so "ab" is written as 6 bytes.
    bytes.push_back(0);
    bytes.push_back(0);
    platform::RegSetValue(m_hKey, m_Name, platform::REG_SZ, bytes.data(), static_cast<uint32_t>(bytes.size()));
}
