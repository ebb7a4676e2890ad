#include "raster/7zArchive.h"

#include "foundation/PathUtil.h"
#include "foundation/TextCodec.h"
#include "platform/Utf8Locale.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Readers kept open in all archives, and the archives that keep at least one.
std::atomic<int> g_OpenReaders{0};
std::atomic<int> g_ReadingArchives{0};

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

C7zArchive::~C7zArchive()
{
    for (Reader& reader : m_Readers)
        StopReader(reader);
}

int C7zArchive::GetOpenReaderCount() { return g_OpenReaders.load(); }

size_t C7zArchive::GetReaderAllowance()
{
    const int archives = std::max(1, g_ReadingArchives.load());
    return static_cast<size_t>(std::max(1, kMaxReadersInAll / archives));
}

bool C7zArchive::StartReader(Reader& reader)
{
    StopReader(reader);
    reader.handle = StartReading();
    reader.next = 0;
    if (!reader.handle)
        return false;
    if (m_OpenReaders++ == 0)
        ++g_ReadingArchives;
    ++g_OpenReaders;
    return true;
}

void C7zArchive::StopReader(Reader& reader)
{
    if (reader.handle) {
        --g_OpenReaders;
        if (--m_OpenReaders == 0)
            --g_ReadingArchives;
    }
    StopReading(reader);
}

void C7zArchive::TrimReadersLocked(const Reader* inUse)
{
    const size_t allowance = GetReaderAllowance();
    while (m_OpenReaders > allowance) {
        Reader* oldest = nullptr;
        for (Reader& r : m_Readers)
            if (r.handle && &r != inUse && (!oldest || r.used < oldest->used))
                oldest = &r;
        if (!oldest)
            return;
        StopReader(*oldest);
    }
}

void C7zArchive::TrimReaders()
{
    std::unique_lock<std::mutex> lock(m_Mutex, std::try_to_lock);
    if (lock.owns_lock())
        TrimReadersLocked(nullptr);
}

archive* C7zArchive::StartReading()
{
    archive* handle = archive_read_new();
    if (!handle)
        return nullptr;
    archive_read_support_format_7zip(handle);
    if (archive_read_open_filename(handle, m_Path.c_str(), 65536) != ARCHIVE_OK) {
        archive_read_free(handle);
        return nullptr;
    }
    return handle;
}

void C7zArchive::StopReading(Reader& reader)
{
    if (reader.handle)
        archive_read_free(reader.handle);
    reader.handle = nullptr;
    reader.next = 0;
}

void C7zArchive::Open(const std::wstring& path)
{
    m_Path = WideToUtf8(path);
    platform::Utf8LocaleScope utf8;
    Reader lister;
    lister.handle = StartReading();
    if (!lister.handle)
        return;
    archive_entry* entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(lister.handle, &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            // Headers that cannot be read make the whole archive unusable.
            m_Items.clear();
            m_Index.clear();
            StopReading(lister);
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
    StopReading(lister);
    m_Open = true;
}

int C7zArchive::FindFile(const std::wstring& itemPath) const
{
    const auto it = m_Index.find(itemPath);
    if (it == m_Index.end())
        return -1;
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Items[static_cast<size_t>(it->second)].broken ? -1 : it->second;
}

uint64_t C7zArchive::GetFileSize(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return 0;
    return m_Items[static_cast<size_t>(index)].size;
}

void C7zArchive::MarkBroken(size_t index, archive* handle)
{
    m_Items[index].broken = true;
    if (!m_FailureSeen) {
        m_FailureSeen = true;
        const char* text = handle ? archive_error_string(handle) : nullptr;
        m_FailureReason = text ? Utf8ToWide(text) : std::wstring();
    }
}

bool C7zArchive::TakeExtractionFailure(std::wstring& reason)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_FailureSeen || m_FailureReported)
        return false;
    m_FailureReported = true;
    reason = m_FailureReason;
    return true;
}

bool C7zArchive::ReadData(archive* handle, char* out, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const la_ssize_t n = archive_read_data(handle, out + got, size - got);
        if (n <= 0)
            return false; // an error, or an item shorter than its listed size
        got += static_cast<size_t>(n);
    }
    return true;
}

void C7zArchive::Keep(int index, std::vector<char> bytes)
{
    if (m_KeptIndex.count(index) || bytes.size() > kMaxKeptItemBytes)
        return;
    m_KeptSize += bytes.size();
    m_Kept.emplace_back(index, std::move(bytes));
    m_KeptIndex[index] = std::prev(m_Kept.end());
    while (m_KeptSize > kKeptBytes && !m_Kept.empty()) {
        m_KeptSize -= m_Kept.front().second.size();
        m_KeptIndex.erase(m_Kept.front().first);
        m_Kept.pop_front();
    }
}

bool C7zArchive::Extract(int index, void* buffer, size_t length)
{
    if (!m_Open || index < 0 || index >= GetItemCount())
        return false;
    const size_t at = static_cast<size_t>(index);
    const Item& item = m_Items[at];
    if (!item.safe || !item.regular)
        return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (item.broken)
        return false;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(length, item.size));
    if (const auto kept = m_KeptIndex.find(index); kept != m_KeptIndex.end()) {
        m_Kept.splice(m_Kept.end(), m_Kept, kept->second);
        if (wanted > 0)
            std::memcpy(buffer, kept->second->second.data(), wanted);
        return true;
    }
    platform::Utf8LocaleScope utf8;
    // The reader nearest before the item; else a new one, or the longest unused one again.
    Reader* reader = nullptr;
    for (Reader& r : m_Readers)
        if (r.handle && r.next <= index && (!reader || r.next > reader->next))
            reader = &r;
    if (!reader) {
        // A stopped reader is taken first; a new one within this archive's share of the
        // readers; else the longest unused one starts again.
        const auto stopped =
            std::find_if(m_Readers.begin(), m_Readers.end(), [](const Reader& r) { return !r.handle; });
        if (stopped != m_Readers.end()) {
            reader = &*stopped;
        } else if (m_Readers.size() < kMaxReaders && m_OpenReaders < GetReaderAllowance()) {
            m_Readers.emplace_back();
            reader = &m_Readers.back();
        } else {
            reader = &*std::min_element(m_Readers.begin(), m_Readers.end(),
                                        [](const Reader& a, const Reader& b) { return a.used < b.used; });
        }
        if (!StartReader(*reader))
            return false;
    }
    reader->used = ++m_Uses;
    // Another archive may have started reading since this one took its readers.
    TrimReadersLocked(reader);
    archive_entry* entry = nullptr;
    while (reader->next <= index) {
        const int current = reader->next;
        const int rc = archive_read_next_header(reader->handle, &entry);
        // An item the library cannot read (ARCHIVE_FAILED) may be passed on the way; the
        // item itself, or an archive that cannot be read on, cannot be had.
        if (rc == ARCHIVE_FAILED && current < index) {
            ++reader->next;
            continue;
        }
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            MarkBroken(at, reader->handle);
            StopReader(*reader);
            return false;
        }
        ++reader->next;
        const Item& passed = m_Items[static_cast<size_t>(current)];
        if (current < index && index - current <= kKeptBeforeItems && passed.regular && passed.safe &&
            !passed.broken && passed.size <= kMaxKeptItemBytes && !m_KeptIndex.count(current)) {
            const char* name = archive_entry_pathname_utf8(entry);
            if (!name || passed.storedName != name)
                continue;
            std::vector<char> bytes(static_cast<size_t>(passed.size));
            if (ReadData(reader->handle, bytes.data(), bytes.size())) {
                Keep(current, std::move(bytes));
            } else {
                // The item cannot be unpacked; the reader may still reach the next one.
                MarkBroken(static_cast<size_t>(current), reader->handle);
            }
        }
    }
    // The file may have been replaced since it was listed: never hand out another item's bytes.
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name || item.storedName != name) {
        StopReader(*reader);
        return false;
    }
    std::vector<char> data(static_cast<size_t>(item.size));
    if (!ReadData(reader->handle, data.data(), data.size())) {
        // A method the library lists but cannot unpack, encrypted data, an item shorter than
        // its listed size: the item counts as missing from now on.
        MarkBroken(at, reader->handle);
        StopReader(*reader);
        return false;
    }
    if (wanted > 0)
        std::memcpy(buffer, data.data(), wanted);
    Keep(index, std::move(data));
    return true;
}
