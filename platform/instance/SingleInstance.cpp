/*
 * Elects one process per user by an flock on a file and lets a later start pass its paths to the
 * winner over a Unix socket beside that file. ActivatePreviousInstance builds one framed message,
 * then alternates between trying the lock and trying to send. In the winner, Qt's event loop calls
 * Accept for new connections; bytes collect per socket until ParseMessage finds a whole message,
 * and Deliver passes the list to the receiver or queues it until SetReceiver supplies one. The
 * lock, not the socket file, decides who is first, because the kernel drops it when its holder
 * dies.
 */
#include "platform/instance/SingleInstance.h"

#include "platform/Paths.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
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

// lstat does not follow links, so a symbolic link to a suitable folder is refused too. Any
// permission bit for group or others disqualifies the folder: mode 0750 leaves 050 under the mask.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// Lowest byte first, whatever the machine's own order: 258 becomes the bytes 02 01 00 00. GetU32
// must mirror this.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Needs four readable bytes at p. The step through unsigned char keeps a byte of 0x80 or more from
// being sign-extended over the higher bits.
uint32_t GetU32(const char* p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// Incomplete means that the bytes so far are a valid beginning: the caller keeps them and parses
// again from the start when more arrive.
enum class Parse { Incomplete, Done, Bad };

// The message: the magic line, the number of paths, then each path as its length and UTF-8.
Parse ParseMessage(const std::string& data, std::vector<std::wstring>& paths)
{
    if (data.size() > kMaxMessage)
        return Parse::Bad;
    // Only as much of the magic as has arrived is compared, so a foreign message fails at its
    // first wrong byte while a short but right beginning goes on waiting.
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
        // The length is checked against its limit before it is added to pos, and the path is cut
        // out only once all its bytes are there.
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
    // The message must end exactly after its last path. A single path "/a" takes 14 + 4 + 4 + 2 =
    // 24 bytes; a 25th byte makes it Bad. The caller's paths are assigned only after this check,
    // so other results leave them untouched.
    if (data.size() != pos)
        return Parse::Bad;
    paths = std::move(out);
    return Parse::Done;
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the reader into an error return instead of a SIGPIPE, which would end the
        // process by default.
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

// Connects to the first instance and hands it the message; true once it is written whole.
// The system keeps what was written until the first instance reads it, even after this end
// is closed; waiting for its answer would only hold this start while the other is busy, and
// a retry would hand the same paths over again.
bool SendToRunning(const std::string& socketPath, const std::string& message)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The path must fit together with its terminating zero, which the memcpy below copies as well;
    // a path that fills sun_path completely is therefore already too long.
    if (socketPath.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A long list fills the socket's buffer while the other instance does not read: give up
    // then rather than hang (what arrived only in part is dropped by the reader).
    timeval limit {5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && WriteAll(fd, message);
    ::close(fd);
    return ok;
}

// Asks the kernel which user is at the other end, so the answer does not depend on anything in the
// message. On failure it gives uid -1, which belongs to no user, and the comparison in Accept then
// rejects the connection.
uid_t PeerUid(qintptr fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return static_cast<uid_t>(-1);
    return cred.uid;
}

} // namespace

std::string ChannelFolder(std::string* why)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
        return runtime;
    const std::string runtimeNote = !runtime || !*runtime
                                        ? std::string(" (XDG_RUNTIME_DIR is not set)")
                                        : " (XDG_RUNTIME_DIR \"" + std::string(runtime) +
                                              "\" is not a folder of this user closed to others)";
    // Each failure text also says why XDG_RUNTIME_DIR was passed over, since the temporary folder
    // is tried only after that. The empty string returned is the failure sign for the caller.
    auto fail = [&](const std::string& text) {
        if (why)
            *why = text + runtimeNote;
        return std::string();
    };
    std::error_code ec;
    std::string tmp = std::filesystem::temp_directory_path(ec).string();
    if (ec || tmp.empty())
        tmp = "/tmp";
    const std::string folder = tmp + "/tolmo-" + std::to_string(::getuid());
    // An existing entry is no error here, as an earlier start normally made the folder. Whatever
    // has that name must then pass the checks below on type, owner and mode.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot make the folder " + folder + ": " + std::strerror(errno));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return fail("cannot read the folder " + folder + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(folder + " is not a folder");
    if (st.st_uid != ::getuid())
        return fail("the folder " + folder + " belongs to another user");
    if ((st.st_mode & 077) != 0) {
        // Others could have put a lock or a socket of theirs in it: it is not put right
        // silently.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return fail("the folder " + folder + " is open to other users (mode " + mode + ", wanted 0700)");
    }
    return folder;
}

struct CSingleInstance::Impl {
    std::string name;
    std::string error;
    // -1 unless this is the first instance. The descriptor has to stay open as long as the
    // instance runs, because closing it releases the flock.
    int lockFd = -1;
    std::unique_ptr<QLocalServer> server;
    std::function<void(const std::vector<std::wstring>&)> receiver;
    // Lists received while no receiver is set, oldest first; SetReceiver empties it.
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
        // Takes all the connections that are pending, until the server returns null. Each socket
        // looks after itself from here on: its timer is its child, and it is deleted after it
        // disconnects.
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            if (PeerUid(socket->socketDescriptor()) != ::getuid()) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // Shared because connect stores a copy of the take lambda: the direct call below and
            // later readyRead calls must append to the same string.
            auto buffer = std::make_shared<std::string>();
            auto* timeout = new QTimer(socket);
            timeout->setSingleShot(true);
            QObject::connect(timeout, &QTimer::timeout, socket, [socket] { socket->abort(); });
            // Five seconds for the whole message, not for each piece: arriving data does not
            // restart the timer. abort() leads to disconnected, which deletes the socket.
            timeout->start(5000);
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto take = [this, socket, buffer] {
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
                    // The sender may be gone already: it ends once it has written.
                    socket->write("K", 1);
                    socket->flush();
                    socket->disconnectFromServer();
                    Deliver(std::move(paths));
                    return;
                }
            };
            QObject::connect(socket, &QLocalSocket::readyRead, socket, take);
            // Bytes that came in before readyRead was connected may cause no further signal, so
            // they are taken at once.
            if (socket->bytesAvailable() > 0)
                take();
        }
    }
};

CSingleInstance::CSingleInstance(const std::wstring& name) : m_Impl(std::make_unique<Impl>())
{
    m_Impl->name = ToUtf8(name);
}

CSingleInstance::~CSingleInstance()
{
    // The server closes before the lock is released. The other way round, a new start could take
    // the lock and create its socket, and this close would then remove the new socket file.
    if (m_Impl->server)
        m_Impl->server->close();
    if (m_Impl->lockFd >= 0)
        ::close(m_Impl->lockFd);
}

Result CSingleInstance::ActivatePreviousInstance(const std::vector<std::wstring>& paths)
{
    if (m_Impl->lockFd >= 0)
        return Result::First;
    m_Impl->error.clear();
    // The name becomes part of two file names; a slash in it would point them to another folder.
    if (m_Impl->name.empty() || m_Impl->name.find('/') != std::string::npos) {
        m_Impl->error = "the instance name is not usable";
        return Result::Failed;
    }
    const std::string folder = ChannelFolder(&m_Impl->error);
    if (folder.empty())
        return Result::Failed;
    const std::string lockPath = folder + "/" + m_Impl->name + ".lock";
    const std::string socketPath = folder + "/" + m_Impl->name + ".socket";

    std::string message(kMagic, kMagicSize);
    PutU32(message, static_cast<uint32_t>(paths.size()));
    for (const std::wstring& p : paths) {
        std::error_code ec;
        std::filesystem::path fsPath(ToUtf8(p));
        // Resolved against this process's working directory: started in /data, "tiles/a.png" is
        // sent as "/data/tiles/a.png". An empty path stays empty, and one that cannot be resolved
        // is sent as given.
        if (!p.empty() && fsPath.is_relative()) {
            std::filesystem::path absolute = std::filesystem::absolute(fsPath, ec);
            if (!ec)
                fsPath = absolute;
        }
        const std::string utf8 = fsPath.string();
        PutU32(message, static_cast<uint32_t>(utf8.size()));
        message += utf8;
    }

    // The lock is tried again in every round, because its holder may have ended meanwhile, and
    // then this start becomes the first instance. Repeated sends cannot deliver the list twice: a
    // send fails only if some bytes were not written, and the reader accepts only whole messages.
    for (int round = 0; round < kRounds; ++round) {
        // O_CLOEXEC keeps programs started from here from inheriting the descriptor, which would
        // hold the lock after this instance has ended. O_NOFOLLOW makes the open fail if the lock
        // file is a symbolic link.
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            m_Impl->error = "cannot open " + lockPath + ": " + std::strerror(errno);
            return Result::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The lock is ours: a socket file left by an instance that crashed goes first.
            m_Impl->lockFd = fd;
            // Deletes the file by its path, whoever made it, so it must stay behind the flock:
            // without the lock it could take the socket away from a running instance.
            QLocalServer::removeServer(QString::fromStdString(socketPath));
            m_Impl->server = std::make_unique<QLocalServer>();
            m_Impl->server->setSocketOptions(QLocalServer::UserAccessOption);
            if (!m_Impl->server->listen(QString::fromStdString(socketPath))) {
                m_Impl->error = "cannot listen on " + socketPath + ": " + m_Impl->server->errorString().toStdString();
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
    m_Impl->error = "another instance holds " + lockPath + " but cannot be reached at " + socketPath;
    return Result::Failed;
}

std::string CSingleInstance::GetError() const
{
    return m_Impl->error;
}

void CSingleInstance::SetReceiver(std::function<void(const std::vector<std::wstring>&)> receiver)
{
    m_Impl->receiver = std::move(receiver);
    // The new receiver is stored first, so that lists arriving from now on bypass the queue. Each
    // list leaves the queue before the call, so a receiver that gets back into this function does
    // not meet it again. With an empty receiver nothing is drained, and Deliver goes back to
    // queueing.
    while (m_Impl->receiver && !m_Impl->waiting.empty()) {
        std::vector<std::wstring> paths = std::move(m_Impl->waiting.front());
        m_Impl->waiting.pop_front();
        m_Impl->receiver(paths);
    }
}

} // namespace platform::instance
