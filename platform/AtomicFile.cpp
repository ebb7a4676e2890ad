#include "platform/AtomicFile.h"

#include "platform/Paths.h"
#include "platform/controls/ModalGuard.h"
#include "platform/detail/FileOps.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <random>
#include <string_view>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::wstring SystemError(const std::string& path, int err)
{
    return FromUtf8(path + ": " + std::strerror(err));
}

using detail::FolderOf;

constexpr char kTempInfix[] = ".tmp.";
constexpr size_t kSuffixLength = 6;
constexpr char kSuffixChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string RandomSuffix()
{
    static thread_local std::mt19937_64 random(std::random_device{}() ^
                                                static_cast<uint64_t>(::getpid()) << 32 ^
                                                static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string suffix(kSuffixLength, 'X');
    for (char& c : suffix)
        c = kSuffixChars[random() % (sizeof kSuffixChars - 1)];
    return suffix;
}

// Removes "<target>.tmp.XXXXXX" files beside the target other than `keep`: what a write cut
// short by a kill left behind. Only regular files of exactly that shape are touched.
void RemoveLeftovers(const std::string& target, const std::string& keep)
{
    const std::string folder = FolderOf(target);
    const size_t slash = target.rfind('/');
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + kTempInfix;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + kSuffixLength || name.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view suffix = name.substr(prefix.size());
        if (suffix.find_first_not_of(kSuffixChars) != std::string_view::npos)
            continue;
        std::string path = folder;
        if (path.back() != '/')
            path += '/';
        path.append(name);
        struct stat st {};
        if (path != keep && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

} // namespace

CAtomicFile::~CAtomicFile()
{
    Discard();
}

bool CAtomicFile::Open(const std::wstring& path, std::wstring& error, NewFileMode mode)
{
    Discard();
    m_Failed = false;
    m_Target = ToUtf8(path);
    if (m_Target.empty()) {
        error = L"empty file name";
        return false;
    }
    // Replacing a link by a file would cut the link; the file it points to is replaced instead.
    struct stat st {};
    if (::lstat(m_Target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(m_Target.c_str(), resolved))
            m_Target = resolved;
    }
    // Created by hand rather than with mkstemp, which forces 0600: a shared file gets the
    // user's umask (and a folder's default ACL) from the kernel.
    const mode_t createMode = mode == PrivateNewFile ? 0600 : 0666;
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && m_Fd < 0 && err == EEXIST; ++attempt) {
        m_Temp = m_Target + kTempInfix + RandomSuffix();
        m_Fd = ::open(m_Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
        err = errno;
    }
    if (m_Fd < 0) {
        // The person knows the file, not its temporary: the reason names the target.
        error = SystemError(m_Target, err);
        m_Temp.clear();
        return false;
    }
    return true;
}

bool CAtomicFile::Write(const void* data, size_t length, std::wstring& error)
{
    if (m_Fd < 0) {
        error = L"file not open";
        return false;
    }
    if (!detail::WriteAll(m_Fd, data, length)) {
        error = SystemError(m_Target, errno);
        m_Failed = true;
        return false;
    }
    return true;
}

bool CAtomicFile::Commit(std::wstring& error)
{
    AssertNoLockHeldForFile("A file replaced", FromUtf8(m_Target));
    if (m_Fd < 0) {
        error = L"file not open";
        return false;
    }
    if (m_Failed) {
        error = L"an earlier write failed";
        Discard();
        return false;
    }
    // An existing file keeps its permissions; a new one keeps those it was created with.
    struct stat st {};
    bool ok = true;
    if (::stat(m_Target.c_str(), &st) == 0)
        ok = ::fchmod(m_Fd, st.st_mode & 07777) == 0;
    ok = ok && ::fsync(m_Fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(m_Fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    m_Fd = -1;
    if (ok && ::rename(m_Temp.c_str(), m_Target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        error = SystemError(m_Target, err);
        ::unlink(m_Temp.c_str());
        m_Temp.clear();
        return false;
    }
    RemoveLeftovers(m_Target, m_Temp);
    m_Temp.clear();
    // The rename itself is made durable by syncing the folder.
    detail::SyncFolder(FolderOf(m_Target));
    return true;
}

void CAtomicFile::Discard()
{
    if (m_Fd >= 0) {
        ::close(m_Fd);
        m_Fd = -1;
    }
    if (!m_Temp.empty()) {
        ::unlink(m_Temp.c_str());
        m_Temp.clear();
    }
}

} // namespace platform
