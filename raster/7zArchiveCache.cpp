#include "raster/7zArchiveCache.h"

C7zArchiveCache g_7zArchiveCache;

C7zArchive* C7zArchiveCache::Get(const std::wstring& path)
{
    return Share(path).get();
}

std::shared_ptr<C7zArchive> C7zArchiveCache::Share(const std::wstring& path)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto& entry : m_List)
            if (entry.first == path)
                return entry.second;
    }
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
