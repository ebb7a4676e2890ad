// A file whose writes go straight to the operating system (no user-space buffering), so that
// what was written survives the process being killed, with a sync that puts it on the disk.
// Used by the track writers, which must never lose a recorded point. Creating a file and
// syncing one wait for the disk (seconds on a memory card): in a debug build both stop the
// program when the calling thread holds the global lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A file that outgrows the process's file-size limit gives the write an error (EFBIG, handled
// like a full card) instead of the signal that would end the program: every durable file
// ignores that signal from its first use on.
class CDurableFile {
public:
    CDurableFile() = default;
    ~CDurableFile();
    CDurableFile(const CDurableFile&) = delete;
    CDurableFile& operator=(const CDurableFile&) = delete;

    // Opens for reading and writing, created (mode 0600) when missing unless `create` is
    // false. On failure returns false and error holds the system's reason.
    bool Open(const std::wstring& path, std::wstring& error, bool create = true);
    // Creates a new file that appears under its name only with these first bytes in it (and on
    // the disk), so that a kill or a power cut never leaves it empty or half-written; the file
    // stays open, as Open leaves it. The new file is private to the user (0600 less the umask).
    // False, and nothing created or changed, when the name exists or the folder refuses it.
    bool CreateWith(const std::wstring& path, const void* data, size_t length, std::wstring& error);
    bool IsOpen() const { return m_Fd >= 0; }
    // -1 on failure.
    int64_t Size() const;
    // Reads exactly length bytes at offset; false when fewer are there.
    bool ReadAt(int64_t offset, void* data, size_t length) const;
    // Writes all bytes at offset in one call where the system allows, retrying the rest.
    bool WriteAt(int64_t offset, const void* data, size_t length, std::wstring& error);
    bool Sync(std::wstring& error);
    // Cuts the file back to length bytes: what a write that stopped half-way left behind it.
    bool Truncate(int64_t length, std::wstring& error);
    void Close();

    // Removes the hidden temporaries that CreateWith leaves in the folder when the process is
    // killed while it writes one on a file system without unnamed files (a FAT memory card).
    // Only the calling process's own writer may be creating one in that folder meanwhile.
    static void RemoveAbandonedTemporaries(const std::wstring& folder);
    // Ignores the signal of the file-size limit now, for every writer of the process (done at
    // the first use of a durable file anyway).
    static void IgnoreFileSizeSignal();

private:
    int m_Fd = -1;
    std::wstring m_Path; // for the debug check's message
};

} // namespace platform
