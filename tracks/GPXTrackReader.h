// Reading the tracks of a GPX file without building a document of it: the file is scanned once,
// in pieces, and only what a track needs is kept (track names, segments, positions, times and
// elevations). A recording of half a million points would take several times its size as a
// document; scanned, it costs little more than the points themselves. The reader hands out
// tracks, segments and points through the classes of the document reader, so the track
// loader works with either; it is as strict about well-formedness as the document reader.
#pragma once

#include "tracks/GPXFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The bounds of the GPX readers. Real files nest a handful of levels; a file that nests deeper
// or is larger is refused with a clear error instead of exhausting the stack or the memory.
constexpr int kMaxGpxDepth = 1000;
// A document is held whole in memory, at several times the file's size.
constexpr std::uintmax_t kMaxGpxDocumentSize = std::uintmax_t(256) << 20;
// A scanned track file costs memory only for its points.
constexpr std::uintmax_t kMaxGpxTrackFileSize = std::uintmax_t(1) << 30;
// The text kept of one element (a track name, a time, an elevation); more is cut off.
constexpr size_t kMaxGpxFieldText = 64 * 1024;

// Throws CGPXFile::Error when the path names no regular file or one larger than the limit.
void CheckGpxFileSize(const std::wstring& path, std::uintmax_t limit);
// Throws CGPXFile::Error when the document nests nodes deeper than kMaxGpxDepth.
void CheckGpxDepth(const platform::CXmlNode& document);

// Opens a GPX file for its tracks through the scanning reader, in any encoding the file
// declares (what is not UTF-8 is converted as it is read). Throws CGPXFile::Error when it
// cannot.
std::unique_ptr<CGPXFile> OpenGpxTrackFile(const std::wstring& path, bool readTimes, bool readElevations);

// One wpt element of a GPX file, as the waypoint loader reads it through the document
// reader's classes (CDOMGPXWaypoint and its field walk), but scanned.
struct CGPXStreamWaypoint {
    double latitude = 0;
    double longitude = 0;
    double elevation = CGPXWaypoint::kNoElevation; // of the first ele child
    int radius = 0;                                // of the first extensions' Tolmo:radius
    bool named = false;                            // a name field was walked
    std::wstring name;                             // the last one walked
    std::vector<std::pair<std::wstring, std::wstring>> tags; // Tolmo:osm k and v, in order
};

// Scans the waypoints (wpt children of the gpx root) of a GPX file in any encoding, handing
// each to `take` as it is read: a waypoint file costs memory for its points only, never for
// a document of it. Returns whether the file is one of the program's own waypoint files (its
// metadata's desc is the marker). Throws CGPXFile::Error where the document reader would
// refuse the file: not well-formed, no gpx root, too deep, too large.
// The buffer grows as a tag needs; tests start it small to cut the file everywhere.
bool ReadGpxWaypoints(const std::wstring& path, const std::function<void(const CGPXStreamWaypoint&)>& take,
                      size_t bufferSize = 256 * 1024);

class CXmlScanner;

class CGPXStreamReader final : public CGPXFile {
public:
    // Opens the file; throws CGPXFile::Error when it cannot. Malformed content is found as the
    // reading gets there: tracks, segments and points come out of the file in order, each
    // "first" or "next" call going on from where the last one ended.
    // The buffer grows as a tag needs; tests start it small to cut the file everywhere.
    explicit CGPXStreamReader(const std::wstring& path, size_t bufferSize = 256 * 1024);
    ~CGPXStreamReader() override;
    CGPXStreamReader(const CGPXStreamReader&) = delete;
    CGPXStreamReader& operator=(const CGPXStreamReader&) = delete;

    void SetReadTimes(bool read) { m_bReadTimes = read; }
    void SetReadElevations(bool read) { m_bReadElevations = read; }

    CGPXTrack* GetFirstTrack() override;
    CGPXTrack* GetNextTrack() override;

    // For the objects handed out: the next segment of the track, the next point of the
    // segment; an object without element when the track or the segment has ended (or when the
    // asking object is no longer the current one).
    CGPXTrackSeg* NextSegment(unsigned track);
    CGPXTrackPoint* NextPoint(unsigned segment);

private:
    // Reads on to the next trk of the root, then its name (up to its first trkseg).
    CGPXTrack* NextTrack();
    CGPXTrackPoint* ReadPoint();
    // The text of the element just started at `level`, its descendants' included; consumes the
    // element.
    void CollectText(int level, std::string& text);

    std::unique_ptr<CXmlScanner> m_Scanner;
    bool m_bReadTimes = true;
    bool m_bReadElevations = true;
    bool m_bRootFound = false;
    bool m_bInGpxRoot = false;
    bool m_bInTrack = false;
    bool m_bInSegment = false;
    bool m_bSegmentPending = false; // the trkseg that ended the look for the track's name
    unsigned m_TrackId = 0;
    unsigned m_SegmentId = 0;
    // Scratch texts of the point being read, kept for their room.
    std::string m_Text;
    std::string m_Decoded;
};
