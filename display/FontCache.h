// The fonts of every text the display draws, made once per height, weight and
// escapement, and the five font kinds that colour schemes size (1 line labels, 2 point and
// area labels, 3 waypoint labels, 4 information lines, 5 screen buttons).
#pragma once

#include "platform/gdi/GdiObjects.h"

#include <map>
#include <memory>
#include <tuple>

class CFontCache {
public:
    CFontCache();
    ~CFontCache();
    CFontCache(const CFontCache&) = delete;
    CFontCache& operator=(const CFontCache&) = delete;

    // escapement in tenths of a degree, counter-clockwise.
    platform::gdi::FontPtr GetFont(int height, bool bold, int escapement);
    // The kind's size (14 when unset, doubled with large fonts) and boldness.
    platform::gdi::FontPtr GetFontByKind(int kind, int escapement);
    void SetKind(int kind, int size, bool bold);
    void SetDoubleSize(bool on);
    bool IsDoubleSize() const;
    // How many fonts have been made so far.
    std::size_t FontCount() const;

    struct CData {
        std::map<std::tuple<int, bool, int>, platform::gdi::FontPtr> cache;
        std::map<int, int> sizes;
        std::map<int, bool> bold;
        platform::gdi::FontSpec fontTemplate;
        bool doubleSize = false;
    };

private:
    std::unique_ptr<CData> m_pData;
};
