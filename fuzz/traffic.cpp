// Feeds the bytes as the reply of a traffic refresh, then draws the segments, drives through
// the nodes and asks for the fastest way over the graph that the reply built.
#include "online/TrafficNodes.h"

#include "display/IPainter.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A painter that draws nothing and calls every rectangle visible, so the traffic code can be run
// without a screen and IsRectVisible never gives it a reason to leave something out.
class Painter final : public IPainter {
public:
    void StartPolygon(unsigned, const wchar_t*) override {}
    void StartPolyline(unsigned, const wchar_t*) override {}
    void FinishObject() override {}
    void AddPoint(const GeoPoint&) override {}
    bool IsRectVisible(const GeoRect&) override { return true; }
    void SetCenter(const GeoPoint&, bool) override {}
    void PaintPoint(unsigned, const GeoPoint&, const wchar_t*) override {}
    void ForceLabel() override {}
    // Fills the caller's own rectangle and returns a reference to it, so the result lives only as
    // long as that object.
    const GeoRect& GetViewRect(GeoRect& r) override { return r = GeoRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TrafficNodes traffic;
    traffic.SetServerHost([] { return std::string("traffic.test"); });
    traffic.SetOptionSource([](int) { return true; });
    traffic.OnResponse("http://traffic.test/GetTraffic2.php?lat=1&lng=2", reinterpret_cast<const char*>(data),
                       static_cast<int>(size));
    Painter painter;
    traffic.Paint(painter, true);
    const std::vector<GeoPoint> nodes = traffic.GetNodes();
    uint32_t tick = 1000;
    // At most 64 nodes are driven, which bounds the time a large reply can take. The tick moves on
    // before each call, so the first position comes at 6000.
    for (size_t i = 0; i < nodes.size() && i < 64; ++i) {
        tick += 5000;
        traffic.OnPosition(nodes[i], tick);
    }
    if (nodes.size() >= 2) {
        (void)traffic.FindRoute(nodes.front(), nodes.back(), painter);
        // With two nodes the indexes are 0 and 1, with three both are 1. The start is then shifted
        // by 7 and -3, off the node's exact coordinates.
        const GeoPoint a = nodes[nodes.size() / 3], b = nodes[nodes.size() / 2];
        (void)traffic.FindRoute(GeoPoint{a.lon + 7, a.lat - 3}, b, painter);
    }
    (void)traffic.GetRequestUrl(GeoPoint{0, 0});
    return 0;
}
