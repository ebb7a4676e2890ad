// One GPS track: a list of segments, each a list of points. The same class is the recording
// track (which writes each kept fix to a .plt or GPX file as it arrives), a track loaded from a
// file, the route and the replay slot.
#pragma once

#include "foundation/GeoPoint.h"
#include "tracks/TrackWriter.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

class CGPXTrack;
class IPainter;

class CTrack {
public:
    // One recorded position: time in whole seconds since 1899-12-30 00:00 UTC (0 for points
    // placed by hand), altitude in whole metres (-777 when unknown).
    struct CPoint {
        GeoPoint pt;
        uint32_t time = 0;
        int32_t altitude = kNoAltitude;
    };
    using CSegment = std::list<CPoint>;

    static constexpr int32_t kNoAltitude = -777;
    static constexpr int kFormatPlt = 0;
    static constexpr int kFormatGpx = 1;

    CTrack();
    explicit CTrack(const std::wstring& name);
    // Copies take everything but the pending file buffer: the original writes it, a copy
    // never writes it a second time.
    CTrack(const CTrack& other);
    CTrack& operator=(const CTrack& other);
    // Hands what is left of the buffer to the track writer, with a sync of the file.
    virtual ~CTrack();
    // Exchanges everything with the other track, its file included: the way to put a track
    // read without the lock in place under it, without copying its points.
    void Swap(CTrack& other) noexcept;

    // Recording (under the global lock).
    // Appends a fix; time is a UTC OLE date, 0 meaning now. The HDOP is not used.
    void AddPoint(const GeoPoint& p, double time, double hdop);
    void StartNewSegment();
    void SetAltitude(double metres);
    void ClearAltitude();
    bool HasData() const;
    GeoPoint GetLastPosition() const;
    std::wstring GetName() const;
    void SetName(const std::wstring& name) { m_TrackName = name; }

    // Point access; indexes count the points of all segments in order.
    int GetPointCount() const { return m_PointCount; }
    const std::list<CSegment>& GetSegments() const { return m_Segments; }
    // {0, 0} when no point has the index.
    GeoPoint GetPoint(int index) const;
    // Past the end: the last point of the track (a zero point for a track without points).
    CPoint& GetPointRef(int index);
    int InsertPoint(int index, const GeoPoint& p);
    GeoPoint RemovePoint(int index);

    // Geometry.
    int FindNearestPoint(const GeoPoint& p, int& distance) const;
    int FindNearestSegment(const GeoPoint& p, GeoPoint& nearest) const;
    int GetDistanceToEnd(const GeoPoint& p, double& distance, GeoPoint& nearest) const;
    double GetLength() const;
    // Great-circle lengths in metres. A leg counts as partial when the index of its end point i
    // satisfies s < i <= e (e < 0: no upper limit). Legs shorter than the threshold are skipped
    // (except at the cursors and at the ends of segments); the distances between segments are
    // gaps. segmentCount counts every segment, empty ones too.
    void ComputeLengths(int s, int e, double threshold, double& fullLength, double& partialLength,
                        double& fullGaps, double& partialGaps, int& segmentCount) const;

    // Statistics (the track information text): seven sections, each a text with "\n" line
    // ends; a number outside 0..6 gives an empty text.
    int GetStatisticsSectionCount() const { return 7; }
    std::wstring GetStatisticsSection(int section) const;
    // Climbs and descents in whole metres, counted like the lengths: "up" sums are 0 or more,
    // "down" sums 0 or less, differences between segments are gaps. Points of unknown altitude
    // take no part.
    void ComputeElevation(int s, int e, int threshold, int& fullUp, int& partialUp, int& fullDown,
                          int& partialDown, int& fullGapUp, int& partialGapUp, int& fullGapDown,
                          int& partialGapDown, int& segmentCount) const;
    // The times of the first and the last point and of the points at the cursors s and e; a
    // cursor of -1 stands for the first or the last point, a time whose point does not exist
    // is 0.
    void ComputeTimes(int s, int e, uint32_t& firstTime, uint32_t& lastTime, uint32_t& timeAtS,
                      uint32_t& timeAtE) const;

    // Copying points into another track through its AddPoint (times become the current time,
    // the destination's filters and altitude apply).
    void CopyPointsTo(CTrack& destination) const;
    void CopyPointsReversedTo(CTrack& destination) const;

    // Highlighted part of the track: point indexes, -1 for both means the whole track.
    int GetStartCursor() const { return m_StartCursor; }
    int GetEndCursor() const { return m_EndCursor; }
    void SetStartCursor(int index) { m_StartCursor = index; }
    void SetEndCursor(int index) { m_EndCursor = index; }

    // Painting. The part outside the cursor range takes the companion type of the given one
    // (current track 255/250, loaded track 252/251, route while edited 248/249, route 249/247;
    // any other type is used for both parts). Each segment is its own polyline. The markers of
    // the track competition are painted where this track was the cached elapsed time after
    // each of its passes through the start zone.
    virtual void Paint(IPainter& painter, unsigned type);
    static unsigned GetOutsideType(unsigned type);
    // Brings the competition cache up to a start point and an elapsed time ({0, 0} and 0 when
    // no competition is timing). The passes are looked for again only when the start point
    // changes or the elapsed time goes back.
    void UpdateCompetitionMarks(const GeoPoint& start, unsigned elapsedSeconds);
    const std::list<uint32_t>& GetCompetitionPassTimes() const { return m_PassTimes; }

    // Track files.
    // The file path; an empty name is first replaced by the automatic name built from the
    // current local time in the track folder (for GPX also the GPX track name). Once the file
    // is written, the name it has (the writer adds a number when the name was taken).
    std::wstring GetFileName();
    // Begins a new file (a new automatic name) in the "TrackFormat" format.
    void RestartFileHeader();
    void WriteGpxHeader();
    void EnableFileWriting(bool enable);
    bool IsFileWritingEnabled() const { return m_WriteEnabled; }
    // Begins writing to the given path: GPX when it ends in ".gpx" (any case), else .plt.
    void StartFile(const std::wstring& path);
    int GetFileFormat() const { return m_FileFormat; }
    const std::string& GetGpxTrackName() const { return m_GpxTrackName; }
    // Bytes waiting in the write buffer (a header before the first point; points go to the track
    // writer as they are recorded, which puts them into the file without the global lock).
    size_t GetBufferLength() const { return m_Buffer.size(); }
    void FlushBuffer(size_t length);
    void AppendBufferToPlt(size_t length);
    void AppendBufferToGpx(size_t length);
    // Has the writer sync the recording's file to the disk when it was written to and not synced
    // for a minute; for the application's timer, so that a quiet receiver leaves nothing
    // unsynced.
    void SyncIfDue();
    // Hands what is left over with a sync and waits, without the global lock, until the
    // writer has put everything of this track's file on the disk; the file's error, empty
    // when all went well. For those that save a whole track at once and need the outcome.
    std::wstring FinishFile();
    // Fills the track from a .plt file; nothing happens when the file cannot be opened.
    void ReadPlt(const std::wstring& path);
    // Fills the track from a GPX track element, one segment per trkseg; the track takes the
    // name. Reading errors of the file come out as CGPXFile::Error.
    void ImportGpxTrack(CGPXTrack& track, const std::wstring& name);
    // The failure to write this recording's file, as far as the writer got; empty when none,
    // or once the points it held back went into the file.
    std::wstring GetFileError() const { return GetTrackFileError(m_pFile); }

private:
    void WritePltPoint(double lon, double lat, double time);
    void WriteGpxPoint(double lon, double lat, double time);
    void PutPltHeader();
    // Hands the buffer to the writer, which syncs the file when asked or once a minute.
    void WriteOut(bool sync);
    void HandOver(bool gpx, bool sync);
    void ClearForNewFile();
    void CopyFrom(const CTrack& other);

    std::list<CSegment> m_Segments;
    int m_PointCount = 0;
    std::wstring m_FileName;
    std::wstring m_TrackName;
    bool m_NewSegment = false;
    bool m_HeaderPending = false;
    bool m_HasData = false;
    GeoPoint m_LastPosition;
    double m_Altitude = 0.0;
    bool m_AltitudeValid = false;
    int m_Color = 128;
    double m_PrevTime = 0.0;
    std::string m_Buffer; // the write buffer; its size is the used length
    size_t m_HeaderLength = 0; // the file header at the buffer's start, before the first hand-over
    bool m_WriteEnabled = false;
    int m_FileFormat = kFormatPlt;
    std::string m_GpxTrackName;
    // Competition cache.
    GeoPoint m_CompetitionStart;
    int m_CompetitionSeconds = 0;
    std::list<uint32_t> m_PassTimes;
    int m_StartCursor = -1;
    int m_EndCursor = -1;

    // The file as the writer knows it, from the first hand-over; whether its name is the
    // automatic one.
    TrackFileHandle m_pFile;
    bool m_AutomaticName = false;
};
