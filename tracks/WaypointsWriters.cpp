// The waypoint list written as XML: GPX waypoint files of the program's own kind, and the
// tagged points exported as new OpenStreetMap nodes.
#include "tracks/Waypoints.h"

#include "foundation/GlobalLock.h"
#include "foundation/TranslationDictionary.h"
#include "platform/controls/MessageBox.h"
#include "tracks/GPXFile.h"
#include "tracks/GPXWriter.h"
#include "tracks/OSMWriter.h"

#include <cwchar>

namespace {

std::wstring Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

// The points as they are now. The files are written from this copy without the lock, so the
// GPS thread never waits for a disk; no message box is shown while the lock is held.
std::list<CWaypoints::CPoint> Snapshot(const std::list<CWaypoints::CPoint>& points)
{
    CGlobalLock lock;
    return points;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

} // namespace

bool CWaypoints::SaveGpx(const std::wstring& fileName) const
{
    const std::list<CPoint> points = Snapshot(m_Points);
    try {
        CGPXWriter writer;
        writer.Open(fileName, WaypointFileCreator());
        for (const CPoint& p : points) {
            CGPXWriter::CWaypointElement& wpt = writer.BeginWaypoint(p.m_dLat, p.m_dLon);
            wpt.SetElevation(static_cast<double>(p.m_iAltitude));
            wpt.AddField(L"name", p.m_Name);
            wpt.SetRadius(p.m_iRadius);
            for (const CStringProp& tag : p.m_Tags)
                wpt.AddOsmTag(tag.GetName(), tag.GetValue());
        }
        writer.Close();
        WriteSucceeded();
        return true;
    } catch (const CGPXFile::Error& error) {
        ReportWriteError(error.m_Message, Tr(L"GPX write error"));
    }
    return false;
}

bool CWaypoints::ExportOsm(const std::wstring& path) const
{
    const std::list<CPoint> points = Snapshot(m_Points);
    int count = 0;
    try {
        COSMWriter writer;
        writer.Open(path, WaypointFileCreator());
        for (const CPoint& p : points) {
            if ((!p.m_Name.empty() && p.m_Name[0] == kTemplatePrefix) || p.m_Tags.empty())
                continue;
            writer.BeginNode(p.m_dLat, p.m_dLon);
            ++count;
            bool hasNameTag = false;
            for (const CStringProp& tag : p.m_Tags) {
                // A name tag, even an empty one, stands in for the point's own name.
                if (tag.GetName() == L"name")
                    hasNameTag = true;
                // A tag without a key or without a value is no tag of OpenStreetMap.
                if (!tag.GetName().empty() && !tag.GetValue().empty())
                    writer.AddTag(tag.GetName(), tag.GetValue());
            }
            // A name made of the date and time says nothing about the place; an unnamed point
            // gets no name tag at all.
            if (!hasNameTag && !p.m_Name.empty() && !IsTimestampName(p.m_Name))
                writer.AddTag(L"name", p.m_Name);
        }
        // The count is told only once the file is complete and in place.
        writer.Close();
    } catch (const CGPXFile::Error& error) {
        platform::MessageBox(nullptr, error.m_Message, Tr(L"OSM write error"), platform::MB_ICONWARNING);
        return false;
    }
    wchar_t text[100];
    // The dictionary keeps only translations with the same conversions as the source text.
    if (std::swprintf(text, sizeof text / sizeof text[0], Tr(L"%d waypoints with OSM tags").c_str(), count) < 0)
        text[99] = L'\0';
    platform::MessageBox(nullptr, text, Tr(L"File written"), platform::MB_ICONWARNING);
    return true;
}

bool CWaypoints::IsTimestampName(const std::wstring& name)
{
    // "%04d.%02d.%02d %02d:%02d:%02d"
    static const wchar_t shape[] = L"dddd.dd.dd dd:dd:dd";
    if (name.size() != 19)
        return false;
    for (size_t i = 0; i < 19; ++i) {
        if (shape[i] == L'd' ? !IsDigit(name[i]) : name[i] != shape[i])
            return false;
    }
    return true;
}
