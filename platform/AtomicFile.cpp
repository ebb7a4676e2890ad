#include "platform/AtomicFile.h"

#include "platform/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::wstring SystemError(const std::string& path, int err)
{
    return FromUtf8(path + ": " + std::strerror(err));
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

CAtomicFile::~CAtomicFile()
{
    Discard();
}

bool CAtomicFile::Open(const std::wstring& path, std::wstring& error)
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
    m_Temp = m_Target + ".tmp.XXXXXX";
    m_Fd = ::mkostemp(m_Temp.data(), O_CLOEXEC);
    if (m_Fd < 0) {
        error = SystemError(m_Temp, errno);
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
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(m_Fd, p, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = SystemError(m_Temp, errno);
            m_Failed = true;
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool CAtomicFile::Commit(std::wstring& error)
{
    if (m_Fd < 0) {
        error = L"file not open";
        return false;
    }
    if (m_Failed) {
        error = L"an earlier write failed";
        Discard();
        return false;
    }
    struct stat st {};
    mode_t mode = ::stat(m_Target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = ::fchmod(m_Fd, mode) == 0 && ::fsync(m_Fd) == 0;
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
    m_Temp.clear();
    // The rename itself is made durable by syncing the folder.
    int dfd = ::open(FolderOf(m_Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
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
