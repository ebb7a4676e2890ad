/*
 * Keeps a track as a list of segments of points and, while file writing is on, formats each kept
 * fix into a buffer and hands it on at once. StartNewSegment and the altitude setters only store
 * state, which the next AddPoint consumes, so they must come before the point they concern.
 * Indexes run through all segments in order, so m_PointCount must change with every insertion and
 * removal. The recording calls take the global lock themselves; the index, search and length
 * methods here take none. The length and search results build on one another through those shared
 * indexes.
 */
#include "tracks/Track.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "tracks/TrackSettings.h"
#include "tracks/TrackTime.h"

#include <climits>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// OLE dates count days, so three seconds is this fraction of one; AddPoint compares date
// differences with it directly.
constexpr double kThreeSeconds = 3.0 / 86400.0;

// OLE date -> whole seconds since the OLE epoch, rounded to the nearest second; dates before
// the epoch give 0 and dates after February 2036 the last second the point can hold.
uint32_t OleDateToPointTime(double date)
{
    const double seconds = std::round(date * 86400.0);
    // Written as a negation so that NaN, for which every comparison is false, also gives 0 instead
    // of reaching the cast.
    if (!(seconds > 0.0))
        return 0;
    if (seconds >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(seconds);
}

// The altitude rounded to the nearest metre (halves away from zero, so that -5.49 m is -5 m
// and -5.5 m is -6 m, as 5.5 m is 6 m), kept inside the range an int can hold.
int32_t PointAltitude(double metres)
{
    const double a = std::round(metres);
    // NaN would slip past both range checks below, and converting it to an integer is undefined.
    if (std::isnan(a))
        return CTrack::kNoAltitude;
    if (a <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    if (a >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(a);
}

} // namespace

CTrack::CTrack() = default;

CTrack::CTrack(const std::wstring& name) : m_TrackName(name) {}

CTrack::CTrack(const CTrack& other)
{
    CopyFrom(other);
}

CTrack& CTrack::operator=(const CTrack& other)
{
    // Assigning a track to itself would otherwise force a needless sync.
    if (this != &other) {
        // What this track still has to write belongs to its own file.
        WriteOut(true);
        CopyFrom(other);
    }
    return *this;
}

// Goes member by member, as Swap does: a field added to the class has to be added to both, or it
// silently keeps its old value.
void CTrack::CopyFrom(const CTrack& other)
{
    m_Segments = other.m_Segments;
    m_PointCount = other.m_PointCount;
    m_FileName = other.m_FileName;
    m_TrackName = other.m_TrackName;
    m_NewSegment = other.m_NewSegment;
    m_HeaderPending = other.m_HeaderPending;
    m_HasData = other.m_HasData;
    m_LastPosition = other.m_LastPosition;
    m_Altitude = other.m_Altitude;
    m_AltitudeValid = other.m_AltitudeValid;
    m_Color = other.m_Color;
    m_PrevTime = other.m_PrevTime;
    m_Buffer.clear();
    m_HeaderLength = 0;
    m_WriteEnabled = other.m_WriteEnabled;
    m_FileFormat = other.m_FileFormat;
    m_GpxTrackName = other.m_GpxTrackName;
    m_CompetitionStart = other.m_CompetitionStart;
    m_CompetitionSeconds = other.m_CompetitionSeconds;
    m_PassTimes = other.m_PassTimes;
    m_StartCursor = other.m_StartCursor;
    m_EndCursor = other.m_EndCursor;
    // The copy names the same file: what it would hand over goes after the original's.
    m_pFile = other.m_pFile;
    m_AutomaticName = other.m_AutomaticName;
}

// Swapping the lists moves no points, so references to points stay valid but then belong to the
// other track. No lock is taken here.
void CTrack::Swap(CTrack& other) noexcept
{
    using std::swap;
    swap(m_Segments, other.m_Segments);
    swap(m_PointCount, other.m_PointCount);
    swap(m_FileName, other.m_FileName);
    swap(m_TrackName, other.m_TrackName);
    swap(m_NewSegment, other.m_NewSegment);
    swap(m_HeaderPending, other.m_HeaderPending);
    swap(m_HasData, other.m_HasData);
    swap(m_LastPosition, other.m_LastPosition);
    swap(m_Altitude, other.m_Altitude);
    swap(m_AltitudeValid, other.m_AltitudeValid);
    swap(m_Color, other.m_Color);
    swap(m_PrevTime, other.m_PrevTime);
    swap(m_Buffer, other.m_Buffer);
    swap(m_HeaderLength, other.m_HeaderLength);
    swap(m_WriteEnabled, other.m_WriteEnabled);
    swap(m_FileFormat, other.m_FileFormat);
    swap(m_GpxTrackName, other.m_GpxTrackName);
    swap(m_CompetitionStart, other.m_CompetitionStart);
    swap(m_CompetitionSeconds, other.m_CompetitionSeconds);
    swap(m_PassTimes, other.m_PassTimes);
    swap(m_StartCursor, other.m_StartCursor);
    swap(m_EndCursor, other.m_EndCursor);
    swap(m_pFile, other.m_pFile);
    swap(m_AutomaticName, other.m_AutomaticName);
}

CTrack::~CTrack()
{
    WriteOut(true);
}

void CTrack::AddPoint(const GeoPoint& p, double time, double /*hdop*/)
{
    CGlobalLock lock;
    if (time == 0.0)
        time = CurrentUtcOleDate();
    const double t0 = m_PrevTime;
    // Stored before the distance filters, so a pause is measured from the previous fix even if
    // that one was dropped. A receiver that stands still for minutes while reporting every second
    // therefore makes no gap when it moves on.
    m_PrevTime = time;
    const uint32_t seconds = OleDateToPointTime(time);

    if (m_Segments.empty())
        m_Segments.emplace_back();
    // An empty last segment is reused, so repeated break requests add no empty segments. After a
    // real break the new segment is empty, the filters below are skipped, and the point is kept
    // even at an unchanged position.
    if (m_NewSegment && !m_Segments.back().empty())
        m_Segments.emplace_back();

    CSegment& segment = m_Segments.back();
    if (!segment.empty()) {
        const GeoPoint& last = segment.back().pt;
        if (last == p)
            return;
        const int distance = GetFlatDistance(last, p);
        if (distance < GetTrackSettings().TrackStep.Get())
            return;
        // A jump after a pause in the fixes is a gap in the file, not in memory.
        if (distance > 100 && std::fabs(time - t0) >= kThreeSeconds)
            m_NewSegment = true;
    }

    m_LastPosition = p;
    m_HasData = true;
    CPoint point;
    point.pt = p;
    point.time = seconds;
    // The altitude set last applies to every point until ClearAltitude is called.
    point.altitude = m_AltitudeValid ? PointAltitude(m_Altitude) : kNoAltitude;
    segment.push_back(point);
    ++m_PointCount;

    if (m_WriteEnabled) {
        const double lon = UnitsToDegrees(p.lon);
        const double lat = UnitsToDegrees(p.lat);
        if (m_FileFormat == kFormatGpx)
            WriteGpxPoint(lon, lat, time);
        else
            WritePltPoint(lon, lat, time);
        // Every point goes to the file as soon as it is recorded, so that a crash or a pulled
        // battery loses nothing that was shown as recorded.
        WriteOut(false);
    }
    m_NewSegment = false;
}

// Only raises the flag; the segment itself appears with the next point, so a trailing request
// leaves nothing behind.
void CTrack::StartNewSegment()
{
    CGlobalLock lock;
    m_NewSegment = true;
}

void CTrack::SetAltitude(double metres)
{
    CGlobalLock lock;
    m_Altitude = metres;
    m_AltitudeValid = true;
}

void CTrack::ClearAltitude()
{
    CGlobalLock lock;
    m_AltitudeValid = false;
}

bool CTrack::HasData() const
{
    CGlobalLock lock;
    return m_HasData;
}

GeoPoint CTrack::GetLastPosition() const
{
    CGlobalLock lock;
    return m_LastPosition;
}

std::wstring CTrack::GetName() const
{
    CGlobalLock lock;
    return m_TrackName;
}

// Takes each segment's size off the index until the rest falls inside one. With segments of 3 and
// 4 points, index 5 becomes 2, the third point of the second segment. Negative values must go
// first, as the cast to size_t would make them huge.
GeoPoint CTrack::GetPoint(int index) const
{
    if (index < 0)
        return {};
    for (const CSegment& segment : m_Segments) {
        if (static_cast<size_t>(index) < segment.size())
            return std::next(segment.begin(), index)->pt;
        index -= static_cast<int>(segment.size());
    }
    return {};
}

// A negative index matches no point and so also yields the last one. The reference points into the
// list and holds until that point is removed.
CTrack::CPoint& CTrack::GetPointRef(int index)
{
    CPoint* last = nullptr;
    int i = 0;
    for (CSegment& segment : m_Segments) {
        for (CPoint& point : segment) {
            if (i++ == index)
                return point;
            last = &point;
        }
    }
    if (last)
        return *last;
    // A track without points has no point to give; callers only ask for existing ones, so a
    // scratch point keeps such a call harmless.
    static thread_local CPoint none;
    none = CPoint{};
    return none;
}

// Appending goes through AddPoint, with its filters, current time and file output; if the point is
// dropped as too close, the result is the index of the existing last point. Insertion further in
// bypasses all of that. With segments of 3 and 4 points, index 3 lands at the front of the second
// segment, not at the end of the first.
int CTrack::InsertPoint(int index, const GeoPoint& p)
{
    if (index == -1 || index >= m_PointCount) {
        AddPoint(p, 0.0, 1.0);
        return m_PointCount - 1;
    }
    if (index < 0)
        return -1;
    int rest = index;
    for (CSegment& segment : m_Segments) {
        if (static_cast<size_t>(rest) < segment.size()) {
            CPoint point;
            point.pt = p;
            point.time = 0;
            point.altitude = kNoAltitude;
            segment.insert(std::next(segment.begin(), rest), point);
            ++m_PointCount;
            return index;
        }
        rest -= static_cast<int>(segment.size());
    }
    return -1;
}

GeoPoint CTrack::RemovePoint(int index)
{
    if (index < 0)
        return {};
    for (CSegment& segment : m_Segments) {
        if (static_cast<size_t>(index) < segment.size()) {
            auto it = std::next(segment.begin(), index);
            const GeoPoint p = it->pt;
            // A segment that loses its last point stays in the list, so code walking the segments
            // must expect empty ones.
            segment.erase(it);
            --m_PointCount;
            return p;
        }
        index -= static_cast<int>(segment.size());
    }
    return {};
}

int CTrack::FindNearestPoint(const GeoPoint& p, int& distance) const
{
    int best = -1;
    distance = INT_MAX;
    int i = 0;
    for (const CSegment& segment : m_Segments) {
        for (const CPoint& point : segment) {
            const int d = GetFlatDistance(point.pt, p);
            // The strict comparison keeps the first of equally near points; without points the
            // result is -1 and the distance INT_MAX.
            if (best < 0 || d < distance) {
                best = i;
                distance = d;
            }
            ++i;
        }
    }
    return best;
}

// The result is the index of the nearest leg's end point, so inserting there splits that leg; 0
// means before the first point, -1 append. The stretch between two segments counts as a leg too.
// `nearest` receives a track point, not the closest spot on the leg.
int CTrack::FindNearestSegment(const GeoPoint& p, GeoPoint& nearest) const
{
    if (m_PointCount == 0 || m_Segments.empty() || m_Segments.front().empty())
        return -1;
    GeoPoint prev = m_Segments.front().front().pt;
    double best = GetGreatCircleDistance(prev, p);
    nearest = prev;
    int result = 0;
    int i = 0;
    for (const CSegment& segment : m_Segments) {
        for (const CPoint& point : segment) {
            // Repeated positions form no leg, but the index still has to advance past them.
            if (!(point.pt == prev)) {
                const double d = GetDistanceToGreatCircleSegment(p, prev, point.pt);
                if (d < best) {
                    best = d;
                    result = i;
                    nearest = point.pt;
                }
                prev = point.pt;
            }
            ++i;
        }
    }
    // Beyond the end the last leg's distance is the distance to the last point itself: a tie
    // means "append after the end", not "insert before the last point".
    if (GetGreatCircleDistance(prev, p) <= best) {
        nearest = prev;
        return -1;
    }
    return result;
}

int CTrack::GetDistanceToEnd(const GeoPoint& p, double& distance, GeoPoint& nearest) const
{
    const int index = FindNearestSegment(p, nearest);
    if (index == -1) {
        distance = 0.0;
        return index;
    }
    double full = 0, partial = 0, fullGaps = 0, partialGaps = 0;
    int segments = 0;
    ComputeLengths(index, -1, 0.0, full, partial, fullGaps, partialGaps, segments);
    // The partial sum covers the legs ending after `index`: with five points and index 2, those
    // ending at 3 and 4. The direct way from p to point 2 is added; gaps between segments are left
    // out.
    distance = partial + GetGreatCircleDistance(p, GetPoint(index));
    return index;
}

double CTrack::GetLength() const
{
    double full = 0, partial = 0, fullGaps = 0, partialGaps = 0;
    int segments = 0;
    // With s at -1 every end point is in range, and a threshold of 0 skips no leg.
    ComputeLengths(-1, -1, 0.0, full, partial, fullGaps, partialGaps, segments);
    return full;
}

void CTrack::ComputeLengths(int s, int e, double threshold, double& fullLength, double& partialLength,
                            double& fullGaps, double& partialGaps, int& segmentCount) const
{
    const int64_t upper = e < 0 ? INT_MAX : e;
    auto inRange = [&](int i) { return s < i && i <= upper; };
    double outsideLength = 0, outsideGaps = 0;
    partialLength = 0;
    partialGaps = 0;
    segmentCount = 0;
    const GeoPoint* prev = nullptr;
    int i = -1;
    for (const CSegment& segment : m_Segments) {
        ++segmentCount;
        if (segment.empty())
            continue;
        auto it = segment.begin();
        ++i;
        if (prev) {
            const double gap = GetGreatCircleDistance(*prev, it->pt);
            (inRange(i) ? partialGaps : outsideGaps) += gap;
        }
        prev = &it->pt;
        for (++it; it != segment.end(); ++it) {
            ++i;
            const double d = GetGreatCircleDistance(*prev, it->pt);
            const bool lastOfSegment = std::next(it) == segment.end();
            // Skipping leaves `prev` at the last kept point, so short steps merge into a later
            // leg: with threshold 10 and points at 0, 4 and 12 on a line, 4 is skipped and one leg
            // of 12 counts. Cursor points are kept so that the partial length starts and ends
            // exactly there, and segment ends so that the gap is measured from the true end.
            if (d < threshold && i != s && i != e && !lastOfSegment)
                continue;
            prev = &it->pt;
            (inRange(i) ? partialLength : outsideLength) += d;
        }
    }
    fullLength = partialLength + outsideLength;
    fullGaps = partialGaps + outsideGaps;
}

// The destination must be a different track, since AddPoint would extend the lists being walked.
void CTrack::CopyPointsTo(CTrack& destination) const
{
    for (const CSegment& segment : m_Segments) {
        destination.StartNewSegment();
        for (const CPoint& point : segment)
            destination.AddPoint(point.pt, 0.0, 1.0);
    }
}

// Reverses both the segments and the points in them: A B | C D becomes D C | B A.
void CTrack::CopyPointsReversedTo(CTrack& destination) const
{
    for (auto seg = m_Segments.rbegin(); seg != m_Segments.rend(); ++seg) {
        destination.StartNewSegment();
        for (auto point = seg->rbegin(); point != seg->rend(); ++point)
            destination.AddPoint(point->pt, 0.0, 1.0);
    }
}
