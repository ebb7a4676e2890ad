/*
 * Turns the service's replies into segments, a directed graph and nodes, and the device's fixes
 * into legs for upload. OnResponse fills all three from one reply; OnPosition feeds the detector,
 * which compares each fix with the nodes and passes finished legs to Data's queue. GetRequestUrl
 * hands out a wanted refresh first, then the oldest leg, and neither is struck off before
 * OnRequestDone. Paint reads the segments and FindRoute the graph. The state sits in Data, whose
 * own methods take no lock and rely on the caller's.
 */
#include "online/TrafficNodes.h"

#include "display/IPainter.h"
#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>

namespace {

// OnRequestDone and OnResponse tell the requests apart by finding these texts in the URL, so the
// format strings in GetRequestUrl must go on containing them.
constexpr const char* kRefreshPath = "/GetTraffic2.php?";
constexpr const char* kLegPath = "/TrafficLeg3.php?";

// Positions travel in units of 2^24 per 360 degrees: a GeoPoint value shifted by 6 bits.
int32_t ToService(int32_t units)
{
    // Rounds towards minus infinity: 100 becomes 1, -100 becomes -2. The six bits lost move a
    // position by at most 63 units, a little over 2 m.
    return units >> 6;
}
int32_t FromService(int32_t value)
{
    // The unsigned shift lets a value that is too large wrap instead of overflowing: 33554432
    // (2^25) comes out as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(value) << 6);
}

// The speed as the service takes it: truncated to a whole number (and kept in range).
int SpeedToInt(double speed)
{
    // Written as a negation so that NaN lands here too; it gives 0. Converting NaN or an
    // out-of-range double to int would be undefined behaviour.
    if (!(speed > -2147483648.0))
        return speed != speed ? 0 : std::numeric_limits<int>::min();
    if (speed >= 2147483647.0)
        return std::numeric_limits<int>::max();
    return static_cast<int>(speed);
}

// One decimal integer as sscanf's "%d" reads it: leading white space, an optional sign and at
// least one digit. Values outside the 32-bit range are clamped.
bool ReadInt(const char*& p, const char* end, int& value)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9')
        return false;
    long long v = 0;
    // The cap at every step keeps v * 10 from overflowing however many digits follow, and still
    // lies outside the int range, so the clamp below sees the excess: 99999999999 stops at
    // 4294967296 and ends as 2147483647.
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        v = std::min<long long>(v * 10 + (*p - '0'), 1LL << 32);
    v = negative ? -v : v;
    value = static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return true;
}

// The five leading fields of a reply line: from latitude, from longitude, to latitude, to
// longitude and speed.
bool ReadLine(const char* p, const char* end, int (&fields)[5])
{
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            if (p >= end || *p != ',')
                return false;
            ++p;
        }
        if (!ReadInt(p, end, fields[i]))
            return false;
    }
    // Whatever follows the fifth number is ignored, a carriage return for one. White space is
    // accepted before a number but not before a comma.
    return true;
}

struct LatLonLess {
    bool operator()(const GeoPoint& a, const GeoPoint& b) const
    {
        return a.lat != b.lat ? a.lat < b.lat : a.lon < b.lon;
    }
};

struct Edge {
    // One unit is 3.6 seconds: 1000 m at 50 km/h give 20, which is 72 seconds.
    double time; // metres / (km/h)
    GeoPoint to;
};

GeoRect BoundingBox(const GeoPoint& a, const GeoPoint& b)
{
    return GeoRect(std::min(a.lon, b.lon), std::min(a.lat, b.lat), std::max(a.lon, b.lon), std::max(a.lat, b.lat));
}

std::string FormatUrl(const char* format, const std::string& host, int a, int b, int c = 0, int d = 0, int e = 0)
{
    char tail[160];
    // The refresh format uses only a and b; printf ignores surplus arguments. The longest tail, a
    // leg with five 11-character numbers, stays near 100 characters.
    std::snprintf(tail, sizeof(tail), format, a, b, c, d, e);
    return "http://" + host + tail;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The leg detector

namespace {

// Latitude bands of 2^12 units (about 150 m).
constexpr int kBandShift = 12;

int64_t BandOf(int64_t lat)
{
    // The shift rounds down, so latitudes -1 and 0 fall into bands -1 and 0; a division would put
    // both into band 0 and make that band twice as wide.
    return lat >> kBandShift;
}

// A latitude distance in units beyond which no node can lie closer than `limit` metres, even
// with the rounding of the flat distance (a unit is about 0.037 m).
int64_t LatitudeWindow(int limit)
{
    // For 100 m this gives 4224 units, about 157 m, so a search reads three or four bands.
    return static_cast<int64_t>(limit) * 32 + 1024;
}

} // namespace

// The search starts with limit as the distance to beat, so a node exactly at the limit is not
// found. Bands are read from south to north, not in the order of adding, hence the explicit
// comparison of indices on a tie. Without a hit *distance is left untouched.
int CLegDetector::FindNearestNode(const GeoPoint& p, int limit, int* distance) const
{
    int best = -1;
    int bestDistance = limit;
    const int64_t window = LatitudeWindow(limit);
    for (int64_t band = BandOf(p.lat - window); band <= BandOf(p.lat + window); ++band) {
        const auto it = m_NodeBands.find(band);
        if (it == m_NodeBands.end())
            continue;
        for (int i : it->second) {
            const int d = GetFlatDistance(p, m_Nodes[static_cast<size_t>(i)]);
            // The nearest, and of equal ones the first added.
            if (d < bestDistance || (best >= 0 && d == bestDistance && i < best)) {
                bestDistance = d;
                best = i;
            }
        }
    }
    if (best >= 0 && distance)
        *distance = bestDistance;
    return best;
}

void CLegDetector::AddNode(const GeoPoint& p)
{
    if (FindNearestNode(p, 1, nullptr) >= 0)
        return;
    // The size before the push is the new node's index. Since nodes are only appended, the indices
    // in the bands and in m_NearNode stay valid when a download adds more.
    m_NodeBands[BandOf(p.lat)].push_back(static_cast<int>(m_Nodes.size()));
    m_Nodes.push_back(p);
}

// m_LastEnd stays, so a caller that wants no leg from the old end must clear its tick as well, as
// OnPosition does after a jump.
void CLegDetector::Reset()
{
    m_Recent.clear();
    m_Travelled = 0.0;
    m_bStarted = false;
}

void CLegDetector::RestartAt(const GeoPoint& p, uint32_t tick)
{
    m_Recent.clear();
    m_Recent.push_back({p, tick});
    m_Travelled = 0.0;
}

void CLegDetector::OnPosition(const GeoPoint& p, uint32_t tick)
{
    // Near a node nothing else is examined until the device is 100 m away again. With distances
    // 80, 30, 60 and 120, the leg is reported at the fourth fix but ends at the second, with that
    // fix's tick.
    if (m_NearNode >= 0) {
        const int a = GetFlatDistance(p, m_Nodes[static_cast<size_t>(m_NearNode)]);
        if (a < m_ClosestDistance) {
            m_Closest = {p, tick};
            m_ClosestDistance = a;
        }
        if (a < 100)
            return;
        // Passed the node: the leg ends where the device came closest to it.
        ReportLeg(m_Closest.point, m_Closest.tick);
        RestartAt(p, tick);
        m_LastPosition = p;
        m_NearNode = -1;
        return;
    }

    // At most twice: a jump starts the detector afresh with the same position.
    for (int pass = 0; pass < 2; ++pass) {
        int distance = 0;
        const int node = FindNearestNode(p, 100, &distance);
        if (node >= 0) {
            m_NearNode = node;
            m_Closest = {p, tick};
            m_ClosestDistance = distance;
            return;
        }
        if (!m_bStarted) {
            m_Recent.push_back({p, tick});
            m_LastPosition = p;
            m_bStarted = true;
            return;
        }
        // A shorter move leaves m_LastPosition as it is, so jitter at a standstill adds no
        // distance, while slow travel still counts once it adds up to 25 m.
        const double d = GetGreatCircleDistance(m_LastPosition, p);
        if (d < 25.0)
            return;
        if (d >= 2000.0) {
            // No leg across a jump (a lost fix, a replay that skipped).
            Reset();
            // With tick 0 the next ReportLeg only records its end and sends nothing. The second
            // pass then finds m_bStarted false and returns with this position as the first.
            m_LastEnd.tick = 0;
            continue;
        }
        m_Recent.push_back({p, tick});
        m_Travelled += d;
        const double s = GetGreatCircleDistance(m_Recent.front().point, p);
        // RestartAt sets m_Travelled to 0, so the turn test below cannot report the same position
        // again.
        if (m_Travelled >= 2000.0) {
            ReportLeg(p, tick);
            RestartAt(p, tick);
        }
        // The path may exceed the straight line by 2 percent and 10 m. After 300 m and 400 m at a
        // right angle, s is 500 and the bound 520; the 700 travelled show a turn.
        if (m_Travelled >= s * 1.02 + 10.0) {
            // The path has turned: the leg ends at the corner, the recent position farthest
            // from both the first one and this one.
            const GeoPoint& first = m_Recent.front().point;
            TickedPoint corner = m_Recent.front();
            int cornerSum = GetFlatDistance(p, first);
            for (const TickedPoint& r : m_Recent) {
                const int sum = GetFlatDistance(first, r.point) + GetFlatDistance(p, r.point);
                if (sum > cornerSum) {
                    cornerSum = sum;
                    corner = r;
                }
            }
            ReportLeg(corner.point, corner.tick);
            RestartAt(p, tick);
        }
        m_LastPosition = p;
        return;
    }
}

// The first end is only stored. An end less than 100 m from the last is dropped and the old one
// kept, so the next leg is still measured from there; one 3000 m or more away is stored but not
// sent. Metres per millisecond times 3600 are km/h: 500 m in 30000 ms give 60.
void CLegDetector::ReportLeg(const GeoPoint& point, uint32_t tick)
{
    if (m_LastEnd.tick != 0) {
        const double d = GetGreatCircleDistance(m_LastEnd.point, point);
        if (d < 100.0)
            return;
        // Two ends reported within the same millisecond give no speed worth sending.
        const uint32_t elapsed = tick - m_LastEnd.tick;
        if (d < 3000.0 && elapsed != 0)
            m_Sender.SendLeg({m_LastEnd.point, point, d * 3600.0 / static_cast<double>(elapsed)});
    }
    m_LastEnd = {point, tick};
}

// ---------------------------------------------------------------------------------------
// The traffic data

class TrafficNodes::Data final : public ILegSender {
public:
    // The detector only stores this reference while Data is being built; legs arrive later, when
    // the queue exists.
    Data() : detector(*this) {}

    void SendLeg(const CTrafficLeg& leg) override
    {
        queue.push_back(leg);
        if (queue.size() > kMaxQueuedLegs)
            queue.pop_front();
    }

    void AddSegment(const GeoPoint& from, const GeoPoint& to, int speed)
    {
        if (speed < 0)
            return;
        segments.push_back({from, to, speed});
        const double length = GetGreatCircleDistance(from, to);
        // Speed 0 means an infinite time instead of a division by zero; in FindRoute a finite way
        // to the same node replaces it.
        const double time = speed == 0 ? std::numeric_limits<double>::infinity() : length / speed;
        graph[from].push_back({time, to});
    }

    std::string Host() const { return host ? host() : std::string(); }

    std::function<std::string()> host;
    std::function<bool(int)> options;
    std::deque<CTrafficLeg> queue;
    bool refreshWanted = false;
    uint32_t refreshRequests = 0;
    bool legsAllowed = false;
    // The leg whose upload URL was handed out last: only that one leaves the queue when an
    // upload is done (it may have been pushed out meanwhile by newer legs).
    bool haveUploading = false;
    CTrafficLeg uploading{};
    std::vector<CTrafficSegment> segments;
    // Keyed by the start of each edge, so a node that roads only lead to has no entry.
    std::map<GeoPoint, std::vector<Edge>, LatLonLess> graph;
    CLegDetector detector;
};

TrafficNodes::TrafficNodes() : m_pData(std::make_unique<Data>()) {}

// Defined here because unique_ptr needs the complete Data to delete it.
TrafficNodes::~TrafficNodes() = default;

void TrafficNodes::SetServerHost(std::function<std::string()> host)
{
    CGlobalLock lock;
    m_pData->host = std::move(host);
}

void TrafficNodes::SetOptionSource(std::function<bool(int)> options)
{
    CGlobalLock lock;
    m_pData->options = std::move(options);
}

void TrafficNodes::RequestRefresh()
{
    CGlobalLock lock;
    m_pData->refreshWanted = true;
    ++m_pData->refreshRequests;
}

uint32_t TrafficNodes::GetRefreshRequestCount() const
{
    CGlobalLock lock;
    return m_pData->refreshRequests;
}

void TrafficNodes::CancelRefresh()
{
    CGlobalLock lock;
    m_pData->refreshWanted = false;
}

bool TrafficNodes::IsRefreshWanted() const
{
    CGlobalLock lock;
    return m_pData->refreshWanted;
}

// Handing out a URL clears neither the wish for a refresh nor the leg, so after a failure the same
// request can be given out again.
std::string TrafficNodes::GetRequestUrl(const GeoPoint& viewCenter)
{
    CGlobalLock lock;
    Data& data = *m_pData;
    if (data.refreshWanted)
        return FormatUrl("/GetTraffic2.php?lat=%d&lng=%d", data.Host(), ToService(viewCenter.lat),
                         ToService(viewCenter.lon));
    if (data.legsAllowed && !data.queue.empty()) {
        const CTrafficLeg& leg = data.queue.front();
        data.uploading = leg;
        data.haveUploading = true;
        return FormatUrl("/TrafficLeg3.php?flat=%d&flng=%d&tlat=%d&tlng=%d&speed=%d", data.Host(),
                         ToService(leg.from.lat), ToService(leg.from.lon), ToService(leg.to.lat),
                         ToService(leg.to.lon), SpeedToInt(leg.speed));
    }
    return {};
}

void TrafficNodes::OnRequestDone(const std::string& url)
{
    CGlobalLock lock;
    Data& data = *m_pData;
    if (url.find(kRefreshPath) != std::string::npos) {
        data.refreshWanted = false;
    } else if (url.find(kLegPath) != std::string::npos) {
        if (data.haveUploading && !data.queue.empty() && data.queue.front() == data.uploading)
            data.queue.pop_front();
        data.haveUploading = false;
    }
}

// Each non-empty refresh reply replaces the segments and the graph, while the detector's nodes
// accumulate over all replies. An empty one keeps the old data but still allows the uploads.
void TrafficNodes::OnResponse(const std::string& url, const char* body, int length)
{
    CGlobalLock lock;
    Data& data = *m_pData;
    if (url.find(kRefreshPath) == std::string::npos)
        return;
    if (body && length > 0) {
        data.segments.clear();
        data.graph.clear();
        const char* p = body;
        const char* end = body + length;
        while (p < end) {
            // The search is bounded by end, so the body needs no terminating zero, and a last line
            // without a line feed is read too.
            const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!lineEnd)
                lineEnd = end;
            int f[5];
            if (ReadLine(p, lineEnd, f)) {
                // GeoPoint takes the longitude first, the reply gives the latitude first; hence
                // the crossed indices.
                const GeoPoint from{FromService(f[1]), FromService(f[0])};
                const GeoPoint to{FromService(f[3]), FromService(f[2])};
                data.AddSegment(from, to, f[4]);
                // Both ends become nodes even when AddSegment drops the segment for a negative
                // speed.
                data.detector.AddNode(from);
                data.detector.AddNode(to);
            }
            p = lineEnd + 1;
        }
    }
    data.legsAllowed = true;
}

void TrafficNodes::Paint(IPainter& painter, bool showFlags)
{
    CGlobalLock lock;
    Data& data = *m_pData;
    const bool show = data.options ? data.options(optShowTrafficInformation) : GetOptions().Get(optShowTrafficInformation);
    if (!show)
        return;
    for (const CTrafficSegment& s : data.segments) {
        if (!painter.IsRectVisible(BoundingBox(s.from, s.to)))
            continue;
        const unsigned type = s.speed <= 20 ? kTypeSlow : s.speed <= 40 ? kTypeMedium : kTypeFast;
        painter.StartPolyline(type, nullptr);
        painter.AddPoint(s.from);
        painter.AddPoint(s.to);
        painter.FinishObject();
        if (showFlags)
            painter.PaintPoint(kTypeFlag, s.from, nullptr);
    }
}

void TrafficNodes::OnPosition(const GeoPoint& point, uint32_t tick)
{
    CGlobalLock lock;
    m_pData->detector.OnPosition(point, tick);
}

// Dijkstra's search from the edges around the start, run over everything reachable and not stopped
// at the destination, which need not be a node. Afterwards the visited node with the best sum of
// cost and remaining distance is chosen, and the way is drawn from the destination back to the
// start.
bool TrafficNodes::FindRoute(const GeoPoint& start, const GeoPoint& destination, IPainter& painter)
{
    CGlobalLock lock;
    const auto& graph = m_pData->graph;
    if (graph.empty())
        return false;

    struct Visit {
        double cost;
        bool hasPredecessor;
        GeoPoint predecessor;
    };
    std::map<GeoPoint, Visit, LatLonLess> visited;
    // Ordered by cost, then latitude, then longitude.
    std::set<std::tuple<double, int32_t, int32_t>> open;

    // Seeds: the ends of the edges that the start lies on (within a 100 m detour), each with
    // the time of the part of its edge still ahead.
    for (const auto& [node, edges] : graph) {
        // A cheap filter before the distances: about 2.5 km in latitude, and twice as many units
        // in longitude, as these shrink to half their length at 60 degrees. The 64-bit difference
        // cannot overflow.
        if (std::llabs(static_cast<long long>(start.lat) - node.lat) > 67108 ||
            std::llabs(static_cast<long long>(start.lon) - node.lon) > 134216)
            continue;
        for (const Edge& edge : edges) {
            const GeoRect box = BoundingBox(node, edge.to);
            if (static_cast<long long>(start.lat) < static_cast<long long>(box.minLat) - 2684 ||
                static_cast<long long>(start.lat) > static_cast<long long>(box.maxLat) + 2684 ||
                static_cast<long long>(start.lon) < static_cast<long long>(box.minLon) - 5368 ||
                static_cast<long long>(start.lon) > static_cast<long long>(box.maxLon) + 5368)
                continue;
            const int toEnd = GetFlatDistance(start, edge.to);
            const int length = GetFlatDistance(node, edge.to);
            // For an edge of 1000 m, a start 300 m from its beginning and 750 m from its end
            // passes (1050 is below 1100); 700 m and 450 m do not.
            if (GetFlatDistance(start, node) + toEnd >= length + 100)
                continue;
            double cost = 0.0;
            // With 750 of 1000 m ahead and an edge time of 20, the cost is 15. The minimum matters
            // when the start lies before the edge and toEnd exceeds its length.
            if (toEnd > 0)
                cost = length > 0 ? edge.time * std::min(1.0, static_cast<double>(toEnd) / length) : edge.time;
            open.insert({cost, edge.to.lat, edge.to.lon});
            // The real cost travels in the open set; the 0 here means that no other way can
            // replace a seed, so the walk back ends at it.
            visited[edge.to] = {0.0, false, GeoPoint{0, 0}};
        }
    }

    // A node may be in the set several times with different costs. The cheapest comes out first,
    // and a later, dearer entry improves none of its neighbours.
    while (!open.empty()) {
        const auto [cost, lat, lon] = *open.begin();
        open.erase(open.begin());
        const GeoPoint p{lon, lat};
        const auto entry = graph.find(p);
        if (entry == graph.end())
            continue;
        for (const Edge& edge : entry->second) {
            const double newCost = cost + edge.time;
            const auto seen = visited.find(edge.to);
            // Equal costs do not reopen a node, not even infinite ones, so loops in the graph come
            // to an end.
            if (seen != visited.end() && !(seen->second.cost > newCost))
                continue;
            visited[edge.to] = {newCost, true, p};
            open.insert({newCost, edge.to.lat, edge.to.lon});
        }
    }
    if (visited.empty())
        return false;

    auto best = visited.begin();
    // The remaining metres are added to a cost in metres per km/h, so 1 m still to go weighs as
    // much as 50 m driven at 50 km/h, and nodes near the destination win clearly.
    double bestScore = best->second.cost + GetGreatCircleDistance(best->first, destination);
    for (auto it = std::next(visited.begin()); it != visited.end(); ++it) {
        const double score = it->second.cost + GetGreatCircleDistance(it->first, destination);
        if (score < bestScore) {
            bestScore = score;
            best = it;
        }
    }
    // The way must more than halve the distance: with 10 km to go, its last node has to be closer
    // than 5 km. Nothing has been painted yet when this returns false.
    if (2.0 * GetGreatCircleDistance(best->first, destination) >= GetGreatCircleDistance(start, destination))
        return false;

    painter.StartPolyline(kTypeFastestWay, nullptr);
    painter.AddPoint(destination);
    auto at = best;
    // The limit bounds the walk along the predecessors; after 1000 nodes the line goes straight to
    // the start.
    for (int i = 0; i < 1000 && at != visited.end(); ++i) {
        painter.AddPoint(at->first);
        if (at->second.cost == 0.0 || !at->second.hasPredecessor)
            break;
        at = visited.find(at->second.predecessor);
    }
    painter.AddPoint(start);
    painter.FinishObject();
    return true;
}

// This getter and the next two return copies made under the lock, so the caller can read them
// while new replies and fixes come in.
std::vector<CTrafficSegment> TrafficNodes::GetSegments() const
{
    CGlobalLock lock;
    return m_pData->segments;
}

std::vector<CTrafficLeg> TrafficNodes::GetQueuedLegs() const
{
    CGlobalLock lock;
    return {m_pData->queue.begin(), m_pData->queue.end()};
}

std::vector<GeoPoint> TrafficNodes::GetNodes() const
{
    CGlobalLock lock;
    return m_pData->detector.GetNodes();
}

bool TrafficNodes::AreLegsAllowed() const
{
    CGlobalLock lock;
    return m_pData->legsAllowed;
}

ILegSender& TrafficNodes::GetLegSender()
{
    return *m_pData;
}
