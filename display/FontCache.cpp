/*
 * Resolves a font kind to a size and weight, then to a shared font made on first request and kept
 * as long as the cache lives. Kind settings are read at each request, so a change shows on the
 * next call, while fonts made earlier stay under their own keys.
 */
#include "display/FontCache.h"

CFontCache::CFontCache() : m_pData(std::make_unique<CData>())
{
    m_pData->fontTemplate.face = L"Tahoma";
    m_pData->fontTemplate.antialiased = true;
}

CFontCache::~CFontCache() = default;

platform::gdi::FontPtr CFontCache::GetFont(int height, bool bold, int escapement)
{
    auto key = std::make_tuple(height, bold, escapement);
    auto it = m_pData->cache.find(key);
    if (it != m_pData->cache.end())
        return it->second;
    platform::gdi::FontSpec spec = m_pData->fontTemplate;
    spec.height = height;
    spec.weight = bold ? 700 : 0;
    spec.escapement = escapement;
    platform::gdi::FontPtr font = platform::gdi::Font::Create(spec);
    m_pData->cache.emplace(key, font);
    return font;
}

platform::gdi::FontPtr CFontCache::GetFontByKind(int kind, int escapement)
{
    auto s = m_pData->sizes.find(kind);
    int size = s != m_pData->sizes.end() ? s->second : 14;
    // Doubling comes before the lookup, so both sizes have their own entries and switching needs
    // no flush: an unset kind asks for 14 or 28.
    if (m_pData->doubleSize)
        size *= 2;
    auto b = m_pData->bold.find(kind);
    bool bold = b != m_pData->bold.end() && b->second;
    return GetFont(size, bold, escapement);
}

void CFontCache::SetKind(int kind, int size, bool bold)
{
    m_pData->sizes[kind] = size;
    m_pData->bold[kind] = bold;
}

void CFontCache::SetDoubleSize(bool on) { m_pData->doubleSize = on; }
bool CFontCache::IsDoubleSize() const { return m_pData->doubleSize; }
std::size_t CFontCache::FontCount() const { return m_pData->cache.size(); }
