// GeoPoint and GeoRect: map positions in fixed-point units, 2^30 units per 360 degrees.
#pragma once

#include <cstdint>

struct GeoPoint {
    int32_t lon = 0; // positive east
    int32_t lat = 0; // positive north

    constexpr GeoPoint() = default;
    constexpr GeoPoint(int32_t lon_, int32_t lat_) : lon(lon_), lat(lat_) {}
    // From degrees, each coordinate truncated toward zero (see DegreesToUnits).
    GeoPoint(double lonDegrees, double latDegrees);

    friend constexpr bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// A map rectangle in GeoPoint units, bounds inclusive.
struct GeoRect {
    int32_t minLon = 0;
    int32_t minLat = 0;
    int32_t maxLon = 0;
    int32_t maxLat = 0;

    constexpr GeoRect() = default;
    constexpr GeoRect(int32_t minLon_, int32_t minLat_, int32_t maxLon_, int32_t maxLat_)
        : minLon(minLon_), minLat(minLat_), maxLon(maxLon_), maxLat(maxLat_) {}

    constexpr bool Contains(const GeoPoint& p) const
    {
        return p.lon >= minLon && p.lon <= maxLon && p.lat >= minLat && p.lat <= maxLat;
    }
    constexpr bool Intersects(const GeoRect& r) const
    {
        return r.minLon <= maxLon && r.maxLon >= minLon && r.minLat <= maxLat && r.maxLat >= minLat;
    }

    friend constexpr bool operator==(const GeoRect&, const GeoRect&) = default;
};
