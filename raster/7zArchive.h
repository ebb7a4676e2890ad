// One read-only .7z archive of the tile cache: the names and sizes of its items, listed once
// when it is opened, and the extraction of one item into memory. Items whose names would leave
// the archive's folder (an absolute name, a ".." or "." part, a backslash) are listed but never
// found or extracted. An item that cannot be extracted (a method the archive library lists but
// cannot unpack, encrypted data, damage) is no longer found once that showed. The archive may
// be used from several threads: it has a lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct archive;

class C7zArchive {
public:
    // Opens and lists the archive; IsOpen then tells whether it can be used.
    explicit C7zArchive(const std::wstring& path);
    ~C7zArchive();
    C7zArchive(const C7zArchive&) = delete;
    C7zArchive& operator=(const C7zArchive&) = delete;

    bool IsOpen() const { return m_Open; }
    // The index of the item whose full name ("/" between folders, as stored) equals the path
    // exactly; -1 when there is none, or when the item was found not to be extractable.
    int FindFile(const std::wstring& itemPath) const;
    // The unpacked size of the item (0 for an index that is not an item).
    uint64_t GetFileSize(int index) const;
    // Unpacks the item and copies at most length bytes of it to the buffer. False when the item
    // cannot be unpacked; the buffer is then left as it was.
    bool Extract(int index, void* buffer, size_t length);

    int GetItemCount() const { return static_cast<int>(m_Items.size()); }

    // Once, after the first item that could not be extracted: true and why (the archive
    // library's words), so that the archive is reported once.
    bool TakeExtractionFailure(std::wstring& reason);

    // Readers kept open at their places in the archive: libarchive reads front to back only,
    // so an item is reached from the nearest reader before it instead of from the start.
    static constexpr size_t kMaxReaders = 4;
    // Each reader of a packed archive holds the decoder's whole dictionary (64 MB for an archive
    // packed at the highest level), so the readers kept open are also bounded across all
    // archives: the archives that read share this many, each keeping at least one.
    static constexpr int kMaxReadersInAll = 4;
    // The readers open at this moment, in all archives.
    static int GetOpenReaderCount();
    // The readers this archive may keep open now: its share of the bound across archives.
    static size_t GetReaderAllowance();
    // Stops the longest unused readers beyond the allowance; does nothing while the archive
    // is busy extracting (it trims itself when it is done).
    void TrimReaders();
    // In a solid archive every item on the way to another is unpacked anyway: the last ones
    // before it are kept (as the neighbours of a tile are wanted next), within a bound.
    static constexpr int kKeptBeforeItems = 256;
    static constexpr size_t kKeptBytes = size_t(8) << 20;
    static constexpr uint64_t kMaxKeptItemBytes = uint64_t(1) << 20;

private:
    struct Item {
        std::wstring name;
        std::string storedName; // as the archive gives it, to recognise the item again
        uint64_t size = 0;
        bool regular = false;   // a plain file (not a folder or a link)
        bool safe = false;      // the name stays inside the archive's folder
        bool broken = false;    // extracting it failed
    };
    struct Reader {
        archive* handle = nullptr;
        int next = 0;           // the index of the next header it reads
        uint64_t used = 0;      // when it was last used, to replace the longest unused
    };

    void Open(const std::wstring& path);
    archive* StartReading();
    static void StopReading(Reader& reader);
    // Starts and stops the readers kept in m_Readers, which count toward the bound.
    bool StartReader(Reader& reader);
    void StopReader(Reader& reader);
    void TrimReadersLocked(const Reader* inUse);
    void MarkBroken(size_t index, archive* handle);
    // Reads the current item's data from the reader; false on an error.
    static bool ReadData(archive* handle, char* out, size_t size);
    void Keep(int index, std::vector<char> bytes);

    std::string m_Path; // UTF-8, for the archive library
    std::vector<Item> m_Items;
    std::unordered_map<std::wstring, int> m_Index;
    mutable std::mutex m_Mutex; // the readers and the broken marks
    std::vector<Reader> m_Readers;
    uint64_t m_Uses = 0;
    size_t m_OpenReaders = 0; // handles open in m_Readers
    // Unpacked items kept, least recently used first.
    std::list<std::pair<int, std::vector<char>>> m_Kept;
    std::unordered_map<int, std::list<std::pair<int, std::vector<char>>>::iterator> m_KeptIndex;
    size_t m_KeptSize = 0;
    bool m_FailureSeen = false;
    bool m_FailureReported = false;
    std::wstring m_FailureReason;
    bool m_Open = false;
};
