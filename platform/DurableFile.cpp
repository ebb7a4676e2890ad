#include "platform/DurableFile.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::wstring SystemError(int err)
{
    return FromUtf8(std::strerror(err));
}

} // namespace

CDurableFile::~CDurableFile()
{
    Close();
}

bool CDurableFile::Open(const std::wstring& path, std::wstring& error)
{
    Close();
    const std::string name = ToUtf8(path);
    do {
        // Track files tell where the person has been: a new one is the person's alone.
        m_Fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (m_Fd < 0 && errno == EINTR);
    if (m_Fd < 0) {
        error = SystemError(errno);
        return false;
    }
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
    if (::fsync(m_Fd) != 0) {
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
