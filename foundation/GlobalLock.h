// The process-wide lock that guards nearly all shared state (settings, options, GPS data,
// tracks, waypoints, monitors, the tile cache), and its scope guard. The thread that holds it
// may take it again.
#pragma once

#include <mutex>

// A recursive mutex that knows whether the calling thread holds it: no message box, dialog
// or pop-up menu may wait for the person while it is held (the GPS thread would wait too).
class CProcessLock {
public:
    constexpr CProcessLock() = default;
    CProcessLock(const CProcessLock&) = delete;
    CProcessLock& operator=(const CProcessLock&) = delete;

    void lock()
    {
        m_Mutex.lock();
        ++t_iDepth;
    }
    bool try_lock()
    {
        if (!m_Mutex.try_lock())
            return false;
        ++t_iDepth;
        return true;
    }
    void unlock()
    {
        --t_iDepth;
        m_Mutex.unlock();
    }
    bool IsHeldByThisThread() const { return t_iDepth > 0; }

private:
    // There is one such lock in the process, so the depth needs no key.
    static inline thread_local int t_iDepth = 0;
    std::recursive_mutex m_Mutex;
};

// Constant-initialised before any dynamic initialiser runs and never destroyed in use.
extern CProcessLock g_GlobalLock;

class CGlobalLock {
public:
    CGlobalLock() { g_GlobalLock.lock(); }
    ~CGlobalLock() { g_GlobalLock.unlock(); }
    CGlobalLock(const CGlobalLock&) = delete;
    CGlobalLock& operator=(const CGlobalLock&) = delete;
};
