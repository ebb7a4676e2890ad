// The address of one raster tile (level, map type, column, row) and the orderings that every
// set and map of tiles and of cached tile bitmaps uses.
#pragma once

#include <cstdint>

// Levels: 0 is the finest, 17 the whole world in one tile. Column and row are signed 24-bit
// fields; the 8 bits beside each are spare and take part in nothing.
struct TileKey {
    uint8_t level = 0;
    uint8_t type = 0; // index of the tile source in the tile store's list
    int32_t x : 24 = 0;
    int32_t : 8;
    int32_t y : 24 = 0;
    int32_t : 8;

    TileKey() = default;
    TileKey(uint8_t level_, uint8_t type_, int32_t x_, int32_t y_) : level(level_), type(type_)
    {
        x = x_;
        y = y_;
    }

    friend bool operator==(const TileKey& a, const TileKey& b)
    {
        return a.level == b.level && a.type == b.type && a.x == b.x && a.y == b.y;
    }
};

// By level, then column, then map type, then row, each ascending: the greatest key of a set is
// a tile of its coarsest level with the greatest column, which the download queue hands out
// first.
struct LessTileKey {
    bool operator()(const TileKey& a, const TileKey& b) const
    {
        if (a.level != b.level)
            return a.level < b.level;
        if (a.x != b.x)
            return a.x < b.x;
        if (a.type != b.type)
            return a.type < b.type;
        return a.y < b.y;
    }
};

// The key of a cached tile bitmap: the tile and the bitmap's size in pixels.
struct TileBitmapKey {
    TileKey key;
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const TileBitmapKey&, const TileBitmapKey&) = default;
    friend bool operator<(const TileBitmapKey& a, const TileBitmapKey& b)
    {
        LessTileKey less;
        if (less(a.key, b.key))
            return true;
        if (less(b.key, a.key))
            return false;
        if (a.width != b.width)
            return a.width < b.width;
        return a.height < b.height;
    }
};
