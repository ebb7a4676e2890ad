// Readers take only regular files: a FIFO or a device named as a file would block the reader
// for good (opening a FIFO waits for a writer, reading a terminal waits for input), and a
// folder holds no data. Both functions say why a path is refused, the path in front.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

enum class FileCheck {
    Regular,    // a regular file (a link to one counts)
    Missing,    // nothing of that name
    Refused,    // a folder, a FIFO, a device, a socket, or not reachable
};

// Looks at the path without opening it.
FileCheck CheckRegularFile(const std::wstring& path, std::wstring& reason);

// Opens a regular file for reading in binary mode without ever blocking on the open; null
// with the reason when the path is missing (check then says Missing) or refused.
std::FILE* OpenRegularFile(const std::wstring& path, std::wstring& reason, FileCheck* check = nullptr);

// Whether the folder a file is in (or would be created in) exists. A path whose folder is
// missing names a file on a card or disk that is not there now, not a new file.
bool FolderOfFileExists(const std::wstring& path);

// True, with the reason, when the file exists and its permissions say the person may not
// write it. The permission bits decide, as they do for the desktop's editors, also for root,
// who may write anything: a file made read-only is not replaced behind the person's back.
bool IsReadOnlyFile(const std::wstring& path, std::wstring& reason);

// What a file looks like from outside, to tell whether someone else has changed or replaced
// it since it was last read or written: whether it is there, its size and its time of change.
struct FileStamp {
    bool exists = false;
    long long size = 0;
    long long changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp GetFileStamp(const std::wstring& path);

// Opens a regular file for appending in binary mode, created when missing: 0600 when it holds
// what only the person should see (positions), else with the user's umask. A FIFO or a device
// is refused at once instead of blocking the writer. Null with the reason on failure.
std::FILE* OpenForAppend(const std::wstring& path, bool privateFile, std::wstring& reason);

} // namespace platform
