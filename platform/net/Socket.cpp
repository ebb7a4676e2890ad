/*
 * Resolves host names and runs TCP connections with time-outs that a stop flag can cut short. The
 * order of use is AddressList::Resolve, TcpSocket::Create, Connect, then Send and Receive. The
 * socket is non-blocking, so waiting happens in Wait, which polls in short steps. A lookup cannot
 * be polled, so it runs on a detached thread and shares a job object with the caller, who waits on
 * a condition variable in the same short steps. Failures leave their number in a per-thread
 * variable.
 */
#include "platform/net/Socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::net {

namespace {

// Per thread, so that one thread's failure does not overwrite another's. A successful call leaves
// the old value in place.
thread_local int t_LastError = 0;

// Waits are cut into steps this long so that a stop flag is seen soon after it is set.
constexpr long long kWaitStepMs = 250;

void SetError(int error) { t_LastError = error; }

std::mutex g_ResolveMutex;
ResolveFunction g_Resolve;

// One lookup, shared by the caller and the thread that does it; whoever is last frees it.
struct ResolveJob {
    // Guards the fields below, which the lookup thread writes and the caller reads.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int rc = 0;
    int error = 0;
    addrinfo* result = nullptr;
    // Frees an answer nobody took: Resolve sets result to null when it takes the list, so a list
    // still here came too late.
    ~ResolveJob()
    {
        if (result)
            ::freeaddrinfo(result);
    }
};

} // namespace

void SetResolveFunction(ResolveFunction resolve)
{
    std::lock_guard<std::mutex> lock(g_ResolveMutex);
    g_Resolve = std::move(resolve);
}

bool Startup() { return true; }

void Cleanup() {}

int GetLastError() { return t_LastError; }

AddressList::~AddressList() { Release(); }

void AddressList::Release()
{
    if (list_)
        ::freeaddrinfo(list_);
    list_ = nullptr;
}

bool AddressList::Resolve(const std::string& host, const std::string& port, int timeoutMs,
                          const std::atomic<bool>* stop)
{
    // Drops the old list first, so a failed call leaves the object empty instead of holding
    // another host's addresses.
    Release();
    ResolveFunction resolve;
    {
        std::lock_guard<std::mutex> lock(g_ResolveMutex);
        // Copied so that the lookup runs without the lock and a replacement set meanwhile does not
        // disturb it.
        resolve = g_Resolve;
    }
    auto job = std::make_shared<ResolveJob>();
    try {
        // Captures everything by value, because the caller may time out and return while the
        // lookup still runs.
        std::thread([job, host, port, resolve] {
            addrinfo hints = {};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_protocol = IPPROTO_TCP;
            addrinfo* result = nullptr;
            const int rc = resolve ? resolve(host.c_str(), port.c_str(), &hints, &result)
                                   : ::getaddrinfo(host.c_str(), port.c_str(), &hints, &result);
            // Read at once, since later library calls may change errno.
            const int error = errno;
            std::lock_guard<std::mutex> lock(job->mutex);
            job->rc = rc;
            job->error = error;
            job->result = rc == 0 ? result : nullptr;
            if (rc != 0 && result)
                ::freeaddrinfo(result);
            job->finished = true;
            job->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // The thread could not be started, so there is no lookup to wait for.
        SetError(EAGAIN);
        return false;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::unique_lock<std::mutex> lock(job->mutex);
    // Testing finished first covers an answer that came before the wait began and wake-ups without
    // cause; an answer that is there wins over the deadline.
    while (!job->finished) {
        if (stop && stop->load()) {
            SetError(kErrorStopped);
            return false;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            SetError(kErrorTimedOut);
            return false;
        }
        // Releases the mutex while waiting, so the lookup thread can store its answer. A time-out
        // of 600 ms is waited as about 250, 250 and 100.
        job->done.wait_for(lock, std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(kWaitStepMs)));
    }
    if (job->rc != 0) {
        // Lookup codes are not errno values; only EAI_SYSTEM points to one. The rest are reported
        // as an unreachable host.
        SetError(job->rc == EAI_SYSTEM ? job->error : EHOSTUNREACH);
        return false;
    }
    if (!job->result) {
        SetError(EHOSTUNREACH);
        return false;
    }
    list_ = job->result;
    // The list now belongs to this object; without this the job's destructor would free it too.
    job->result = nullptr;
    return true;
}

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::Create()
{
    Close();
    // Non-blocking, so that connect returns at once and the time-out is kept by Wait.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd_ < 0) {
        SetError(errno);
        return false;
    }
    return true;
}

void TcpSocket::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Marks the socket closed, so a second Close cannot close a descriptor number that has been
    // reused.
    fd_ = -1;
}

int TcpSocket::Wait(short events, int timeoutMs, const std::atomic<bool>* stop)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (stop && stop->load()) {
            SetError(kErrorStopped);
            return 0;
        }
        // Measured against a fixed deadline, so steps and interrupted polls do not lengthen the
        // wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            SetError(kErrorTimedOut);
            return 0;
        }
        pollfd p = {fd_, events, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kWaitStepMs)));
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            SetError(errno);
            return -1;
        }
        // Error and hang-up conditions count as ready too; the caller's next socket call finds out
        // which it is.
        if (rc > 0)
            return 1;
    }
}

bool TcpSocket::Connect(const AddressList& addresses, int timeoutMs, const std::atomic<bool>* stop)
{
    if (fd_ < 0 || !addresses.list_) {
        SetError(EBADF);
        return false;
    }
    const addrinfo* a = addresses.list_;
    if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0)
        return true;
    // In both cases the connection attempt goes on in the background and its outcome is awaited
    // below.
    if (errno != EINPROGRESS && errno != EINTR) {
        SetError(errno);
        return false;
    }
    if (Wait(POLLOUT, timeoutMs, stop) <= 0)
        return false;
    // A socket becomes writable when the attempt fails as well, so only SO_ERROR tells success
    // from failure.
    int error = 0;
    socklen_t len = sizeof(error);
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        error = errno;
    if (error != 0) {
        SetError(error);
        return false;
    }
    return true;
}

long TcpSocket::Send(const void* data, size_t length, int timeoutMs, const std::atomic<bool>* stop)
{
    if (fd_ < 0) {
        SetError(EBADF);
        return -1;
    }
    if (Wait(POLLOUT, timeoutMs, stop) <= 0)
        return -1;
    // A peer that has gone away must give an error, not a SIGPIPE that ends the program.
    const ssize_t n = ::send(fd_, data, length, MSG_NOSIGNAL);
    if (n < 0) {
        SetError(errno);
        return -1;
    }
    // May be less than length; the caller has to send the rest itself.
    return static_cast<long>(n);
}

long TcpSocket::Receive(void* buffer, size_t length, int timeoutMs, const std::atomic<bool>* stop)
{
    if (fd_ < 0) {
        SetError(EBADF);
        return -1;
    }
    for (;;) {
        if (Wait(POLLIN, timeoutMs, stop) <= 0)
            return -1;
        const ssize_t n = ::recv(fd_, buffer, length, 0);
        if (n >= 0)
            return static_cast<long>(n);
        // Readiness is only a hint: the read may still find nothing or be interrupted, so it waits
        // again.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        SetError(errno);
        return -1;
    }
}

} // namespace platform::net
