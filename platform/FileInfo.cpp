/*
 * Translates between what stat and chmod work with and Windows-style attribute bits and file
 * times. Two private helpers convert a timespec to a file time and back, and the public functions
 * wrap a system call or two around them. Nothing is cached, so the system is asked anew each time,
 * and an empty path fails without asking it.
 */
#include "platform/FileInfo.h"

#include "platform/Paths.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;

uint64_t ToFileTime(const timespec& t)
{
    const int64_t seconds = int64_t(t.tv_sec) + kEpochDifference;
    // Zero Unix seconds give 116444736000000000; a moment before 1601 gives 0, since the result is
    // unsigned.
    if (seconds < 0)
        return 0;
    return uint64_t(seconds) * 10000000ULL + uint64_t(t.tv_nsec / 100);
}

timespec FromFileTime(uint64_t fileTime)
{
    timespec t{};
    // Before 1970 the seconds turn negative while the nanoseconds stay between 0 and 999999900,
    // the form timespec needs.
    t.tv_sec = time_t(int64_t(fileTime / 10000000ULL) - kEpochDifference);
    t.tv_nsec = long(fileTime % 10000000ULL) * 100;
    return t;
}

} // namespace

uint32_t GetFileAttributesW(const std::wstring& path)
{
    struct stat st{};
    if (path.empty() || ::stat(ToUtf8(path).c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    uint32_t attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    const size_t slash = path.find_last_of(L"/\\");
    // A path that ends in a slash has no name after it and is not marked hidden.
    const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    if (start < path.size() && path[start] == L'.')
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes;
}

bool SetFileAttributesW(const std::wstring& path, uint32_t attributes)
{
    const std::string name = ToUtf8(path);
    struct stat st{};
    if (path.empty() || ::stat(name.c_str(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    // Clearing the bit gives write permission back to the owner alone, so 0444 becomes 0644.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return mode == (st.st_mode & 07777) || ::chmod(name.c_str(), mode) == 0;
}

uint64_t GetSystemTimeAsFileTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return ToFileTime(now);
}

bool GetFileLastWriteTime(const std::wstring& path, uint64_t& fileTime)
{
    struct stat st{};
    if (path.empty() || ::stat(ToUtf8(path).c_str(), &st) != 0)
        return false;
    fileTime = ToFileTime(st.st_mtim);
    return true;
}

bool SetFileLastWriteTime(const std::wstring& path, uint64_t fileTime)
{
    if (path.empty())
        return false;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // the access time stays
    times[1] = FromFileTime(fileTime);
    return ::utimensat(AT_FDCWD, ToUtf8(path).c_str(), times, 0) == 0;
}

} // namespace platform
