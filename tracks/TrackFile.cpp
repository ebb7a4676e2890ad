// The file side of CTrack: automatic names, the .plt and GPX writers that extend the file with
// every recorded point, and the .plt reader.
#include "tracks/Track.h"

#include "foundation/AppVersion.h"
#include "foundation/Geodesy.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "foundation/Formatting.h"
#include "foundation/GlobalLock.h"
#include "foundation/PathUtil.h"
#include "tracks/GPXFile.h"
#include "tracks/TrackSettings.h"
#include "tracks/TrackTime.h"

#include <memory>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string_view>
#include <vector>

namespace {

constexpr double kFeetPerMetre = 3.280839895013123;
constexpr size_t kMaxLine = 1024;


bool EndsWithGpx(const std::wstring& path)
{
    if (path.size() < 4)
        return false;
    std::wstring ext = path.substr(path.size() - 4);
    for (wchar_t& c : ext)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return ext == L".gpx";
}

std::vector<std::string> SplitFields(std::string_view line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            return fields;
        }
        fields.emplace_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

} // namespace

std::wstring CTrack::GetFileName()
{
    if (m_pFile)
        return GetTrackFilePath(m_pFile);
    if (m_FileName.empty()) {
        const double utc = CurrentUtcOleDate();
        double local = 0.0;
        if (!UTCToLocalTime(utc, local))
            local = utc;
        // Whole seconds, as the name shows them. The local time is a whole second already, held
        // in days: allow for the rounding of that division, or the name would often come out a
        // second early.
        const CCivilTime c = OleDateToCivil(std::floor(local * 86400.0 + 0.001) / 86400.0);
        char text[64];
        std::snprintf(text, sizeof text, "%04d.%02d.%02d-%02d.%02d.%02d", c.year, c.month, c.day, c.hour, c.minute,
                      c.second);
        std::wstring folder = GetTrackSettings().TrackFolder.Get();
        if (folder.empty())
            folder = platform::DocumentsFolder();
        const std::wstring base = JoinPath(folder, platform::FromUtf8(text));
        const std::wstring extension = m_FileFormat == kFormatGpx ? L".gpx" : L".plt";
        m_FileName = base + extension;
        // A file of that name from an earlier recording (two in one second, or a clock set
        // back) must not be extended with a second header: the writer, which looks at the
        // folder without the lock, gives the new recording a name of its own.
        m_AutomaticName = true;
        if (m_FileFormat == kFormatGpx)
            m_GpxTrackName = text;
    }
    return m_FileName;
}

void CTrack::ClearForNewFile()
{
    m_HeaderPending = true;
    m_NewSegment = true;
    m_HasData = false;
    m_FileName.clear();
    m_AutomaticName = false;
    // The next bytes begin a new file; what was handed over for the old one is still written.
    m_pFile.reset();
}

void CTrack::PutPltHeader()
{
    char header[256];
    std::snprintf(header, sizeof header,
                  "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved\r\n"
                  "0,2,%d,,0,0,2,0\r\n1\r\n",
                  m_Color);
    m_Buffer = header;
    m_HeaderLength = m_Buffer.size();
}

void CTrack::RestartFileHeader()
{
    // The recording's file is finished: what it holds goes to the disk.
    WriteOut(true);
    const int format = GetTrackSettings().TrackFormat.Get();
    ClearForNewFile();
    if (format == kFormatGpx) {
        WriteGpxHeader();
    } else {
        m_FileFormat = kFormatPlt;
        PutPltHeader();
    }
}

void CTrack::WriteGpxHeader()
{
    m_FileFormat = kFormatGpx;
    GetFileName();
    m_Buffer = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    m_Buffer += "<gpx version=\"1.1\" creator=\"";
    m_Buffer += GetAppVersion().FormatUserAgent(); // the creator: the program and its version
    m_Buffer += "\" xmlns=\"http://www.topografix.com/GPX/1/1\">\r\n";
    m_Buffer += "<trk><name>" + m_GpxTrackName + "</name>\r\n";
    m_Buffer += "<trkseg>\r\n";
    m_HeaderLength = m_Buffer.size();
}

void CTrack::EnableFileWriting(bool enable)
{
    if (enable == m_WriteEnabled)
        return;
    WriteOut(true);
    RestartFileHeader();
    m_WriteEnabled = enable;
}

void CTrack::StartFile(const std::wstring& path)
{
    WriteOut(true);
    ClearForNewFile();
    if (EndsWithGpx(path)) {
        WriteGpxHeader();
    } else {
        m_FileFormat = kFormatPlt;
        PutPltHeader();
    }
    m_WriteEnabled = true;
    m_FileName = path;
    m_AutomaticName = false;
    m_TrackName = path;
}

void CTrack::WritePltPoint(double lon, double lat, double time)
{
    double local = 0.0;
    if (!UTCToLocalTime(time, local))
        local = 0.0;
    const double altitude = m_AltitudeValid ? m_Altitude * kFeetPerMetre : -777.0;
    char line[kMaxLine];
    std::snprintf(line, sizeof line, "%2.8f,%2.8f,%d,%.1f,%6.8f,,\r\n", lat, lon, m_NewSegment ? 1 : 0, altitude,
                  local);
    m_Buffer += line;
    m_HeaderPending = false;
}

void CTrack::WriteGpxPoint(double lon, double lat, double time)
{
    if (m_NewSegment && !m_HeaderPending)
        m_Buffer += "</trkseg><trkseg>\r\n";
    const std::string ele = m_AltitudeValid ? "<ele>" + FormatDoubleA(m_Altitude, 1) + "</ele>" : std::string();
    const CCivilTime c = OleDateToCivil(time);
    char line[kMaxLine];
    std::snprintf(line, sizeof line,
                  "<trkpt lat=\"%2.8f\" lon=\"%2.8f\">%s<time>%04d-%02d-%02dT%02d:%02d:%06.3fZ</time></trkpt>\r\n", lat,
                  lon, ele.c_str(), c.year, c.month, c.day, c.hour, c.minute, c.second + c.millisecond / 1000.0);
    m_Buffer += line;
    m_HeaderPending = false;
}

void CTrack::FlushBuffer(size_t length)
{
    if (m_FileFormat == kFormatGpx)
        AppendBufferToGpx(length);
    else
        AppendBufferToPlt(length);
}

void CTrack::AppendBufferToPlt(size_t length)
{
    if (!m_WriteEnabled || !m_HasData)
        return;
    m_Buffer.resize(std::min(length, m_Buffer.size()));
    HandOver(false, false);
}

void CTrack::AppendBufferToGpx(size_t length)
{
    if (!m_WriteEnabled || !m_HasData)
        return;
    m_Buffer.resize(std::min(length, m_Buffer.size()));
    HandOver(true, false);
}

void CTrack::WriteOut(bool sync)
{
    if (m_WriteEnabled && m_HasData && (!m_Buffer.empty() || sync))
        HandOver(m_FileFormat == kFormatGpx, sync);
    m_Buffer.clear();
}

void CTrack::HandOver(bool gpx, bool sync)
{
    if (!m_pFile) {
        const std::wstring path = GetFileName(); // names the file, automatically or not
        // Every file of the recording begins with the header: the first one, and one that goes
        // on beside it when a card was pulled.
        m_pFile = NewTrackFile(path, m_AutomaticName, m_Buffer.substr(0, std::min(m_HeaderLength, m_Buffer.size())));
        m_HeaderLength = 0;
    }
    // The bytes are the writer's now; nothing may hand them over a second time.
    std::string bytes;
    bytes.swap(m_Buffer);
    WriteTrackFile(m_pFile, std::move(bytes), gpx, sync);
}

void CTrack::SyncIfDue()
{
    if (m_pFile && m_WriteEnabled && m_HasData)
        WriteTrackFile(m_pFile, std::string(), m_FileFormat == kFormatGpx, false);
}

std::wstring CTrack::FinishFile()
{
    {
        CGlobalLock lock;
        WriteOut(true);
    }
    WaitForTrackFiles();
    CGlobalLock lock;
    return GetFileError();
}

void CTrack::ReadPlt(const std::wstring& path)
{
    m_TrackName = path;
    // Only a regular file: a FIFO would hold the reader, and a replay the global lock, for good.
    std::wstring reason;
    std::FILE* f = platform::OpenRegularFile(path, reason);
    if (!f)
        return;
    // Lines are read in pieces of at most 99 characters; a longer line is taken as several.
    char line[100];
    for (int i = 0; i < 6; ++i) {
        if (!std::fgets(line, sizeof line, f)) {
            std::fclose(f);
            return;
        }
    }
    while (std::fgets(line, sizeof line, f)) {
        const std::vector<std::string> fields = SplitFields(line);
        const size_t n = fields.size();
        if (n >= 3 && ParseDouble(fields[2]) == 1.0)
            StartNewSegment();
        double time = 0.0;
        if (n >= 5) {
            // The file holds local times; 0 stands for a point without time.
            const double local = ParseDouble(fields[4]);
            if (local != 0.0 && !LocalToUtcOleDate(local, time))
                time = 0.0;
        }
        if (n >= 4) {
            const double feet = ParseDouble(fields[3]);
            if (feet == -777.0)
                ClearAltitude();
            else
                SetAltitude(feet / kFeetPerMetre);
        }
        if (n >= 2) {
            const GeoPoint p(DegreesToUnits(ParseDouble(fields[1])), DegreesToUnits(ParseDouble(fields[0])));
            AddPoint(p, time, 1.0);
        }
    }
    std::fclose(f);
}

void CTrack::ImportGpxTrack(CGPXTrack& track, const std::wstring& name)
{
    m_TrackName = name;
    std::unique_ptr<CGPXTrackSeg> seg(track.GetFirstSegment());
    for (; seg->HasElement(); seg.reset(track.GetNextSegment())) {
        StartNewSegment();
        std::unique_ptr<CGPXTrackPoint> pt(seg->GetFirstPoint());
        for (; pt->HasElement(); pt.reset(seg->GetNextPoint())) {
            if (pt->GetElevation() == CGPXWaypoint::kNoElevation)
                ClearAltitude();
            else
                SetAltitude(pt->GetElevation());
            AddPoint(GeoPoint{DegreesToUnits(pt->GetLongitude()), DegreesToUnits(pt->GetLatitude())}, pt->GetTime(),
                     1.0);
        }
    }
}
