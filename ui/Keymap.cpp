/*
 * Keeps an ordered list of command bindings, looks key presses up in it and stores it as
 * fixed-size binary records. Commands have to be registered before the stored map is loaded,
 * because a record only gives a key to a binding that already exists. Where two bindings match,
 * the earlier one wins, so the order of registration matters. The registry key must be set before
 * loading or saving.
 */
#include "ui/Keymap.h"

#include <atomic>
#include <cwchar>

namespace {

// One counter for every key map of the program: a binding's number is its row in a key list.
std::atomic<int32_t> g_NextBindingSeq{0};

constexpr int kEnter = 13;
constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;
constexpr int kStar = 0x77;
constexpr int kPound = 0x78;
constexpr int kKeyD = 'D';

// Two bytes of command, then four bytes of key. Save and BindRecords both rely on this layout, so
// they have to change together.
constexpr size_t kRecordSize = 6;

// Reads a binary value whole. False when it is missing, empty, of another type or unreadable.
bool ReadBinary(HKEY key, const std::wstring& name, std::vector<uint8_t>& data)
{
    uint32_t type = 0;
    uint32_t size = 0;
    // The query without a buffer yields just the type and size, so an empty or non-binary value is
    // turned down before anything is allocated.
    if (platform::RegQueryValue(key, name, &type, nullptr, &size) != platform::ERROR_SUCCESS || size == 0)
        return false;
    if (type != platform::REG_BINARY)
        return false;
    data.assign(size, 0);
    uint32_t got = size;
    // The type is checked again because the value may change between the two queries.
    if (platform::RegQueryValue(key, name, &type, data.data(), &got) != platform::ERROR_SUCCESS ||
        type != platform::REG_BINARY)
        return false;
    data.resize(got);
    return !data.empty();
}

} // namespace

void CKeymap::AddCommand(int id, const std::wstring& name)
{
    CBinding binding;
    binding.m_nSeq = g_NextBindingSeq.fetch_add(1);
    binding.m_nKey = 0;
    // Ids must fit in 16 bits, as in a stored record: 70000 would become 4464.
    binding.m_nCommand = static_cast<uint16_t>(id);
    binding.m_Name = name;
    m_Bindings.push_back(std::move(binding));
}

// Unlike Assign, this does not take the key from other bindings; if two hold it, TranslateKey
// returns the command of the earlier one.
bool CKeymap::Bind(int command, int key)
{
    if (key <= 0)
        return false;
    for (CBinding& b : m_Bindings)
        if (b.m_nCommand == command) {
            b.m_nKey = key;
            return true;
        }
    return false;
}

void CKeymap::Assign(int command, int key)
{
    for (CBinding& b : m_Bindings) {
        // Taking the key away comes before giving it, so a binding of the command that already
        // holds the key ends up with it again. Key 0 leaves the command without a key.
        if (b.m_nKey == key)
            b.m_nKey = 0;
        if (b.m_nCommand == command)
            b.m_nKey = key;
    }
    Save();
}

int CKeymap::TranslateKey(int key) const
{
    // 0 is no key at all (a press the platform has no code for); it must not find the
    // bindings that have no key.
    if (key <= 0)
        return -1;
    // Looked at before the bindings, so a stored map cannot take the arrows or Enter away in this
    // mode.
    if (m_bFixedNavigationKeys) {
        switch (key) {
        case kEnter: return kClick;
        case kLeft: return kScrollLeft;
        case kUp: return kScrollUp;
        case kRight: return kScrollRight;
        case kDown: return kScrollDown;
        default: break;
        }
    }
    for (const CBinding& b : m_Bindings)
        if (b.m_nKey == key)
            return b.m_nCommand;
    if (key == kKeyD)
        return kDebugMode;
    return -1;
}

void CKeymap::Save() const
{
    if (m_Bindings.empty())
        return;
    std::vector<uint8_t> data;
    data.reserve(m_Bindings.size() * kRecordSize);
    for (const CBinding& b : m_Bindings) {
        data.push_back(static_cast<uint8_t>(b.m_nCommand));
        data.push_back(static_cast<uint8_t>(b.m_nCommand >> 8));
        // Unsigned, so the shifts are plain byte extraction. Command 4105 (0x1009) with key 37 is
        // stored as 09 10 25 00 00 00.
        const uint32_t key = static_cast<uint32_t>(b.m_nKey);
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(key >> (8 * i)));
    }
    platform::RegSetValue(m_hKey, L"Keymap", platform::REG_BINARY, data.data(), static_cast<uint32_t>(data.size()));
}

bool CKeymap::BindRecords(const std::vector<uint8_t>& data)
{
    bool any = false;
    // The subtraction cannot wrap, since off advances only when a whole record remains. A trailing
    // partial record is ignored: 14 bytes give two records.
    for (size_t off = 0; data.size() - off >= kRecordSize; off += kRecordSize) {
        const int command = data[off] | (data[off + 1] << 8);
        const uint32_t key = static_cast<uint32_t>(data[off + 2]) | (static_cast<uint32_t>(data[off + 3]) << 8) |
                             (static_cast<uint32_t>(data[off + 4]) << 16) | (static_cast<uint32_t>(data[off + 5]) << 24);
        // Records with key 0 or an unregistered command fail here, so a map made up of such
        // records counts as nothing bound and Load falls back to the defaults.
        if (Bind(command, static_cast<int32_t>(key)))
            any = true;
    }
    return any;
}

void CKeymap::BindDefaults()
{
    Bind(kScrollLeft, kLeft);
    Bind(kScrollRight, kRight);
    Bind(kScrollUp, kUp);
    Bind(kScrollDown, kDown);
    Bind(kClick, kEnter);
}

void CKeymap::Load()
{
    // A damaged "Keymap" (another type, unreadable) counts as a missing one: a keypad device
    // must never be left without keys because of a broken settings file.
    std::vector<uint8_t> data;
    bool bound = false;
    // "KeymapDef" is tried only when "Keymap" cannot be read; a readable "Keymap" that binds
    // nothing leads straight to BindDefaults.
    if (ReadBinary(m_hKey, L"Keymap", data) || ReadBinary(m_hKey, L"KeymapDef", data))
        bound = BindRecords(data);
    if (!bound)
        BindDefaults();
}

void CKeymap::ListBindings(IListAcceptor2& acceptor) const
{
    for (const CBinding& b : m_Bindings) {
        // The row may land elsewhere than requested, so the second cell uses the returned index.
        const int row = acceptor.AddItem(KeyName(b.m_nKey).c_str(), b.m_nSeq, 0, b.m_nCommand);
        acceptor.AddItem(b.m_Name.c_str(), row, 1, b.m_nCommand);
    }
}

void CKeymap::FillItem(int id, IListAcceptor2& acceptor)
{
    for (const CBinding& b : m_Bindings)
        if (b.m_nCommand == id) {
            acceptor.SetCurrentItemText(KeyName(b.m_nKey).c_str(), 0);
            acceptor.SetCurrentItemText(b.m_Name.c_str(), 1);
        }
}

std::wstring KeyName(int key)
{
    switch (key) {
    case 0: return std::wstring();
    case kEnter: return L"action";
    case kLeft: return L"left";
    case kUp: return L"up";
    case kRight: return L"right";
    case kDown: return L"down";
    case kStar: return L"*";
    case kPound: return L"#";
    default: break;
    }
    if (key >= '0' && key <= '9')
        return std::wstring(1, static_cast<wchar_t>(key));
    wchar_t text[16];
    // The longest text, "#-2147483648", needs 13 characters with its terminator.
    std::swprintf(text, 16, L"#%d", key);
    return text;
}

int NormalizeKeyCode(int key) { return key; }
