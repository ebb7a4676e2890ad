#include "raster/7zArchive.h"

#include "foundation/PathUtil.h"
#include "foundation/TextCodec.h"
#include "platform/Utf8Locale.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>

namespace {

// A name stays inside the archive's folder when every part between the slashes is a plain
// name; a folder item may end with one slash.
bool IsSafeItemName(std::wstring name)
{
    if (!name.empty() && name.back() == L'/')
        name.pop_back();
    if (name.empty())
        return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find(L'/', start);
        if (!IsPlainFileName(name.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start)))
            return false;
        if (slash == std::wstring::npos)
            return true;
        start = slash + 1;
    }
}

} // namespace

C7zArchive::C7zArchive(const std::wstring& path) { Open(path); }

C7zArchive::~C7zArchive() { StopReading(); }

bool C7zArchive::StartReading()
{
    StopReading();
    m_Reader = archive_read_new();
    if (!m_Reader)
        return false;
    archive_read_support_format_7zip(m_Reader);
    if (archive_read_open_filename(m_Reader, m_Path.c_str(), 65536) != ARCHIVE_OK) {
        StopReading();
        return false;
    }
    m_NextItem = 0;
    return true;
}

void C7zArchive::StopReading()
{
    if (m_Reader)
        archive_read_free(m_Reader);
    m_Reader = nullptr;
    m_NextItem = 0;
}

void C7zArchive::Open(const std::wstring& path)
{
    m_Path = WideToUtf8(path);
    platform::Utf8LocaleScope utf8;
    if (!StartReading())
        return;
    archive_entry* entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(m_Reader, &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            // Headers that cannot be read make the whole archive unusable.
            m_Items.clear();
            m_Index.clear();
            StopReading();
            return;
        }
        Item item;
        if (const char* name = archive_entry_pathname_utf8(entry)) {
            item.storedName = name;
            item.name = Utf8ToWide(item.storedName);
            item.safe = IsSafeItemName(item.name);
        }
        const la_int64_t size = archive_entry_size(entry);
        item.size = size > 0 ? static_cast<uint64_t>(size) : 0;
        item.regular = archive_entry_filetype(entry) == AE_IFREG;
        if (item.safe)
            m_Index.emplace(item.name, static_cast<int>(m_Items.size()));
        m_Items.push_back(std::move(item));
    }
    StopReading();
    m_Open = true;
}

int C7zArchive::FindFile(const std::wstring& itemPath) const
{
    const auto it = m_Index.find(itemPath);
    return it == m_Index.end() ? -1 : it->second;
}

uint64_t C7zArchive::GetFileSize(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return 0;
    return m_Items[static_cast<size_t>(index)].size;
}

bool C7zArchive::Extract(int index, void* buffer, size_t length)
{
    if (!m_Open || index < 0 || index >= GetItemCount())
        return false;
    const Item& item = m_Items[static_cast<size_t>(index)];
    if (!item.safe || !item.regular)
        return false;
    platform::Utf8LocaleScope utf8;
    if (!m_Reader || index < m_NextItem) {
        if (!StartReading())
            return false;
    }
    archive_entry* entry = nullptr;
    while (m_NextItem <= index) {
        const int rc = archive_read_next_header(m_Reader, &entry);
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            StopReading();
            return false;
        }
        ++m_NextItem;
    }
    // The file may have been replaced since it was listed: never hand out another item's bytes.
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name || item.storedName != name) {
        StopReading();
        return false;
    }
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(length, item.size));
    std::vector<char> data(wanted);
    size_t got = 0;
    while (got < wanted) {
        const la_ssize_t n = archive_read_data(m_Reader, data.data() + got, wanted - got);
        if (n <= 0) {
            // An error, or an item shorter than its listed size: the archive is damaged.
            StopReading();
            return false;
        }
        got += static_cast<size_t>(n);
    }
    if (wanted > 0)
        std::memcpy(buffer, data.data(), wanted);
    return true;
}
