#include "raster/7zArchiveCache.h"

C7zArchiveCache g_7zArchiveCache;

C7zArchive* C7zArchiveCache::Get(const std::wstring& path)
{
    return Share(path).get();
}

std::shared_ptr<C7zArchive> C7zArchiveCache::Share(const std::wstring& path)
{
    std::shared_ptr<C7zArchive> found;
    std::vector<std::shared_ptr<C7zArchive>> others;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto& entry : m_List) {
            if (entry.first == path)
                found = entry.second;
            else if (C7zArchive::GetOpenReaderCount() > C7zArchive::kMaxReadersInAll)
                others.push_back(entry.second);
        }
    }
    // Archives no longer read from give up the readers beyond their share, so that the one
    // in use gets its own (an archive trims itself whenever it is used, these are not).
    for (const auto& other : others)
        other->TrimReaders();
    if (found)
        return found;
    // Opening lists the archive, which takes a while for a large one: not under the lock.
    auto archive = std::make_shared<C7zArchive>(path);
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto& entry : m_List)
        if (entry.first == path)
            return entry.second; // opened meanwhile by another thread
    while (!m_List.empty() && m_List.size() >= m_Capacity)
        m_List.pop_back();
    m_List.emplace_front(path, archive);
    return archive;
}

void C7zArchiveCache::CloseAll()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_List.clear();
}

std::vector<std::wstring> C7zArchiveCache::GetCachedPaths() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::wstring> paths;
    for (const auto& entry : m_List)
        paths.push_back(entry.first);
    return paths;
}
