// Peers for the HTTP client tests: a loopback TCP server run by the test itself, with one
// scripted behaviour per connection, and child processes (a real HTTP server, a real proxy)
// started on free ports and ended by their process id.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// The address of 127.0.0.1 at the port (0: any port, for a bind).
inline sockaddr_in LoopbackAddress(int port = 0)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// A port of 127.0.0.1 that was free a moment ago.
inline int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = LoopbackAddress();
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// True once something accepts connections on the loopback port (waits up to timeoutMs).
inline bool WaitForPort(int port, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = LoopbackAddress(port);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        ::close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A server on 127.0.0.1 that takes connections one after the other. For each it reads the
// request header (up to the empty line), keeps it, and hands the socket to the behaviour.
class LoopbackServer {
public:
    // The behaviour writes the reply on fd; the server closes fd afterwards.
    using Behaviour = std::function<void(LoopbackServer& server, int fd)>;

    // On a free port, or on the given one (a server that comes up where one was down).
    explicit LoopbackServer(Behaviour behaviour, int port = 0) : behaviour_(std::move(behaviour))
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a = LoopbackAddress(port);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listen_, 8);
        thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackServer()
    {
        stopping_ = true;
        thread_.join();
        ::close(listen_);
    }

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    bool stopping() const { return stopping_; }

    // The requests received so far, in order.
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return requests_;
    }

    // Writes all of the text; false once the peer has gone.
    static bool SendAll(int fd, const std::string& text)
    {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Waits until the server stops or the peer closes its side.
    void HoldUntilClosed(int fd)
    {
        while (!stopping_) {
            pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char c;
                if (::recv(fd, &c, 1, 0) <= 0)
                    return;
            }
        }
    }

    static Behaviour Reply(std::string text)
    {
        return [text](LoopbackServer&, int fd) { SendAll(fd, text); };
    }

private:
    void Run()
    {
        while (!stopping_) {
            pollfd p = {listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::string request;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
                   std::chrono::steady_clock::now() < end && !stopping_) {
                pollfd q = {fd, POLLIN, 0};
                if (::poll(&q, 1, 50) <= 0)
                    continue;
                char buf[4096];
                const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> g(mutex_);
                requests_.push_back(request);
            }
            behaviour_(*this, fd);
            ::close(fd);
        }
    }

    Behaviour behaviour_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// A port of 127.0.0.1 where a connect is never answered, as in a tunnel that drops the
// packets: a listener that accepts nothing, its queue filled by connections of its own, so
// that the kernel drops every further SYN. Whether that holds is for the caller to check
// (Holds), as it rests on the kernel's handling of a full queue.
class BlackHole {
public:
    BlackHole()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = LoopbackAddress();
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listen_, 0);
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
            held_.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~BlackHole() { Close(); }
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;

    int port() const { return port_; }
    // True when a connect is still unanswered after a while.
    bool Holds() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a = LoopbackAddress(port_);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        pollfd p = {fd, POLLOUT, 0};
        const bool answered = ::poll(&p, 1, 300) > 0;
        ::close(fd);
        return !answered;
    }
    // The port is free again (a server may come up on it).
    void Close()
    {
        for (const int fd : held_)
            ::close(fd);
        held_.clear();
        if (listen_ >= 0)
            ::close(listen_);
        listen_ = -1;
    }

private:
    int listen_ = -1;
    int port_ = 0;
    std::vector<int> held_;
};

// A program started by the test with its output sent to a file; ended (SIGTERM, then waited
// for) when the object goes.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& outputFile)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};
