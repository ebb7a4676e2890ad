/*
 * Turns a GPX document held as an XML tree into waypoints, tracks, segments and points. The reader
 * loads the tree and finds its gpx root, then hands out objects that wrap single nodes; each track
 * passes its reader on to its segments and points, so that the points can ask which values to
 * read. Walks keep their position in the object that started them, and the end is an object
 * without an element, never a null pointer. Text becomes numbers and dates through a few shared
 * parsers that ignore the locale. A file without a gpx root loads, and asking for its waypoints or
 * first track then throws.
 */
#include "tracks/GPXFile.h"
#include "tracks/GPXTrackReader.h"

#include "foundation/Formatting.h"
#include "foundation/OleDate.h"
#include "platform/Paths.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cwctype>

namespace {

// A number of an attribute or element: leading white space, a sign, digits, a fraction and
// an exponent, in the C notation whatever the locale. 0 when there is none or when it is no
// finite double.
double AtoF(const std::wstring& text)
{
    double value = 0;
    return CGPXTrackPoint::ParseNumber(platform::ToUtf8(text), value) ? value : 0;
}

// A decimal integer prefix, 0 when there is none; values beyond int stop at its limits.
int WtoL(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Stopping at INT_MAX + 1 keeps the long long from overflowing on long digit strings and
        // still lets "-2147483648" come out exactly.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    // Only the positive side can still be out of range: "99999999999" was held at 2147483648 and
    // becomes 2147483647.
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

// A track number; one that is no finite number counts as unreadable.
bool ParseFinite(const std::wstring& text, double& value)
{
    return CGPXTrackPoint::ParseNumber(platform::ToUtf8(text), value);
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table.
int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Reads an optionally signed decimal number at `i` after white space; large values saturate.
bool ReadNumber(std::string_view text, size_t& i, int& value, int* digits = nullptr)
{
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    const size_t start = i;
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (v < 1000000000)
            v = v * 10 + (text[i] - '0');
    // A sign without digits fails too. The position may already have moved past white space and
    // the sign, so a caller must give up and not try again from `i`.
    if (i == start)
        return false;
    if (digits)
        *digits = static_cast<int>(i - start);
    value = static_cast<int>(negative ? -v : v);
    return true;
}

// Exactly `count` digits at `i`.
bool ReadDigits(std::string_view text, size_t& i, int count, int& value)
{
    // Unlike ReadNumber this takes no white space and no sign, so a zone of "+2:00" fails at the
    // colon.
    value = 0;
    for (int n = 0; n < count; ++n, ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

// ---- fields and waypoints

std::wstring CDOMGPXField::GetName() const
{
    return m_Node.IsNull() ? std::wstring() : m_Node.NodeName();
}

std::wstring CDOMGPXField::GetText() const
{
    return m_Node.IsNull() ? std::wstring() : m_Node.Text();
}

std::wstring CDOMGPXField::GetAttribute(const std::wstring& name) const
{
    std::wstring value;
    if (m_Node.IsNull() || !m_Node.GetNamedItem(name, value))
        return std::wstring();
    return value;
}

// A missing attribute gives 0, the same as a coordinate that is really 0.
double CDOMGPXWaypoint::GetCoordinate(const wchar_t* name) const
{
    std::wstring text;
    if (m_Element.IsNull() || !m_Element.GetNamedItem(name, text))
        return 0;
    return AtoF(text);
}

double CDOMGPXWaypoint::GetLongitude() const
{
    return GetCoordinate(L"lon");
}

double CDOMGPXWaypoint::GetLatitude() const
{
    return GetCoordinate(L"lat");
}

bool CDOMGPXWaypoint::HasField(const std::wstring& name) const
{
    return !m_Element.IsNull() && !m_Element.SelectSingleNode(name).IsNull();
}

std::wstring CDOMGPXWaypoint::GetFieldText(const std::wstring& name) const
{
    if (m_Element.IsNull())
        return std::wstring();
    const platform::CXmlNode field = m_Element.SelectSingleNode(name);
    return field.IsNull() ? std::wstring() : field.Text();
}

bool CDOMGPXWaypoint::HasExtension(const std::wstring& name) const
{
    if (m_Element.IsNull())
        return false;
    const platform::CXmlNode extensions = m_Element.SelectSingleNode(L"extensions");
    return !extensions.IsNull() && !extensions.SelectSingleNode(name).IsNull();
}

std::wstring CDOMGPXWaypoint::GetExtensionText(const std::wstring& name) const
{
    if (m_Element.IsNull())
        return std::wstring();
    const platform::CXmlNode extensions = m_Element.SelectSingleNode(L"extensions");
    if (extensions.IsNull())
        return std::wstring();
    const platform::CXmlNode field = extensions.SelectSingleNode(name);
    return field.IsNull() ? std::wstring() : field.Text();
}

double CDOMGPXWaypoint::GetElevation() const
{
    const std::wstring text = GetFieldText(L"ele");
    // An empty ele element counts as no elevation, while text without a number, such as "abc",
    // goes through AtoF and gives 0.
    if (!HasElevation() || text.empty())
        return kNoElevation;
    return AtoF(text);
}

bool CDOMGPXWaypoint::HasRadius() const
{
    return HasExtension(L"Tolmo:radius");
}

int CDOMGPXWaypoint::GetRadius() const
{
    // Without the extension the text is empty and the radius 0; HasRadius tells this from a stored
    // 0.
    return WtoL(GetExtensionText(L"Tolmo:radius"));
}

int CGPXWaypoint::ParseInteger(const std::wstring& text)
{
    return WtoL(text);
}

CGPXField* CDOMGPXWaypoint::GetFirstField()
{
    // Starts the walk again from the first child. The position lives in the waypoint, so one
    // waypoint supports one walk at a time.
    m_Field = m_Element.IsNull() ? platform::CXmlNode() : m_Element.FirstChild();
    return new CDOMGPXField(m_Field);
}

CGPXField* CDOMGPXWaypoint::GetNextField()
{
    if (!m_Field.IsNull()) {
        // After stepping into the extensions the walk follows their siblings and does not climb
        // back, so it ends at their last child, or at once when they are empty.
        m_Field = m_Field.NextSibling();
        // The extensions are visited in place of their element.
        if (!m_Field.IsNull() && m_Field.NodeName() == L"extensions")
            m_Field = m_Field.FirstChild();
    }
    return new CDOMGPXField(m_Field);
}

CGPXWaypointIterator::CGPXWaypointIterator(std::vector<platform::CXmlNode> elements)
    : m_Elements(std::move(elements))
{
    if (!m_Elements.empty())
        m_Current = CDOMGPXWaypoint(m_Elements[0]);
}

void CGPXWaypointIterator::Next()
{
    // The index stops at the size, so further calls after the end change nothing. Current() refers
    // to the same member throughout, so a reference taken earlier shows the new waypoint.
    if (m_Index < m_Elements.size())
        ++m_Index;
    m_Current = m_Index < m_Elements.size() ? CDOMGPXWaypoint(m_Elements[m_Index]) : CDOMGPXWaypoint();
}

// ---- tracks

double CGPXTrackPoint::ParseTime(const std::wstring& text)
{
    // The explicit view selects the other overload, and the converted text lives until that call
    // has returned.
    return ParseTime(std::string_view(platform::ToUtf8(text)));
}

double CGPXTrackPoint::ParseTime(std::string_view text)
{
    // year-month-dayThour:minute:second, then optionally .fraction, then the zone: Z, an offset
    // from UTC (+hh:mm, +hhmm, +hh, or with -) or nothing (UTC, as GPX writes its times)
    static const char separators[] = "--T::";
    int fields[6] = {};
    size_t i = 0;
    for (int n = 0; n < 6; ++n) {
        if (n > 0) {
            if (i >= text.size() || text[i] != separators[n - 1])
                return 0;
            ++i;
        }
        // ReadNumber accepts a sign, so "2024--5-01" yields month -5 here; the range check below
        // turns it down.
        if (!ReadNumber(text, i, fields[n]))
            return 0;
    }
    int milliseconds = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // The digits are a fraction of the second: ".5" is half a second.
        const size_t start = i;
        int ms = 0, digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (digits < 3) {
                // Digits after the third are read but dropped, not rounded, so ".9996" gives 999
                // and never a full 1000.
                ms = ms * 10 + (text[i] - '0');
                ++digits;
            }
        if (i > start) {
            // Pads to three digits: ".5" has ms = 5 after one digit and becomes 500.
            for (; digits < 3; ++digits)
                ms *= 10;
            milliseconds = ms;
        }
    }
    // The offset of the local time that the text holds, in minutes east of UTC.
    int offset = 0;
    // "+05:30" and "+0530" give 330 minutes, "-03" gives -180. A "Z" does not enter this branch
    // and leaves the offset at 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        const int sign = text[i++] == '-' ? -1 : 1;
        int hours = 0, minutes = 0;
        if (!ReadDigits(text, i, 2, hours))
            return 0;
        if (i < text.size() && text[i] == ':') {
            ++i;
            if (!ReadDigits(text, i, 2, minutes))
                return 0;
        } else if (i < text.size() && text[i] >= '0' && text[i] <= '9' && !ReadDigits(text, i, 2, minutes)) {
            return 0;
        }
        // Two digits can hold up to 99, so the ranges need their own check.
        if (hours > 23 || minutes > 59)
            return 0;
        offset = sign * (hours * 60 + minutes);
    }
    platform::SystemTime t;
    t.year = fields[0];
    t.month = fields[1];
    t.day = fields[2];
    t.hour = fields[3];
    t.minute = fields[4];
    t.second = fields[5];
    t.milliseconds = milliseconds;
    // The month is tested before DaysInMonth is called; the short circuit keeps that table index
    // within 0 to 11. A leap second, :60, is refused.
    if (t.year < 100 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysInMonth(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
        t.second < 0 || t.second > 59)
        return 0;
    const double local = SystemTimeToVariantTime(t);
    // Must come before the offset is applied, or a failed conversion with a zone would return a
    // small nonzero date instead of 0.
    if (local == 0)
        return 0;
    // OLE dates count days, and a day has 1440 minutes. For 19:26:26+02:00 the offset is 120, so
    // 120/1440 of a day comes off and 17:26:26 UTC remains.
    return local - offset / 1440.0;
}

bool CGPXTrackPoint::ParseNumber(std::string_view text, double& value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    // from_chars takes a minus but no plus, so the plus is skipped here. It stays in front of a
    // minus, so that "+-5" reads as no number and not as -5.
    if (i < text.size() && text[i] == '+' && i + 1 < text.size() && text[i + 1] != '-')
        ++i;
    double v = 0;
    // Parsing stops at the first character that does not belong to the number: "12.5m" gives 12.5.
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
    (void)end;
    if (ec == std::errc::invalid_argument) {
        value = 0; // no number at all reads as 0
        return true;
    }
    // "1e999" fails as out of range, while "inf" and "nan" parse without an error and need the
    // second test. `value` keeps its old content on failure.
    if (ec != std::errc() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

CGPXTrackPoint::CGPXTrackPoint(platform::CXmlNode element, const CGPXFileReader* owner)
    : CDOMGPXElem(element, owner)
{
    if (m_Element.IsNull())
        return;
    // Looked up by name, each in one pass over the attributes: a point with a great many of
    // them costs time in proportion to their number, never to its square.
    std::wstring text;
    double value = 0;
    if (m_Element.GetNamedItem(L"lat", text))
        m_dLatitude = ParseFinite(text, value) ? value : 0;
    if (m_Element.GetNamedItem(L"lon", text))
        m_dLongitude = ParseFinite(text, value) ? value : 0;
    // The values are read here, once, so the reader's switches must be set before the point is
    // created. A point without an owner reads both.
    if (!m_pOwner || m_pOwner->ReadsTimes()) {
        const platform::CXmlNode time = m_Element.SelectSingleNode(L"time");
        if (!time.IsNull())
            m_dTime = ParseTime(time.Text());
    }
    if (!m_pOwner || m_pOwner->ReadsElevations()) {
        const platform::CXmlNode ele = m_Element.SelectSingleNode(L"ele");
        double value = 0;
        // A number out of range leaves kNoElevation in place; text without any number stores 0.
        if (!ele.IsNull() && ParseFinite(ele.Text(), value))
            m_dElevation = value;
    }
}

CGPXTrackPoint* CGPXTrackSeg::GetFirstPoint()
{
    // Collects the nodes anew and restarts the walk. Until this has been called the list is empty,
    // and GetNextPoint reports the end at once.
    m_Points = m_Element.IsNull() ? std::vector<platform::CXmlNode>() : m_Element.SelectNodes(L"trkpt");
    m_Index = 0;
    return new CGPXTrackPoint(m_Points.empty() ? platform::CXmlNode() : m_Points[0], m_pOwner);
}

CGPXTrackPoint* CGPXTrackSeg::GetNextPoint()
{
    if (m_Index < m_Points.size())
        ++m_Index;
    return new CGPXTrackPoint(m_Index < m_Points.size() ? m_Points[m_Index] : platform::CXmlNode(), m_pOwner);
}

CGPXTrackSeg* CGPXTrack::GetFirstSegment()
{
    m_Segments = m_Element.IsNull() ? std::vector<platform::CXmlNode>() : m_Element.SelectNodes(L"trkseg");
    m_Index = 0;
    return new CGPXTrackSeg(m_Segments.empty() ? platform::CXmlNode() : m_Segments[0], m_pOwner);
}

CGPXTrackSeg* CGPXTrack::GetNextSegment()
{
    if (m_Index < m_Segments.size())
        ++m_Index;
    return new CGPXTrackSeg(m_Index < m_Segments.size() ? m_Segments[m_Index] : platform::CXmlNode(), m_pOwner);
}

std::wstring CGPXTrack::GetName() const
{
    if (m_Element.IsNull())
        return std::wstring();
    const platform::CXmlNode name = m_Element.SelectSingleNode(L"name");
    return name.IsNull() ? std::wstring() : name.Text();
}

// ---- the reader

CGPXFileReader::CGPXFileReader(const std::wstring& path)
    : m_FileName(path), m_Document(std::make_unique<platform::CXmlDocument>())
{
    // The size is checked before the document is loaded; the depth can only be checked on the
    // finished tree.
    CheckGpxFileSize(path, kMaxGpxDocumentSize);
    std::wstring reason;
    if (!m_Document->Load(path, reason))
        throw Error{reason};
    CheckGpxDepth(m_Document->Root());
    m_Root = m_Document->Root().SelectSingleNode(L"gpx");
}

const platform::CXmlNode& CGPXFileReader::CheckedRoot() const
{
    if (m_Root.IsNull())
        throw Error{L"The file has no gpx element"};
    return m_Root;
}

bool CGPXFileReader::IsOwnWaypointFile() const
{
    if (m_Root.IsNull())
        return false;
    const platform::CXmlNode metadata = m_Root.SelectSingleNode(L"metadata");
    if (metadata.IsNull())
        return false;
    const platform::CXmlNode desc = metadata.SelectSingleNode(L"desc");
    // The text must equal the marker exactly, including case and white space.
    return !desc.IsNull() && desc.Text() == kOwnFileMarker;
}

CGPXWaypointIterator CGPXFileReader::GetWaypoints() const
{
    return CGPXWaypointIterator(CheckedRoot().SelectNodes(L"wpt"));
}

CGPXTrack* CGPXFileReader::GetFirstTrack()
{
    // The reader holds a single track position, so a second walk restarts the first. Tracks and
    // their parts keep a plain pointer to the reader, which must outlive them.
    m_Tracks = CheckedRoot().SelectNodes(L"trk");
    m_TrackIndex = 0;
    return new CGPXTrack(m_Tracks.empty() ? platform::CXmlNode() : m_Tracks[0], this);
}

CGPXTrack* CGPXFileReader::GetNextTrack()
{
    if (m_TrackIndex < m_Tracks.size())
        ++m_TrackIndex;
    return new CGPXTrack(m_TrackIndex < m_Tracks.size() ? m_Tracks[m_TrackIndex] : platform::CXmlNode(), this);
}
