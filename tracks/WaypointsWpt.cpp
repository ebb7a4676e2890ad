// OziExplorer waypoint files (.wpt): a four-line header, then one comma-separated line of
// 25 fields per waypoint, 8-bit text in the ANSI code page.
#include "tracks/Waypoints.h"

#include "foundation/Formatting.h"
#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/TranslationDictionary.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/controls/MessageBox.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

const char kHeader[] = "OziExplorer Waypoint File Version 1.0\nWGS 84\nReserved 2\nReserved 3\n";
// Every OziExplorer waypoint file begins so, whatever its version; the program's other files
// (tracks, routes) begin otherwise and are never taken for one.
constexpr std::string_view kMagic = "OziExplorer Waypoint File";

constexpr size_t kMaxPiece = 999;  // bytes of a line that are looked at
constexpr size_t kMaxName = 999;   // characters of a name
constexpr size_t kMinFields = 15;  // up to and including the altitude
constexpr int kNoAltitude = CWaypoints::CPoint::kNoAltitude;
constexpr double kMetresPerFoot = 0.3048;
// FILETIME counts 100 ns from 1601-01-01; the date field counts days from 1899-12-30.
constexpr double kTicksPerDay = 864000000000.0;
constexpr double kDaysFrom1601To1899 = 109205.0;

// Altitudes are feet in the file, the unknown altitude -777 in either unit.
int MetresToFeet(int metres)
{
    if (metres == kNoAltitude)
        return kNoAltitude;
    const long long feet = std::llround(metres / kMetresPerFoot);
    return feet > INT_MAX ? INT_MAX : feet < INT_MIN ? INT_MIN : static_cast<int>(feet);
}

int FeetToMetres(int feet)
{
    if (feet == kNoAltitude)
        return kNoAltitude;
    return static_cast<int>(std::lround(feet * kMetresPerFoot));
}

// Leading white space, a sign and digits; anything else ends the number; 0 when there is
// none. A value beyond the range of int stops at its end instead of wrapping.
int ParseIntPrefix(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

// A number of the file, with an exponent as other programs write it ("4.85e1" is 48.5);
// leading white space and a sign, anything after the number ends it. One that is no finite
// number counts as 0.
double ParseField(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && text[i] == '+' && (i + 1 >= text.size() || text[i + 1] != '-'))
        ++i;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    // Only decimal digits, a point and an exponent: no "inf", "nan" or hexadecimal.
    if (begin == end || !((*begin >= '0' && *begin <= '9') || *begin == '.' || *begin == '-'))
        return 0.0;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    (void)stop;
    if (error != std::errc())
        return 0.0;
    return std::isfinite(value) ? value : 0.0;
}

// Reads the file line by line. Only the first 999 bytes of a line are kept: the rest of an
// overlong line is dropped, so that pieces of one damaged line never become waypoints of
// their own.
class CLineReader {
public:
    explicit CLineReader(std::FILE* file) : m_File(file) {}

    bool Next(std::string& line)
    {
        line.clear();
        int c = std::getc(m_File);
        if (c == EOF)
            return false;
        while (c != EOF) {
            if (line.size() < kMaxPiece)
                line.push_back(static_cast<char>(c));
            if (c == '\n')
                break;
            c = std::getc(m_File);
        }
        return true;
    }

    bool Failed() const { return std::ferror(m_File) != 0; }

private:
    std::FILE* m_File;
};

std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(line.substr(start)); // the rest of the line, line end included
            return fields;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

std::string StripLineEnd(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

namespace {

// One waypoint line: number, name, position, the date for other programs, radius, altitude
// in feet and, in the last field, the creation time exactly for this program.
std::string FormatWptLine(const CWaypoints::CPoint& p, int number, platform::CCodePage& ansi,
                          const char* lineEnd)
{
    std::string date = " ";
    if (p.m_dCreationTime > 0)
        date = FormatDoubleA(p.m_dCreationTime / kTicksPerDay - kDaysFrom1601To1899, 7);
    std::string text = std::to_string(number);
    text += ',';
    // A line break inside a name would end the line early and cut the point in two.
    std::string name = ansi.FromWide(p.m_Name);
    for (char& c : name)
        if (c == '\n' || c == '\r')
            c = ' ';
    text += name;
    text += ',';
    text += FormatDoubleA(p.m_dLat, 8);
    text += ',';
    text += FormatDoubleA(p.m_dLon, 8);
    text += ',';
    text += date;
    text += ",0,1,3,0,65535,,0,0,";
    text += std::to_string(p.m_iRadius);
    text += ',';
    text += std::to_string(MetresToFeet(p.m_iAltitude));
    text += ",,,,,,,,,,";
    text += FormatDoubleA(p.m_dCreationTime, 6);
    text += lineEnd;
    return text;
}

std::wstring Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

bool StartsLikeWaypointFile(std::string_view first)
{
    if (first.substr(0, 3) == "\xEF\xBB\xBF")
        first.remove_prefix(3);
    return first.substr(0, kMagic.size()) == kMagic;
}

// Writes the bytes in place of the file; the reason of a failure in `error`.
bool ReplaceFile(const std::wstring& fileName, std::string_view bytes, std::wstring& error)
{
    platform::CAtomicFile file;
    // Waypoints tell where the person has been: a new file is the person's alone.
    if (!file.Open(fileName, error, platform::CAtomicFile::PrivateNewFile) || !file.Write(bytes, error))
        return false; // the temporary file goes with `file`
    return file.Commit(error);
}

} // namespace

std::string CWaypoints::FormatWpt(const std::list<CPoint>& points)
{
    platform::CCodePage ansi(0);
    std::string text = kHeader;
    int number = 0;
    for (const CPoint& p : points)
        text += FormatWptLine(p, ++number, ansi, "\n");
    return text;
}

bool CWaypoints::SaveWpt(const std::wstring& fileName) const
{
    if (fileName.empty())
        return false;
    // A copy under the lock, formatted without it: the GPS thread waits only for the copy.
    std::list<CPoint> points;
    {
        CGlobalLock lock;
        points = m_Points;
    }
    const std::string text = FormatWpt(points);
    points.clear();
    std::wstring error;
    if (!ReplaceFile(fileName, text, error)) {
        ReportWriteError(Tr(L"Error while writing file: ") + error, Tr(L"WPT write error"));
        return false;
    }
    WriteSucceeded();
    return true;
}

bool CWaypoints::AppendWpt(const std::wstring& fileName, const CPoint& point)
{
    platform::CCodePage ansi(0);
    std::wstring reason;
    platform::FileCheck check = platform::FileCheck::Refused;
    std::FILE* f = platform::OpenRegularFile(fileName, reason, &check);
    std::string bytes;
    if (!f && check != platform::FileCheck::Missing) {
        ReportReadError(false, reason);
        return false;
    }
    if (f) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed) {
            ReportReadError(false, fileName + L": " + Tr(L"the file could not be read"));
            return false;
        }
    }
    if (bytes.empty()) {
        bytes = kHeader;
        bytes += FormatWptLine(point, 1, ansi, "\n");
    } else {
        if (!StartsLikeWaypointFile(std::string_view(bytes).substr(0, bytes.find('\n')))) {
            ReportReadError(false, fileName + L": " + Tr(L"not an OziExplorer waypoint file"));
            return false;
        }
        // The next number follows the highest one of the file's points (their numbers need not
        // count from 1 without gaps); the line ends as the file's do.
        int highest = 0, lines = 0;
        size_t start = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos)
                end = bytes.size();
            const std::string_view line(bytes.data() + start, end - start);
            if (++lines > 4 && std::count(line.begin(), line.end(), ',') >= static_cast<std::ptrdiff_t>(kMinFields) - 1)
                highest = std::max(highest, ParseIntPrefix(line.substr(0, line.find(','))));
            start = end + 1;
        }
        const size_t firstEnd = bytes.find('\n');
        const bool crlf = firstEnd != std::string::npos && firstEnd > 0 && bytes[firstEnd - 1] == '\r';
        const char* lineEnd = crlf ? "\r\n" : "\n";
        if (bytes.back() != '\n')
            bytes += lineEnd;
        // A header cut short gets its missing lines as a new file has them (the datum in the
        // second), or the point would be taken for one of them.
        static const char* const kHeaderLines[] = {"", "WGS 84", "Reserved 2", "Reserved 3"};
        for (; lines < 4; ++lines)
            bytes += std::string(kHeaderLines[lines]) + lineEnd;
        const int number = highest < INT_MAX ? highest + 1 : INT_MAX;
        bytes += FormatWptLine(point, number, ansi, lineEnd);
    }
    std::wstring error;
    // A file made read-only is not replaced by a rename behind the person's back.
    if (platform::IsReadOnlyFile(fileName, error) || !ReplaceFile(fileName, bytes, error)) {
        platform::MessageBox(nullptr, Tr(L"Error while writing file: ") + error, Tr(L"WPT write error"),
                             platform::MB_ICONWARNING);
        return false;
    }
    return true;
}

bool CWaypoints::ReadWpt(const std::wstring& fileName, std::list<CPoint>& points, std::wstring& reason,
                         CReadState* state)
{
    CReadState ignored;
    if (!state)
        state = &ignored;
    *state = CReadState();
    platform::FileCheck check = platform::FileCheck::Refused;
    std::FILE* f = platform::OpenRegularFile(fileName, reason, &check);
    if (!f) {
        if (check != platform::FileCheck::Missing) {
            // A file that may not be read now may be readable later; looking again at a
            // folder or a FIFO costs no more than an open that does not block.
            state->retry = true;
            return false;
        }
        if (!platform::FolderOfFileExists(fileName)) {
            // A card that is not mounted: the file may well be there once it is.
            reason = fileName + L": " + Tr(L"the folder of the file does not exist");
            state->retry = true;
            return false;
        }
        reason.clear();
        state->newFile = true;
        return true; // a new file: the first change creates it
    }
    CLineReader reader(f);
    platform::CCodePage ansi(0);
    std::string line;
    bool read = true;
    // A file with no bytes holds nothing to lose; any other must begin like a waypoint file.
    if (reader.Next(line) && !StartsLikeWaypointFile(line)) {
        read = false;
        reason = fileName + L": " + Tr(L"not an OziExplorer waypoint file");
    }
    for (int i = 1; read && i < 4 && reader.Next(line); ++i) {
    }
    while (read && reader.Next(line)) {
        const std::vector<std::string_view> fields = SplitFields(line);
        if (fields.size() < kMinFields)
            continue;
        const double lat = ParseField(fields[2]);
        const double lon = ParseField(fields[3]);
        std::wstring name = ansi.ToWide(fields[1].data(), fields[1].size());
        if (name.size() > kMaxName)
            name.resize(kMaxName);
        points.emplace_back(lon, lat, FeetToMetres(ParseIntPrefix(fields[14])), name);
        CPoint& point = points.back();
        // Keep the creation time the file holds: this program's own field, else the date.
        double created = fields.size() > 24 ? ParseField(StripLineEnd(fields[24])) : 0.0;
        if (!(created > 0)) {
            const double days = ParseField(fields[4]);
            if (days > 0)
                created = (days + kDaysFrom1601To1899) * kTicksPerDay;
        }
        if (created > 0 && created < 1e19)
            point.m_dCreationTime = created;
        point.m_iRadius = ParseIntPrefix(fields[13]);
    }
    if (read && reader.Failed()) {
        read = false; // a read error: what is in memory is not the whole file
        reason = fileName + L": " + Tr(L"the file could not be read");
        state->retry = true;
    }
    std::fclose(f);
    return read;
}

bool CWaypoints::LoadWpt(const std::wstring& fileName)
{
    std::list<CPoint> points;
    std::wstring reason;
    const bool read = ReadWpt(fileName, points, reason);
    const bool added = !points.empty();
    {
        CGlobalLock lock;
        // A refused file is never the program's own: writing the list back would destroy it.
        m_bOwnFile = m_bOwnFile || read;
        m_Points.splice(m_Points.end(), points);
    }
    if (added)
        MarkModified();
    if (!read)
        ReportReadError(false, reason);
    return read;
}
