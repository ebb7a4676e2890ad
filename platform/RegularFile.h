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

// Opens a regular file for appending in binary mode, created when missing: 0600 when it holds
// what only the person should see (positions), else with the user's umask. A FIFO or a device
// is refused at once instead of blocking the writer. Null with the reason on failure.
std::FILE* OpenForAppend(const std::wstring& path, bool privateFile, std::wstring& reason);

} // namespace platform
