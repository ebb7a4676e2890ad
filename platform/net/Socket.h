// TCP client sockets over IPv4 for the program's HTTP client: name resolution, a connect with a
// time-out, one send, and receives that wait in steps of at most a second so that a stop flag is
// seen. A failed call leaves its error number for GetLastError, as the socket library's own
// last-error value would.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

struct addrinfo;

namespace platform::net {

// Error numbers the layer itself reports (besides those of the system calls).
constexpr int kErrorTimedOut = 110; // ETIMEDOUT: the peer did not answer in time
constexpr int kErrorStopped = 125;  // ECANCELED: the stop flag was set while waiting

// Starts and ends the use of the socket library. Nothing needs starting here; Startup always
// succeeds and is kept so that the callers stay shaped as they are.
bool Startup();
void Cleanup();

// The error number of the last failed call on this thread (0 when none failed yet).
int GetLastError();

// The name lookup itself, with the arguments and result of getaddrinfo: the system's unless
// replaced (tests put a slow resolver in its place). An empty function restores the system's.
using ResolveFunction = std::function<int(const char* host, const char* service, const addrinfo* hints,
                                          addrinfo** result)>;
void SetResolveFunction(ResolveFunction resolve);

// The addresses of a host, released with the list.
class AddressList {
public:
    AddressList() = default;
    ~AddressList();
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;

    // IPv4 stream addresses of host and port (a number or a service name). False when the name
    // cannot be resolved, or when the answer has not come within timeoutMs (error
    // kErrorTimedOut) or the stop flag was set meanwhile (error kErrorStopped, seen within a
    // second). The system's resolver cannot be interrupted: it goes on by itself on a thread of
    // its own, and a late answer is thrown away.
    bool Resolve(const std::string& host, const std::string& port, int timeoutMs = 30000,
                 const std::atomic<bool>* stop = nullptr);
    bool IsEmpty() const { return list_ == nullptr; }
    void Release();

private:
    friend class TcpSocket;
    addrinfo* list_ = nullptr;
};

// One TCP connection. Every wait ends at its time-out (error kErrorTimedOut) or within a
// second of the stop flag being set (error kErrorStopped); a null flag is never set.
class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    bool Create();
    bool IsValid() const { return fd_ >= 0; }
    // Connects to the first address of the list.
    bool Connect(const AddressList& addresses, int timeoutMs, const std::atomic<bool>* stop);
    // One send of the bytes once the socket can take them; the count sent, or -1.
    long Send(const void* data, size_t length, int timeoutMs, const std::atomic<bool>* stop);
    // Waits up to timeoutMs for data; the count received, 0 when the peer closed, -1 on an
    // error, a time-out or a stop.
    long Receive(void* buffer, size_t length, int timeoutMs, const std::atomic<bool>* stop);
    void Close();

private:
    // 1 ready, 0 timed out or stopped (the error is set), -1 failed.
    int Wait(short events, int timeoutMs, const std::atomic<bool>* stop);
    int fd_ = -1;
};

} // namespace platform::net
