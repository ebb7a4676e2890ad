// File attributes and last-write times in the shape the tile cache uses them: attribute bits
// and 64-bit file times (UTC, 100-nanosecond units since 1601).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// The attributes of the file or folder; INVALID_FILE_ATTRIBUTES when it does not exist. A file
// is read-only when nobody may write it; a name starting with "." is hidden; every plain file
// carries the archive bit.
uint32_t GetFileAttributesW(const std::wstring& path);
// Applies what the file system can hold: the read-only bit (write permission). The hidden and
// archive bits have no place on this system and are accepted without effect.
bool SetFileAttributesW(const std::wstring& path, uint32_t attributes);

// The current time as a file time.
uint64_t GetSystemTimeAsFileTime();
bool GetFileLastWriteTime(const std::wstring& path, uint64_t& fileTime);
bool SetFileLastWriteTime(const std::wstring& path, uint64_t fileTime);

} // namespace platform
