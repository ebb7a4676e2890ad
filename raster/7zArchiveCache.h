// The archives opened last (four of them), so that painting a screen of tiles from one archive
// opens it once. The oldest-opened archive is closed first; using an archive does not make it
// newer. Callers hold g_GlobalLock, so the cache has no lock of its own.
#pragma once

#include "raster/7zArchive.h"

#include <list>
#include <memory>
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
    void CloseAll();

    // The cached paths, newest first.
    std::vector<std::wstring> GetCachedPaths() const;

private:
    std::list<std::pair<std::wstring, std::unique_ptr<C7zArchive>>> m_List;
    size_t m_Capacity;
};

// The process-wide archive cache of the tile store and the raster painter.
extern C7zArchiveCache g_7zArchiveCache;
