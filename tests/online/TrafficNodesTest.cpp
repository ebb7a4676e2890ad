// Road traffic: reading the service's replies, drawing the segments by speed, the order of
// refresh and leg uploads, the upload queue, the leg detector on made-up drives and the
// fastest-way search.
#include "online/TrafficNodes.h"

#include "display/IPainter.h"
#include "foundation/Geodesy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Metres along the equator and a meridian near 10 degrees east, on the sphere the great-circle
// distance uses.
constexpr double kMetresPerDegree = 6372795.0 * 3.14159265358979323846 / 180.0;
GeoPoint At(double eastMetres, double northMetres)
{
    return GeoPoint{DegreesToUnits(10.0 + eastMetres / kMetresPerDegree), DegreesToUnits(northMetres / kMetresPerDegree)};
}

// Service units (GeoPoint >> 6) of a point, as a reply line writes them.
std::string Line(const GeoPoint& from, const GeoPoint& to, int speed)
{
    return std::to_string(from.lat >> 6) + "," + std::to_string(from.lon >> 6) + "," + std::to_string(to.lat >> 6) +
           "," + std::to_string(to.lon >> 6) + "," + std::to_string(speed) + "\n";
}

GeoPoint Snap(const GeoPoint& p)
{
    return GeoPoint{(p.lon >> 6) << 6, (p.lat >> 6) << 6};
}

const std::string kRefreshUrl = "http://traffic.test/GetTraffic2.php?lat=1&lng=2";

class Recorder final : public IPainter {
public:
    struct Object {
        unsigned type;
        bool point; // PaintPoint rather than a line
        std::vector<GeoPoint> points;
    };
    explicit Recorder(GeoRect view = GeoRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)) : view_(view) {}

    void StartPolygon(unsigned type, const wchar_t*) override { objects.push_back({type, false, {}}); }
    void StartPolyline(unsigned type, const wchar_t*) override { objects.push_back({type, false, {}}); }
    void FinishObject() override {}
    void AddPoint(const GeoPoint& p) override { objects.back().points.push_back(p); }
    bool IsRectVisible(const GeoRect& r) override
    {
        return !(r.maxLat < view_.minLat || r.minLat > view_.maxLat || r.maxLon < view_.minLon || r.minLon > view_.maxLon);
    }
    void SetCenter(const GeoPoint&, bool) override {}
    void PaintPoint(unsigned type, const GeoPoint& p, const wchar_t*) override { objects.push_back({type, true, {p}}); }
    void ForceLabel() override {}
    const GeoRect& GetViewRect(GeoRect& r) override { return r = view_; }

    std::vector<Object> objects;

private:
    GeoRect view_;
};

class TrafficNodesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        traffic_.SetServerHost([] { return std::string("traffic.test"); });
        traffic_.SetOptionSource([this](int) { return show_; });
    }
    void Reply(const std::string& body)
    {
        traffic_.OnResponse(kRefreshUrl, body.data(), static_cast<int>(body.size()));
    }
    // Drives from the current position north in steps, a step each `msPerStep`.
    void Drive(double fromNorth, double toNorth, double step, uint32_t msPerStep, double east = 0.0)
    {
        for (double y = fromNorth; step > 0 ? y <= toNorth + 1e-6 : y >= toNorth - 1e-6; y += step) {
            tick_ += msPerStep;
            traffic_.OnPosition(At(east, y), tick_);
        }
    }

    TrafficNodes traffic_;
    bool show_ = true;
    uint32_t tick_ = 1000;
};

} // namespace

TEST_F(TrafficNodesTest, SegmentsAreDrawnByTheirSpeedClass)
{
    const int speeds[] = {20, 21, 40, 41, 0};
    const unsigned types[] = {256, 257, 257, 258, 256};
    std::string body;
    for (int i = 0; i < 5; ++i)
        body += Line(At(i * 100.0, 0), At(i * 100.0, 100), speeds[i]);
    Reply(body);

    Recorder painter;
    traffic_.Paint(painter, false);
    ASSERT_EQ(painter.objects.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(painter.objects[i].type, types[i]) << speeds[i];
        ASSERT_EQ(painter.objects[i].points.size(), 2u);
        EXPECT_EQ(painter.objects[i].points[0], Snap(At(i * 100.0, 0)));
        EXPECT_EQ(painter.objects[i].points[1], Snap(At(i * 100.0, 100)));
    }

    // With flags, a flag at the start of each segment; segments out of view are left out.
    const GeoPoint a = At(0, 0), b = At(150, 100);
    Recorder partial(GeoRect(a.lon - 100, a.lat - 100, b.lon, b.lat));
    traffic_.Paint(partial, true);
    ASSERT_EQ(partial.objects.size(), 4u);
    EXPECT_TRUE(partial.objects[1].point);
    EXPECT_EQ(partial.objects[1].type, 0xFFFFu);
    EXPECT_EQ(partial.objects[1].points[0], Snap(At(0, 0)));

    show_ = false; // "Show traffic information" off
    Recorder none;
    traffic_.Paint(none, true);
    EXPECT_TRUE(none.objects.empty());
}

TEST_F(TrafficNodesTest, RepliesAreReadLineByLineAndBrokenLinesSkipped)
{
    const GeoPoint a = At(0, 0), b = At(0, 500), c = At(500, 500), d = At(900, 900);
    const std::string body = Line(a, b, 50) +
                             std::to_string(c.lat >> 6) + "," + std::to_string(c.lon >> 6) + ",1,2\n" + // four fields
                             Line(b, c, -1) +                                                            // no speed
                             "abc,def,1,2,3\n" +                                                         // not numbers
                             "99999999999,1,2,3,4,5,6\r\n" +                                             // clamped, extra fields
                             Line(c, d, 30).substr(0, Line(c, d, 30).size() - 1);                        // no final LF
    Reply(body);
    const std::vector<CTrafficSegment> segments = traffic_.GetSegments();
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].from, Snap(a));
    EXPECT_EQ(segments[0].to, Snap(b));
    EXPECT_EQ(segments[0].speed, 50);
    EXPECT_EQ(segments[1].speed, 4);
    EXPECT_EQ(segments[2].to, Snap(d));
    EXPECT_TRUE(traffic_.AreLegsAllowed());
    // The segment without a speed is neither drawn nor routed, but its ends are nodes; nodes
    // closer than a metre to one already known are not added again.
    const std::vector<GeoPoint> nodes = traffic_.GetNodes();
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), Snap(c)), nodes.end());
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), Snap(b)), 1);

    // An empty reply keeps what was there; the reply to another request is not read.
    Reply("");
    EXPECT_EQ(traffic_.GetSegments().size(), 3u);
    const std::string other = Line(a, b, 10);
    traffic_.OnResponse("http://traffic.test/TrafficLeg3.php?flat=1", other.data(), static_cast<int>(other.size()));
    EXPECT_EQ(traffic_.GetSegments().size(), 3u);
    // The next refresh replaces the segments; the nodes stay.
    Reply(Line(d, a, 70));
    EXPECT_EQ(traffic_.GetSegments().size(), 1u);
    EXPECT_GE(traffic_.GetNodes().size(), nodes.size());
}

TEST_F(TrafficNodesTest, HostileRepliesDoNotBreakAnything)
{
    std::mt19937 random(11);
    const std::string alphabet = "0123456789,-\n\r ";
    for (int round = 0; round < 20; ++round) {
        std::string body;
        for (int i = 0; i < 5000; ++i)
            body += round % 2 ? static_cast<char>(random() & 0xFF) : alphabet[random() % alphabet.size()];
        Reply(body);
        Recorder painter;
        traffic_.Paint(painter, true);
        traffic_.FindRoute(At(0, 0), At(1000, 1000), painter);
    }
    traffic_.OnResponse(kRefreshUrl, nullptr, 10);
    SUCCEED();
}

TEST_F(TrafficNodesTest, RefreshComesFirstAndLegsFollowOnePerRoundAfterItsReply)
{
    ILegSender& sender = traffic_.GetLegSender();
    sender.SendLeg({At(0, 0), At(0, 1000), 45.9});
    sender.SendLeg({At(0, 1000), At(0, 2000), 30.0});
    const GeoPoint center{-6400, 12800};
    // No upload before the first refresh reply.
    EXPECT_EQ(traffic_.GetRequestUrl(center), "");

    traffic_.RequestRefresh();
    const std::string refresh = traffic_.GetRequestUrl(center);
    EXPECT_EQ(refresh, "http://traffic.test/GetTraffic2.php?lat=200&lng=-100");
    EXPECT_EQ(traffic_.GetRequestUrl(center), refresh); // until it is done
    traffic_.OnRequestDone(refresh);
    traffic_.OnResponse(refresh, "", 0);
    EXPECT_FALSE(traffic_.IsRefreshWanted());

    const GeoPoint a = At(0, 0), b = At(0, 1000);
    const std::string first = traffic_.GetRequestUrl(center);
    EXPECT_EQ(first, "http://traffic.test/TrafficLeg3.php?flat=" + std::to_string(a.lat >> 6) + "&flng=" +
                         std::to_string(a.lon >> 6) + "&tlat=" + std::to_string(b.lat >> 6) +
                         "&tlng=" + std::to_string(b.lon >> 6) + "&speed=45");
    traffic_.OnRequestDone(first);
    const std::string second = traffic_.GetRequestUrl(center);
    EXPECT_NE(second.find("&speed=30"), std::string::npos) << second;
    // A refresh asked for meanwhile goes before the next leg.
    traffic_.RequestRefresh();
    EXPECT_NE(traffic_.GetRequestUrl(center).find("/GetTraffic2.php?"), std::string::npos);
    traffic_.CancelRefresh();
    EXPECT_EQ(traffic_.GetRequestUrl(center), second);
    traffic_.OnRequestDone(second);
    EXPECT_EQ(traffic_.GetRequestUrl(center), "");
}

TEST_F(TrafficNodesTest, TheQueueKeepsTheNewestHundredLegs)
{
    Reply("");
    ILegSender& sender = traffic_.GetLegSender();
    for (int i = 0; i < 101; ++i)
        sender.SendLeg({At(0, i), At(0, i + 1), static_cast<double>(i)});
    std::vector<CTrafficLeg> legs = traffic_.GetQueuedLegs();
    ASSERT_EQ(legs.size(), 100u);
    EXPECT_EQ(legs.front().speed, 1.0);
    EXPECT_EQ(legs.back().speed, 100.0);

    // An upload whose leg was pushed out while it was on the way takes no other leg with it.
    const std::string url = traffic_.GetRequestUrl(GeoPoint{0, 0});
    sender.SendLeg({At(0, 200), At(0, 201), 101.0});
    traffic_.OnRequestDone(url);
    legs = traffic_.GetQueuedLegs();
    ASSERT_EQ(legs.size(), 100u);
    EXPECT_EQ(legs.front().speed, 2.0);
}

TEST_F(TrafficNodesTest, LegsEveryTwoKilometresWithTheirSpeed)
{
    Reply(""); // legs allowed; no nodes
    // 15 m/s = 54 km/h along a meridian, 150 m a step: an end once 2 km are behind.
    Drive(0, 2100, 150, 10000);
    EXPECT_TRUE(traffic_.GetQueuedLegs().empty()); // the first end has nothing before it
    Drive(2250, 4200, 150, 10000);
    const std::vector<CTrafficLeg> legs = traffic_.GetQueuedLegs();
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].from, At(0, 2100));
    EXPECT_EQ(legs[0].to, At(0, 4200));
    EXPECT_NEAR(legs[0].speed, 54.0, 0.1);
}

TEST_F(TrafficNodesTest, AJumpResetsTheDetectorAndSmallStepsAreIgnored)
{
    Reply("");
    Drive(0, 2100, 150, 10000); // a leg end at 2100 m
    // A jump of 2.6 km: no leg is measured across it.
    Drive(4700, 4700, 150, 10000);
    Drive(4850, 6800, 150, 10000); // 2100 m after the jump: the first end again
    EXPECT_TRUE(traffic_.GetQueuedLegs().empty());

    // Steps under 25 m back and forth add no distance and find no turn.
    for (int i = 0; i < 200; ++i)
        Drive(6800 + (i % 2) * 20.0, 6800 + (i % 2) * 20.0, 1, 1000);
    EXPECT_TRUE(traffic_.GetQueuedLegs().empty());
    Drive(6950, 8900, 150, 10000);
    ASSERT_EQ(traffic_.GetQueuedLegs().size(), 1u);
    EXPECT_EQ(traffic_.GetQueuedLegs()[0].from, At(0, 6800));
}

TEST_F(TrafficNodesTest, ATurnEndsALegAtTheCorner)
{
    Reply("");
    Drive(0, 2100, 150, 10000); // a first end at 2100 m
    Drive(2250, 2850, 150, 10000);
    // East from the corner at 2850 m north.
    for (double x = 150; x <= 450; x += 150) {
        tick_ += 10000;
        traffic_.OnPosition(At(x, 2850), tick_);
    }
    const std::vector<CTrafficLeg> legs = traffic_.GetQueuedLegs();
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].from, At(0, 2100));
    EXPECT_EQ(legs[0].to, At(0, 2850));
}

TEST_F(TrafficNodesTest, PassingNodesEndsLegsAndAShortLegIsMeasuredFromTheOlderEnd)
{
    // Nodes come from the segments of a refresh reply.
    const GeoPoint offPath = At(90, 2170);  // passed 90 m away
    const GeoPoint onPath = At(0, 2600);
    Reply(Line(offPath, onPath, -1));
    const GeoPoint nearOn = Snap(onPath);
    Drive(0, 2100, 150, 10000); // 2100 m travelled: an end at 2100
    EXPECT_TRUE(traffic_.GetQueuedLegs().empty());
    // Closest to the first node at 2170, only 70 m on: no leg, the end at 2100 stays.
    Drive(2170, 2230, 60, 6000);
    EXPECT_TRUE(traffic_.GetQueuedLegs().empty());
    // Closest to the second node where it lies; the leg runs from the older end.
    Drive(2300, 2800, 50, 5000);
    const std::vector<CTrafficLeg> legs = traffic_.GetQueuedLegs();
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].from, At(0, 2100));
    EXPECT_LE(GetFlatDistance(legs[0].to, nearOn), 30);
    EXPECT_GT(legs[0].speed, 0.0);
}

TEST_F(TrafficNodesTest, FastestWayFollowsTheGraphFromTheEdgeUnderTheStart)
{
    Recorder painter;
    EXPECT_FALSE(traffic_.FindRoute(At(0, 0), At(3000, 0), painter)); // no graph yet

    const GeoPoint a = Snap(At(0, 0)), b = Snap(At(1000, 0)), c = Snap(At(2000, 0)), d = Snap(At(2000, 1000));
    Reply(Line(a, b, 50) + Line(b, c, 50) + Line(c, d, 10) + Line(b, d, 5));
    const GeoPoint start = At(400, 20);
    const GeoPoint destination = At(2000, 1050);
    ASSERT_TRUE(traffic_.FindRoute(start, destination, painter));
    ASSERT_EQ(painter.objects.size(), 1u);
    EXPECT_EQ(painter.objects[0].type, 513u);
    // Over c (1000 m at 50 then 1000 m at 10: 120) rather than straight from b (1414 m at 5).
    const std::vector<GeoPoint> expected = {destination, d, c, b, start};
    EXPECT_EQ(painter.objects[0].points, expected);

    Recorder none;
    // A start off every edge.
    EXPECT_FALSE(traffic_.FindRoute(At(500, 800), destination, none));
    // A destination that no reached point comes within half the way of.
    EXPECT_FALSE(traffic_.FindRoute(start, At(-5000, 0), none));
    EXPECT_TRUE(none.objects.empty());
}

namespace {

class NoSender final : public ILegSender {
public:
    void SendLeg(const CTrafficLeg&) override {}
};

} // namespace

// The node look-up reads only the nodes near the point; it must find what a look at every
// node finds, also across its latitude bands, far north and for ties.
TEST(LegDetectorTest, NearestNodeAgreesWithALookAtEveryNode)
{
    NoSender sender;
    CLegDetector detector(sender);
    std::mt19937 random(5);
    const double bases[] = {0.0, 48.1, 78.9, -60.0};
    for (double base : bases) {
        const GeoPoint center(9.2, base);
        for (int i = 0; i < 400; ++i) {
            const int dLon = static_cast<int>(random() % 40000) - 20000;
            const int dLat = static_cast<int>(random() % 40000) - 20000;
            detector.AddNode(GeoPoint{center.lon + dLon, center.lat + dLat});
        }
        // A node at the same distance as an earlier one, on the other side.
        detector.AddNode(GeoPoint{center.lon, center.lat + 4096 * 3 + 1000});
        detector.AddNode(GeoPoint{center.lon, center.lat + 4096 * 3 - 1000});
    }
    const std::vector<GeoPoint>& nodes = detector.GetNodes();
    for (double base : bases) {
        const GeoPoint center(9.2, base);
        for (int i = 0; i < 2000; ++i) {
            const GeoPoint p = i == 0 ? GeoPoint{center.lon, center.lat + 4096 * 3}
                                      : GeoPoint{center.lon + static_cast<int>(random() % 44000) - 22000,
                                                 center.lat + static_cast<int>(random() % 44000) - 22000};
            for (int limit : {1, 100, 300}) {
                int expected = -1, expectedDistance = limit;
                for (size_t n = 0; n < nodes.size(); ++n) {
                    const int d = GetFlatDistance(p, nodes[n]);
                    if (d < expectedDistance) {
                        expectedDistance = d;
                        expected = static_cast<int>(n);
                    }
                }
                int distance = -1;
                ASSERT_EQ(detector.FindNearestNode(p, limit, &distance), expected) << i << " " << limit;
                if (expected >= 0) {
                    EXPECT_EQ(distance, expectedDistance);
                }
            }
        }
    }
    // Nodes within a metre of a known one are not added.
    const size_t count = nodes.size();
    detector.AddNode(nodes[7]);
    detector.AddNode(GeoPoint{nodes[7].lon, nodes[7].lat + 10});
    EXPECT_EQ(detector.GetNodes().size(), count);
}
