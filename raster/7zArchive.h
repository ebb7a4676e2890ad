// One read-only .7z archive of the tile cache: the names and sizes of its items, listed once
// when it is opened, and the extraction of one item into memory. Items whose names would leave
// the archive's folder (an absolute name, a ".." or "." part, a backslash) are listed but never
// found or extracted.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // exactly; -1 when there is none.
    int FindFile(const std::wstring& itemPath) const;
    // The unpacked size of the item (0 for an index that is not an item).
    uint64_t GetFileSize(int index) const;
    // Unpacks the item and copies at most length bytes of it to the buffer. False when the item
    // cannot be unpacked; the buffer is then left as it was.
    bool Extract(int index, void* buffer, size_t length);

    int GetItemCount() const { return static_cast<int>(m_Items.size()); }

private:
    struct Item {
        std::wstring name;
        std::string storedName; // as the archive gives it, to recognise the item again
        uint64_t size = 0;
        bool regular = false;   // a plain file (not a folder or a link)
        bool safe = false;      // the name stays inside the archive's folder
    };

    void Open(const std::wstring& path);
    bool StartReading();
    void StopReading();

    std::string m_Path; // UTF-8, for the archive library
    std::vector<Item> m_Items;
    std::unordered_map<std::wstring, int> m_Index;
    // libarchive reads front to back only: the reader stays where the last extraction left it,
    // so items asked for in archive order are reached without starting again.
    archive* m_Reader = nullptr;
    int m_NextItem = 0;
    bool m_Open = false;
};
