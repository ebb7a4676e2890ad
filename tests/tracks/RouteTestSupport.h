// Helpers of the route, painting and competition tests: polylines read back from a recording
// painter, and points at an exact flat distance from another.
#pragma once

#include "foundation/Geodesy.h"
#include "tests/vectormap/CallRecorder.h"
#include "tracks/Track.h"

#include <gtest/gtest.h>

#include <vector>

namespace route_test {

struct Line {
    unsigned type;
    std::vector<GeoPoint> points;
    bool operator==(const Line&) const = default;
};

// The polylines of the recorded calls, in order (point objects are left out).
inline std::vector<Line> Lines(const imgtest::CallRecorder& rec)
{
    std::vector<Line> lines;
    bool open = false;
    for (const auto& c : rec.calls) {
        if (c.op == imgtest::PainterCall::Polyline) {
            EXPECT_FALSE(open) << "a polyline started inside another";
            lines.push_back({c.type, {}});
            open = true;
        } else if (c.op == imgtest::PainterCall::Point) {
            EXPECT_TRUE(open);
            if (open)
                lines.back().points.push_back(c.point);
        } else if (c.op == imgtest::PainterCall::Finish) {
            EXPECT_TRUE(open);
            open = false;
        }
    }
    EXPECT_FALSE(open) << "a polyline was left open";
    return lines;
}

inline std::vector<GeoPoint> Points(const CTrack& track)
{
    std::vector<GeoPoint> points;
    for (int i = 0; i < track.GetPointCount(); ++i)
        points.push_back(track.GetPoint(i));
    return points;
}

// The point north (or, with direction -1, south) of `from` whose flat distance to it is
// exactly `metres` whole metres.
inline GeoPoint North(const GeoPoint& from, int metres, int direction = 1)
{
    int lo = 0, hi = metres * 40 + 100; // one unit is about 0.037 m
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (GetFlatDistance(from, GeoPoint{from.lon, from.lat + direction * mid}) >= metres)
            hi = mid;
        else
            lo = mid + 1;
    }
    const GeoPoint p{from.lon, from.lat + direction * lo};
    EXPECT_EQ(GetFlatDistance(from, p), metres);
    return p;
}

} // namespace route_test
