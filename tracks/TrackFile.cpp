// The file side of CTrack: automatic names, the .plt and GPX writers that extend the file with
// every recorded point, and the .plt reader.
#include "tracks/Track.h"

#include "foundation/AppVersion.h"
#include "foundation/Geodesy.h"
#include "platform/DurableFile.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "foundation/Formatting.h"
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
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr double kFeetPerMetre = 3.280839895013123;
constexpr char kGpxTrailer[] = "</trkseg></trk></gpx>";
constexpr size_t kGpxTrailerLength = sizeof kGpxTrailer - 1;
constexpr size_t kMaxLine = 1024;
// Files are synced to the disk at least this often while they grow.
constexpr auto kSyncInterval = std::chrono::seconds(60);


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
        // back) must not be extended with a second header: the new recording gets its own.
        for (int n = 2; FileExists(m_FileName) && n < 1000; ++n)
            m_FileName = base + L"-" + std::to_wstring(n) + extension;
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
    m_FileError.clear();
    m_SyncPending = false;
}

void CTrack::PutPltHeader()
{
    char header[256];
    std::snprintf(header, sizeof header,
                  "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved\r\n"
                  "0,2,%d,,0,0,2,0\r\n1\r\n",
                  m_Color);
    m_Buffer = header;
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
    WriteToFile(false, false);
    // Those bytes are in the file now; nothing may write them a second time.
    m_Buffer.clear();
}

void CTrack::AppendBufferToGpx(size_t length)
{
    if (!m_WriteEnabled || !m_HasData)
        return;
    m_Buffer.resize(std::min(length, m_Buffer.size()));
    WriteToFile(true, false);
    // Those bytes are in the file now; nothing may write them a second time.
    m_Buffer.clear();
}

void CTrack::WriteOut(bool sync)
{
    if (m_WriteEnabled && m_HasData && (!m_Buffer.empty() || (sync && m_SyncPending)))
        WriteToFile(m_FileFormat == kFormatGpx, sync);
    m_Buffer.clear();
}

void CTrack::SyncIfDue()
{
    if (m_SyncPending && std::chrono::steady_clock::now() - m_LastSync >= kSyncInterval)
        WriteOut(true);
}

bool CTrack::PrepareFolder(const std::wstring& path)
{
    const std::filesystem::path file(platform::ToUtf8(path));
    const std::filesystem::path folder = file.parent_path();
    if (folder.empty())
        return true;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec))
        return true;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        ReportFileError(path, L"Cannot create the track folder " + platform::FromUtf8(folder.string()) + L": " +
                                  platform::FromUtf8(ec ? ec.message() : std::string("not a folder")));
        return false;
    }
    return true;
}

void CTrack::ReportFileError(const std::wstring& path, const std::wstring& message)
{
    const bool first = m_FileError.empty();
    m_FileError = message;
    if (first)
        ReportTrackFileError(path, message);
}

bool CTrack::WriteToFile(bool gpx, bool sync)
{
    const std::wstring path = GetFileName();
    if (!PrepareFolder(path))
        return false;
    platform::CDurableFile file;
    std::wstring error;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(platform::ToUtf8(path)), ec) && !ec) {
        // A new file comes into being with its header and first points in it: a kill at any
        // moment leaves either no file or one that readers accept, never an empty one.
        std::string data = m_Buffer;
        if (gpx)
            data += kGpxTrailer;
        if (file.CreateWith(path, data.data(), data.size(), error)) {
            m_LastSync = std::chrono::steady_clock::now();
            m_SyncPending = false;
            return true;
        }
        // Someone else created it in between, or the folder refuses it: the plain way says which.
        error.clear();
    }
    if (!file.Open(path, error)) {
        ReportFileError(path, L"Cannot open the track file " + path + L": " + error);
        return false;
    }
    const int64_t size = file.Size();
    if (size < 0) {
        ReportFileError(path, L"Cannot read the size of the track file " + path);
        return false;
    }
    int64_t offset = size;
    std::string data = m_Buffer;
    if (gpx) {
        // The new points replace the trailer and bring their own, in one write, so that the
        // file on disk always ends as a complete document. A file that does not end with our
        // trailer (edited by hand) is only appended to: nothing of it is overwritten.
        if (size < static_cast<int64_t>(kGpxTrailerLength)) {
            offset = 0;
        } else {
            char tail[kGpxTrailerLength];
            if (file.ReadAt(size - static_cast<int64_t>(kGpxTrailerLength), tail, kGpxTrailerLength) &&
                std::memcmp(tail, kGpxTrailer, kGpxTrailerLength) == 0)
                offset = size - static_cast<int64_t>(kGpxTrailerLength);
        }
        data += kGpxTrailer;
    }
    if (!file.WriteAt(offset, data.data(), data.size(), error)) {
        ReportFileError(path, L"Cannot write the track file " + path + L": " + error);
        return false;
    }
    m_SyncPending = true;
    const auto now = std::chrono::steady_clock::now();
    if (sync || now - m_LastSync >= kSyncInterval) {
        if (!file.Sync(error)) {
            ReportFileError(path, L"Cannot write the track file " + path + L": " + error);
            return false;
        }
        m_LastSync = now;
        m_SyncPending = false;
    }
    return true;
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
