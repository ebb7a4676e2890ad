// The archives opened last (four of them), so that painting a screen of tiles from one archive
// opens it once. The oldest-opened archive is closed first; using an archive does not make it
// newer. The cache has a lock of its own, so that tiles are found and extracted without
// g_GlobalLock; an archive handed out with Share stays alive while it is used, even when it
// is pushed out meanwhile.
#pragma once

#include "raster/7zArchive.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class C7zArchiveCache {
public:
    explicit C7zArchiveCache(size_t capacity = 4) : m_Capacity(capacity) {}
    ~C7zArchiveCache() { CloseAll(); }
    C7zArchiveCache(const C7zArchiveCache&) = delete;
    C7zArchiveCache& operator=(const C7zArchiveCache&) = delete;

    // The archive of the path, opened when it is not cached; an archive that cannot be read is
    // cached too (not open), so it is not tried again while it stays. Never null; the pointer
    // stays valid until the archive is pushed out or CloseAll runs.
    C7zArchive* Get(const std::wstring& path);
    std::shared_ptr<C7zArchive> Share(const std::wstring& path);
    void CloseAll();

    // The cached paths, newest first.
    std::vector<std::wstring> GetCachedPaths() const;

private:
    mutable std::mutex m_Mutex;
    std::list<std::pair<std::wstring, std::shared_ptr<C7zArchive>>> m_List;
    size_t m_Capacity;
};

// The process-wide archive cache of the tile store and the raster painter.
extern C7zArchiveCache g_7zArchiveCache;
