// Road traffic: the program takes part in a traffic service of its own. It downloads the road
// speeds around the view as segments, draws them coloured by speed, keeps them as a directed
// graph for a fastest-way search, and from the fixes detects the legs that the device travels
// between known traffic nodes, which it uploads with their speeds once the first download has
// come in. The online worker asks for the next traffic request and hands back every reply;
// the fix handler feeds the positions; the paint routine draws. Every operation takes
// g_GlobalLock for its whole duration.
#pragma once

#include "foundation/GeoPoint.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class IPainter;

// A road piece of the last download; speed in km/h.
struct CTrafficSegment {
    GeoPoint from;
    GeoPoint to;
    int speed;
};

// A travelled leg between two leg ends; speed in km/h.
struct CTrafficLeg {
    GeoPoint from;
    GeoPoint to;
    double speed;
    friend bool operator==(const CTrafficLeg&, const CTrafficLeg&) = default;
};

class ILegSender {
public:
    virtual void SendLeg(const CTrafficLeg& leg) = 0;

protected:
    ~ILegSender() = default;
};

// Watches the positions for legs: a leg ends where the device passes a traffic node (at its
// closest approach), where its path turns, or after 2 km of travel. Legs between ends 100 m to
// 3 km apart are reported with their speed. Ticks are milliseconds; 0 means "none".
class CLegDetector {
public:
    explicit CLegDetector(ILegSender& sender) : m_Sender(sender) {}

    void OnPosition(const GeoPoint& p, uint32_t tick);
    // A node joins unless one lies within a metre. Nodes are never removed.
    void AddNode(const GeoPoint& p);
    // Forgets the recent positions, the distance travelled and that it started.
    void Reset();

    const std::vector<GeoPoint>& GetNodes() const { return m_Nodes; }
    // The index of the nearest node closer than limit metres (flat distance; the first added
    // of equal ones), or -1; its distance in *distance.
    int FindNearestNode(const GeoPoint& p, int limit, int* distance) const;

private:
    struct TickedPoint {
        GeoPoint point;
        uint32_t tick;
    };
    void ReportLeg(const GeoPoint& point, uint32_t tick);
    void RestartAt(const GeoPoint& p, uint32_t tick);

    ILegSender& m_Sender;
    bool m_bStarted = false;
    double m_Travelled = 0.0;
    GeoPoint m_LastPosition{0, 0};
    std::vector<GeoPoint> m_Nodes;
    // The nodes by latitude band, so that a look-up (at every fix, and for every end of every
    // downloaded segment) reads only the nodes near the point. Indices into m_Nodes.
    std::unordered_map<int64_t, std::vector<int>> m_NodeBands;
    int m_NearNode = -1;
    TickedPoint m_Closest{{0, 0}, 0};
    int m_ClosestDistance = 0;
    std::vector<TickedPoint> m_Recent;
    TickedPoint m_LastEnd{{0, 0}, 0};
};

class TrafficNodes {
public:
    // Types of the program's own traffic marks.
    static constexpr unsigned kTypeSlow = 256;   // up to 20 km/h
    static constexpr unsigned kTypeMedium = 257; // 21 to 40 km/h
    static constexpr unsigned kTypeFast = 258;   // above 40 km/h
    static constexpr unsigned kTypeFlag = 0xFFFF;
    static constexpr unsigned kTypeFastestWay = 513;
    // The most legs that wait for upload; a new one pushes out the oldest.
    static constexpr size_t kMaxQueuedLegs = 100;

    class Data;

    TrafficNodes();
    ~TrafficNodes();
    TrafficNodes(const TrafficNodes&) = delete;
    TrafficNodes& operator=(const TrafficNodes&) = delete;

    // The host of the program's own service ("name" or "name:port"), asked at every request.
    void SetServerHost(std::function<std::string()> host);
    // Where the option "Show traffic information" is read (the program's options unless set).
    void SetOptionSource(std::function<bool(int)> options);

    void RequestRefresh();
    void CancelRefresh();
    bool IsRefreshWanted() const;
    // How often a refresh was asked for so far: a new request ends the worker's pause after
    // a failed one.
    uint32_t GetRefreshRequestCount() const;
    // The refresh request when one is wanted; else, once uploads are allowed, the upload of
    // the oldest queued leg; else an empty text.
    std::string GetRequestUrl(const GeoPoint& viewCenter);
    // After a successful traffic request.
    void OnRequestDone(const std::string& url);
    void OnResponse(const std::string& url, const char* body, int length);

    void Paint(IPainter& painter, bool showFlags);
    void OnPosition(const GeoPoint& point, uint32_t tick);
    // Draws the fastest way from start to destination over the graph; false when there is
    // none worth drawing (the caller then draws the straight line).
    bool FindRoute(const GeoPoint& start, const GeoPoint& destination, IPainter& painter);

    // For the other parts of the program and for tests (under the lock).
    std::vector<CTrafficSegment> GetSegments() const;
    std::vector<CTrafficLeg> GetQueuedLegs() const;
    std::vector<GeoPoint> GetNodes() const;
    bool AreLegsAllowed() const;
    // The leg sender that the detector reports to (the upload queue).
    ILegSender& GetLegSender();

private:
    std::unique_ptr<Data> m_pData;
};
