// A file that replaces another one whole: the bytes go to a temporary file beside the
// target, which takes the target's place only when everything was written and synced.
// A write that fails or is cut short by a crash leaves the old file as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class CAtomicFile {
public:
    CAtomicFile() = default;
    // Removes the temporary file when Commit was not reached.
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // How a file that does not exist yet is created: with the user's umask, or for the
    // person's eyes only (0600, for files that tell where the person has been).
    enum NewFileMode { SharedNewFile, PrivateNewFile };

    // Starts the replacement of path (a symbolic link is followed: its target is replaced).
    // The folder must exist. On failure returns false and error holds the system's reason.
    bool Open(const std::wstring& path, std::wstring& error, NewFileMode mode = SharedNewFile);
    bool IsOpen() const { return m_Fd >= 0; }
    bool Write(const void* data, size_t length, std::wstring& error);
    bool Write(std::string_view text, std::wstring& error) { return Write(text.data(), text.size(), error); }
    // Syncs the temporary file and renames it over the target. The new file keeps the
    // permissions of the one it replaces; a new one gets those of its NewFileMode. Temporary
    // files of this target that an earlier run left behind (killed before its rename) are
    // removed then. It waits for the disk: a debug build stops when the calling thread holds
    // the global lock.
    bool Commit(std::wstring& error);
    // Gives up: the temporary file is removed and the target stays untouched.
    void Discard();

private:
    int m_Fd = -1;
    std::string m_Target;
    std::string m_Temp;
    bool m_Failed = false;
};

} // namespace platform
