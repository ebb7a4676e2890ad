#include "platform/RegularFile.h"

#include "platform/Paths.h"
#include "platform/detail/FileOps.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::wstring Reason(const std::wstring& path, const char* why)
{
    return path + L": " + FromUtf8(why);
}

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a folder, not a file";
    if (S_ISFIFO(mode))
        return "is a pipe (FIFO), not a file";
    if (S_ISSOCK(mode))
        return "is a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a file";
    return "is not a regular file";
}

} // namespace

FileCheck CheckRegularFile(const std::wstring& path, std::wstring& reason)
{
    struct stat st {};
    if (::stat(ToUtf8(path).c_str(), &st) != 0) {
        const int err = errno;
        reason = Reason(path, std::strerror(err));
        return err == ENOENT || err == ENOTDIR ? FileCheck::Missing : FileCheck::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = Reason(path, KindOf(st.st_mode));
        return FileCheck::Refused;
    }
    return FileCheck::Regular;
}

namespace {

// The stream over `fd`, opened non-blocking, when it is a regular file: blocking again from
// here on. Otherwise, or where the stream cannot be made, null with the reason, `fd` closed.
std::FILE* StreamOfRegular(int fd, const std::wstring& path, const char* mode, std::wstring& reason)
{
    struct stat st {};
    std::FILE* file = nullptr;
    if (::fstat(fd, &st) != 0) {
        reason = Reason(path, std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        reason = Reason(path, KindOf(st.st_mode));
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        file = ::fdopen(fd, mode);
        if (!file)
            reason = Reason(path, std::strerror(errno));
    }
    if (!file)
        ::close(fd);
    return file;
}

} // namespace

std::FILE* OpenRegularFile(const std::wstring& path, std::wstring& reason, FileCheck* check)
{
    FileCheck result = FileCheck::Refused;
    std::FILE* file = nullptr;
    // Non-blocking for the open only: a FIFO put in place after a look at the path must not
    // hold the reader either.
    const int fd = ::open(ToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        reason = Reason(path, std::strerror(err));
        if (err == ENOENT || err == ENOTDIR)
            result = FileCheck::Missing;
    } else {
        file = StreamOfRegular(fd, path, "rb", reason);
        if (file)
            result = FileCheck::Regular;
    }
    if (check)
        *check = result;
    return file;
}

bool FolderOfFileExists(const std::wstring& path)
{
    struct stat st {};
    return ::stat(detail::FolderOf(ToUtf8(path)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const std::wstring& path, std::wstring& reason)
{
    struct stat st {};
    if (::stat(ToUtf8(path).c_str(), &st) != 0)
        return false; // nothing there yet: a new file is written as any other
    bool writable;
    if (::geteuid() == 0) {
        writable = (st.st_mode & 0222) != 0;
    } else if (st.st_uid == ::geteuid()) {
        writable = (st.st_mode & S_IWUSR) != 0;
    } else {
        // Group and others: the kernel knows best, as the groups of the process count too.
        writable = ::access(ToUtf8(path).c_str(), W_OK) == 0;
    }
    if (!writable)
        reason = Reason(path, "the file is read-only");
    return !writable;
}

FileStamp GetFileStamp(const std::wstring& path)
{
    FileStamp stamp;
    struct stat st {};
    if (::stat(ToUtf8(path).c_str(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = static_cast<long long>(st.st_size);
    stamp.changedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return stamp;
}

std::FILE* OpenForAppend(const std::wstring& path, bool privateFile, std::wstring& reason)
{
    const int fd = ::open(ToUtf8(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                          privateFile ? 0600 : 0666);
    if (fd < 0) {
        reason = Reason(path, std::strerror(errno));
        return nullptr;
    }
    return StreamOfRegular(fd, path, "ab", reason);
}

} // namespace platform
