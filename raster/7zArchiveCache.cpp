#include "raster/7zArchiveCache.h"

C7zArchiveCache g_7zArchiveCache;

C7zArchive* C7zArchiveCache::Get(const std::wstring& path)
{
    for (auto& entry : m_List)
        if (entry.first == path)
            return entry.second.get();
    auto archive = std::make_unique<C7zArchive>(path);
    while (!m_List.empty() && m_List.size() >= m_Capacity)
        m_List.pop_back();
    m_List.emplace_front(path, std::move(archive));
    return m_List.front().second.get();
}

void C7zArchiveCache::CloseAll() { m_List.clear(); }

std::vector<std::wstring> C7zArchiveCache::GetCachedPaths() const
{
    std::vector<std::wstring> paths;
    for (const auto& entry : m_List)
        paths.push_back(entry.first);
    return paths;
}
