// The cellular connection manager's three operations: establish a connection to a network
// from a request record (giving a handle), ask a handle's status, release a handle. A desktop
// or a Linux handheld leaves the network to its own network manager, so here every request
// is connected at once; the statuses are kept so that the callers' handling of each of them
// stays, and a backend can be put in place of the built-in one (tests).
#pragma once

#include <cstdint>
#include <functional>

namespace platform::connection {

using ConnectionHandle = uintptr_t; // 0: none

// A network destination, as a 128-bit identifier.
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
    bool operator==(const Guid&) const = default;
};

// The internet destination {436EF144-B4FB-4863-A041-8F905A62C572}.
constexpr Guid kInternetDestination = {0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};

// Which fields of the request record are valid.
constexpr uint32_t kParamDestination = 0x1;
// Priorities.
constexpr uint32_t kPriorityUserInteractive = 0x8000;

// What a caller asks for.
struct ConnectionInfo {
    uint32_t size = 64;
    uint32_t params = 0;
    uint32_t flags = 0;
    uint32_t priority = 0;
    bool exclusive = false;
    bool disabled = false;
    Guid destination = {};
    // Notification window and message, and cost limits: none here.
};

// Connection statuses.
constexpr uint32_t kStatusUnknown = 0x00;
constexpr uint32_t kStatusConnected = 0x10;
constexpr uint32_t kStatusSuspended = 0x11;
constexpr uint32_t kStatusDisconnected = 0x20;
constexpr uint32_t kStatusConnectionFailed = 0x21;
constexpr uint32_t kStatusConnectionCanceled = 0x22;
constexpr uint32_t kStatusConnectionDisabled = 0x23;
constexpr uint32_t kStatusNoPathToDestination = 0x24;
constexpr uint32_t kStatusWaitingForPath = 0x25;
constexpr uint32_t kStatusWaitingForPhone = 0x26;
constexpr uint32_t kStatusPhoneOff = 0x27;
constexpr uint32_t kStatusExclusiveConflict = 0x28;
constexpr uint32_t kStatusNoResources = 0x29;
constexpr uint32_t kStatusConnectionLinkFailed = 0x2A;
constexpr uint32_t kStatusAuthenticationFailed = 0x2B;
constexpr uint32_t kStatusWaitingConnection = 0x40;
constexpr uint32_t kStatusWaitingForResource = 0x41;
constexpr uint32_t kStatusWaitingForNetwork = 0x42;
constexpr uint32_t kStatusWaitingDisconnection = 0x80;
constexpr uint32_t kStatusWaitingForConnectionAbort = 0x81;

// True with a handle in *handle when the request was taken.
bool EstablishConnection(const ConnectionInfo& info, ConnectionHandle* handle);
// True with the handle's status in *status; false for an unknown handle.
bool GetConnectionStatus(ConnectionHandle handle, uint32_t* status);
// Lets go of the handle.
bool ReleaseConnection(ConnectionHandle handle, uint32_t flags);

// A replacement for the built-in connection manager. Every operation must be set. Returns
// the backend that was set before (empty functions: the built-in one).
struct ConnectionBackend {
    std::function<bool(const ConnectionInfo&, ConnectionHandle*)> establish;
    std::function<bool(ConnectionHandle, uint32_t*)> status;
    std::function<bool(ConnectionHandle, uint32_t)> release;
};
ConnectionBackend SetConnectionBackend(ConnectionBackend backend);

} // namespace platform::connection
