#include "platform/DurableFile.h"
#include "platform/Paths.h"
#include "platform/controls/ModalGuard.h"
#include "platform/detail/FileOps.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using detail::FolderOf;
using detail::SyncFolder;
using detail::WriteAll;

std::wstring SystemError(int err)
{
    return FromUtf8(std::strerror(err));
}

// A new file holds positions: only its owner reads it.
constexpr mode_t kNewFileMode = 0600;

// Gives the unnamed file (O_TMPFILE) its name; fails when the name exists.
bool LinkUnnamed(int fd, const std::string& name)
{
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Moves a named temporary to the new name without replacing a file of that name: a hard link
// where the file system has them, else a rename that refuses to replace, else (a file system
// that knows neither) a rename after a last look.
bool MoveWithoutReplacing(const std::string& temp, const std::string& name)
{
    if (::link(temp.c_str(), name.c_str()) == 0) {
        ::unlink(temp.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(temp.c_str(), name.c_str()) == 0;
}

// The name of a hidden temporary of CreateWith: "." + name + ".new." + six characters.
constexpr char kTemporaryInfix[] = ".new.";
constexpr size_t kTemporarySuffixLength = 6;

bool IsAbandonedTemporaryName(const std::string& name)
{
    const size_t infix = sizeof kTemporaryInfix - 1;
    if (name.size() < 2 + infix + kTemporarySuffixLength || name[0] != '.')
        return false;
    const size_t at = name.size() - kTemporarySuffixLength - infix;
    return at > 1 && name.compare(at, infix, kTemporaryInfix) == 0;
}

} // namespace

// The default action of SIGXFSZ ends the process where a write passes the file-size limit: a
// recording would die with a cut file. Ignored, the write fails with EFBIG and is undone.
void CDurableFile::IgnoreFileSizeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGXFSZ, SIG_IGN); });
}

void CDurableFile::RemoveAbandonedTemporaries(const std::wstring& folder)
{
    const std::string name = ToUtf8(folder.empty() ? std::wstring(L".") : folder);
    DIR* dir = ::opendir(name.c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (!IsAbandonedTemporaryName(entryName))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entryName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(dirFd, entryName.c_str(), 0);
    }
    ::closedir(dir);
}

CDurableFile::~CDurableFile()
{
    Close();
}

bool CDurableFile::Open(const std::wstring& path, std::wstring& error, bool create)
{
    IgnoreFileSizeSignal();
    Close();
    m_Path = path;
    const std::string name = ToUtf8(path);
    do {
        // Track files tell where the person has been: a new one is the person's alone.
        m_Fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), kNewFileMode);
    } while (m_Fd < 0 && errno == EINTR);
    if (m_Fd < 0) {
        error = SystemError(errno);
        return false;
    }
    return true;
}

bool CDurableFile::CreateWith(const std::wstring& path, const void* data, size_t length, std::wstring& error)
{
    AssertNoLockHeldForFile("A file created", path);
    IgnoreFileSizeSignal();
    Close();
    m_Path = path;
    const std::string name = ToUtf8(path);
    const std::string folder = FolderOf(name);
    auto fail = [&](int fd, const std::string& temp) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        if (!temp.empty())
            ::unlink(temp.c_str());
        error = SystemError(err);
        return false;
    };

    // An unnamed file in the folder, named once its bytes are in it: nothing is left behind
    // when the process dies before that.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFileMode);
    if (fd >= 0) {
        if (!WriteAll(fd, data, length) || ::fsync(fd) != 0 || !LinkUnnamed(fd, name))
            return fail(fd, std::string());
        SyncFolder(folder);
        m_Fd = fd;
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return fail(-1, std::string());

    // A file system without unnamed files (a FAT memory card): a hidden temporary beside it.
    const size_t slash = name.rfind('/');
    std::string temp = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + "." +
                       name.substr(slash == std::string::npos ? 0 : slash + 1) + ".new.XXXXXX";
    do {
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(-1, std::string());
    if (!WriteAll(fd, data, length) || ::fsync(fd) != 0 || !MoveWithoutReplacing(temp, name))
        return fail(fd, temp);
    SyncFolder(folder);
    m_Fd = fd;
    return true;
}

int64_t CDurableFile::Size() const
{
    struct stat st {};
    if (m_Fd < 0 || ::fstat(m_Fd, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool CDurableFile::ReadAt(int64_t offset, void* data, size_t length) const
{
    auto* p = static_cast<char*>(data);
    while (length > 0) {
        const ssize_t n = ::pread(m_Fd, p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool CDurableFile::WriteAt(int64_t offset, const void* data, size_t length, std::wstring& error)
{
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::pwrite(m_Fd, p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = SystemError(n < 0 ? errno : ENOSPC);
            return false;
        }
        p += n;
        offset += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool CDurableFile::Sync(std::wstring& error)
{
    AssertNoLockHeldForFile("A file synced", m_Path);
    if (::fsync(m_Fd) != 0) {
        error = SystemError(errno);
        return false;
    }
    return true;
}

bool CDurableFile::Truncate(int64_t length, std::wstring& error)
{
    int result;
    do {
        result = ::ftruncate(m_Fd, static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error = SystemError(errno);
        return false;
    }
    return true;
}

void CDurableFile::Close()
{
    if (m_Fd >= 0) {
        ::close(m_Fd);
        m_Fd = -1;
    }
}

} // namespace platform
