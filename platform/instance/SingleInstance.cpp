#include "platform/instance/SingleInstance.h"

#include "platform/Paths.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::instance {

namespace {

constexpr char kMagic[] = "TOLMO-PATHS-1\n";
constexpr size_t kMagicSize = sizeof kMagic - 1;
constexpr uint32_t kMaxPaths = 4096;
constexpr uint32_t kMaxPathBytes = 64 * 1024;
constexpr size_t kMaxMessage = 4 * 1024 * 1024;
constexpr int kRounds = 5;
constexpr int kRoundWaitMs = 500;

bool IsPrivateFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const char* p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

enum class Parse { Incomplete, Done, Bad };

// The message: the magic line, the number of paths, then each path as its length and UTF-8.
Parse ParseMessage(const std::string& data, std::vector<std::wstring>& paths)
{
    if (data.size() > kMaxMessage)
        return Parse::Bad;
    const size_t head = std::min(data.size(), kMagicSize);
    if (data.compare(0, head, kMagic, head) != 0)
        return Parse::Bad;
    if (data.size() < kMagicSize + 4)
        return Parse::Incomplete;
    const uint32_t count = GetU32(data.data() + kMagicSize);
    if (count > kMaxPaths)
        return Parse::Bad;
    size_t pos = kMagicSize + 4;
    std::vector<std::wstring> out;
    for (uint32_t i = 0; i < count; ++i) {
        if (data.size() < pos + 4)
            return Parse::Incomplete;
        const uint32_t len = GetU32(data.data() + pos);
        if (len > kMaxPathBytes)
            return Parse::Bad;
        pos += 4;
        if (data.size() < pos + len)
            return Parse::Incomplete;
        std::string path = data.substr(pos, len);
        if (path.find('\0') != std::string::npos)
            return Parse::Bad;
        out.push_back(FromUtf8(path));
        pos += len;
    }
    if (data.size() != pos)
        return Parse::Bad;
    paths = std::move(out);
    return Parse::Done;
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Connects to the first instance and hands it the message; true once it confirmed.
bool SendToRunning(const std::string& socketPath, const std::string& message)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && WriteAll(fd, message);
    if (ok) {
        // The answer is one byte once the paths were taken.
        pollfd p {fd, POLLIN, 0};
        char answer = 0;
        ok = ::poll(&p, 1, 5000) == 1 && ::recv(fd, &answer, 1, 0) == 1 && answer == 'K';
    }
    ::close(fd);
    return ok;
}

uid_t PeerUid(qintptr fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return static_cast<uid_t>(-1);
    return cred.uid;
}

} // namespace

std::string ChannelFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
        return runtime;
    std::error_code ec;
    std::string tmp = std::filesystem::temp_directory_path(ec).string();
    if (ec || tmp.empty())
        tmp = "/tmp";
    const std::string folder = tmp + "/tolmo-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {}; // a link or somebody else's folder: not ours to use
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return {};
    return folder;
}

struct CSingleInstance::Impl {
    std::string name;
    int lockFd = -1;
    std::unique_ptr<QLocalServer> server;
    std::function<void(const std::vector<std::wstring>&)> receiver;
    std::deque<std::vector<std::wstring>> waiting;

    void Deliver(std::vector<std::wstring> paths)
    {
        if (receiver)
            receiver(paths);
        else
            waiting.push_back(std::move(paths));
    }

    void Accept()
    {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            if (PeerUid(socket->socketDescriptor()) != ::getuid()) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto buffer = std::make_shared<std::string>();
            auto* timeout = new QTimer(socket);
            timeout->setSingleShot(true);
            QObject::connect(timeout, &QTimer::timeout, socket, [socket] { socket->abort(); });
            timeout->start(5000);
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
                const QByteArray bytes = socket->readAll();
                buffer->append(bytes.constData(), static_cast<size_t>(bytes.size()));
                std::vector<std::wstring> paths;
                switch (ParseMessage(*buffer, paths)) {
                case Parse::Incomplete:
                    return;
                case Parse::Bad:
                    socket->abort();
                    return;
                case Parse::Done:
                    socket->write("K", 1);
                    socket->flush();
                    socket->disconnectFromServer();
                    Deliver(std::move(paths));
                    return;
                }
            });
        }
    }
};

CSingleInstance::CSingleInstance(const std::wstring& name) : m_Impl(std::make_unique<Impl>())
{
    m_Impl->name = ToUtf8(name);
}

CSingleInstance::~CSingleInstance()
{
    if (m_Impl->server)
        m_Impl->server->close();
    if (m_Impl->lockFd >= 0)
        ::close(m_Impl->lockFd);
}

Result CSingleInstance::ActivatePreviousInstance(const std::vector<std::wstring>& paths)
{
    if (m_Impl->lockFd >= 0)
        return Result::First;
    const std::string folder = ChannelFolder();
    if (folder.empty() || m_Impl->name.empty() || m_Impl->name.find('/') != std::string::npos)
        return Result::Failed;
    const std::string lockPath = folder + "/" + m_Impl->name + ".lock";
    const std::string socketPath = folder + "/" + m_Impl->name + ".socket";

    std::string message(kMagic, kMagicSize);
    PutU32(message, static_cast<uint32_t>(paths.size()));
    for (const std::wstring& p : paths) {
        std::error_code ec;
        std::filesystem::path fsPath(ToUtf8(p));
        if (!p.empty() && fsPath.is_relative()) {
            std::filesystem::path absolute = std::filesystem::absolute(fsPath, ec);
            if (!ec)
                fsPath = absolute;
        }
        const std::string utf8 = fsPath.string();
        PutU32(message, static_cast<uint32_t>(utf8.size()));
        message += utf8;
    }

    for (int round = 0; round < kRounds; ++round) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return Result::Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The lock is ours: a socket file left by an instance that crashed goes first.
            m_Impl->lockFd = fd;
            QLocalServer::removeServer(QString::fromStdString(socketPath));
            m_Impl->server = std::make_unique<QLocalServer>();
            m_Impl->server->setSocketOptions(QLocalServer::UserAccessOption);
            if (!m_Impl->server->listen(QString::fromStdString(socketPath))) {
                m_Impl->server.reset();
                ::close(fd);
                m_Impl->lockFd = -1;
                return Result::Failed;
            }
            Impl* impl = m_Impl.get();
            QObject::connect(m_Impl->server.get(), &QLocalServer::newConnection, [impl] { impl->Accept(); });
            return Result::First;
        }
        ::close(fd);
        // Another instance holds the lock; it may still be starting.
        if (SendToRunning(socketPath, message))
            return Result::Activated;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRoundWaitMs));
        if (SendToRunning(socketPath, message))
            return Result::Activated;
    }
    return Result::Failed;
}

void CSingleInstance::SetReceiver(std::function<void(const std::vector<std::wstring>&)> receiver)
{
    m_Impl->receiver = std::move(receiver);
    while (m_Impl->receiver && !m_Impl->waiting.empty()) {
        std::vector<std::wstring> paths = std::move(m_Impl->waiting.front());
        m_Impl->waiting.pop_front();
        m_Impl->receiver(paths);
    }
}

} // namespace platform::instance
