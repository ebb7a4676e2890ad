#include "platform/connection/Connection.h"

#include <mutex>
#include <utility>

namespace platform::connection {

namespace {

std::mutex g_Mutex;
ConnectionBackend g_Backend;

// The built-in manager: the system's own network manager keeps the machine online, so a
// request is always connected. Handles are counted only to tell them apart.
ConnectionHandle g_NextHandle = 1;

ConnectionBackend Current()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_Backend;
}

} // namespace

bool EstablishConnection(const ConnectionInfo& info, ConnectionHandle* handle)
{
    if (!handle)
        return false;
    *handle = 0;
    if (const ConnectionBackend backend = Current(); backend.establish)
        return backend.establish(info, handle);
    std::lock_guard<std::mutex> lock(g_Mutex);
    *handle = g_NextHandle++;
    if (g_NextHandle == 0)
        g_NextHandle = 1;
    return true;
}

bool GetConnectionStatus(ConnectionHandle handle, uint32_t* status)
{
    if (!status)
        return false;
    if (const ConnectionBackend backend = Current(); backend.status)
        return backend.status(handle, status);
    *status = handle ? kStatusConnected : kStatusUnknown;
    return handle != 0;
}

bool ReleaseConnection(ConnectionHandle handle, uint32_t flags)
{
    if (const ConnectionBackend backend = Current(); backend.release)
        return backend.release(handle, flags);
    return handle != 0;
}

ConnectionBackend SetConnectionBackend(ConnectionBackend backend)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    std::swap(g_Backend, backend);
    return backend;
}

} // namespace platform::connection
