// OziExplorer waypoint files (.wpt): a four-line header, then one comma-separated line of
// 25 fields per waypoint, 8-bit text in the ANSI code page.
#include "tracks/Waypoints.h"

#include "foundation/Formatting.h"
#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"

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

// A number of the file; one that is no finite number counts as 0.
double ParseField(std::string_view text)
{
    const double value = ParseDouble(std::string(text));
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

std::string CWaypoints::FormatWpt() const
{
    platform::CCodePage ansi(0);
    std::string text = kHeader;
    int number = 0;
    for (const CPoint& p : m_Points) {
        // The date field holds the creation time for other programs; the last field holds it
        // exactly for this one.
        std::string date = " ";
        if (p.m_dCreationTime > 0)
            date = FormatDoubleA(p.m_dCreationTime / kTicksPerDay - kDaysFrom1601To1899, 7);
        text += std::to_string(++number);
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
        text += '\n';
    }
    return text;
}

bool CWaypoints::SaveWpt(const std::wstring& fileName) const
{
    if (fileName.empty())
        return false;
    std::string text;
    {
        CGlobalLock lock;
        text = FormatWpt();
    }
    platform::CAtomicFile file;
    std::wstring error;
    if (!file.Open(fileName, error) || !file.Write(text, error))
        return false; // the temporary file goes with `file`
    return file.Commit(error);
}

bool CWaypoints::LoadWpt(const std::wstring& fileName)
{
    m_bOwnFile = true;
    std::FILE* f = std::fopen(platform::ToUtf8(fileName).c_str(), "rb");
    if (!f)
        return errno == ENOENT; // a new file: the first change creates it
    CLineReader reader(f);
    platform::CCodePage ansi(0);
    std::string line;
    bool read = true;
    // A file with no bytes holds nothing to lose; any other must begin like a waypoint file.
    if (reader.Next(line)) {
        std::string_view first = line;
        if (first.substr(0, 3) == "\xEF\xBB\xBF")
            first.remove_prefix(3);
        read = first.substr(0, kMagic.size()) == kMagic;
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
        CPoint point(lon, lat, FeetToMetres(ParseIntPrefix(fields[14])), name);
        // Keep the creation time the file holds: this program's own field, else the date.
        double created = fields.size() > 24 ? ParseField(StripLineEnd(fields[24])) : 0.0;
        if (!(created > 0)) {
            const double days = ParseField(fields[4]);
            if (days > 0)
                created = (days + kDaysFrom1601To1899) * kTicksPerDay;
        }
        if (created > 0 && created < 1e19)
            point.m_dCreationTime = created;
        {
            CGlobalLock lock;
            m_Points.push_back(point);
            m_Points.back().m_iRadius = ParseIntPrefix(fields[13]);
        }
        MarkModified();
    }
    if (reader.Failed())
        read = false; // a read error: what is in memory is not the whole file
    std::fclose(f);
    return read;
}
