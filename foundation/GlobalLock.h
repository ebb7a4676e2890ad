// The process-wide lock that guards nearly all shared state (settings, options, GPS data,
// tracks, waypoints, monitors, the tile cache), and its scope guard. The thread that holds it
// may take it again.
#pragma once

#include <mutex>

// Constant-initialised before any dynamic initialiser runs and never destroyed in use.
extern std::recursive_mutex g_GlobalLock;

class CGlobalLock {
public:
    CGlobalLock() { g_GlobalLock.lock(); }
    ~CGlobalLock() { g_GlobalLock.unlock(); }
    CGlobalLock(const CGlobalLock&) = delete;
    CGlobalLock& operator=(const CGlobalLock&) = delete;
};
