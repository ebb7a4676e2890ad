#include "tracks/Waypoints.h"

#include "display/IListAcceptor.h"
#include "display/IPainter.h"
#include "foundation/Formatting.h"
#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/TranslationDictionary.h"
#include "platform/RegularFile.h"
#include "platform/controls/MessageBox.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// Ids of every record made with the main constructor, whatever list it is for; 0 is left
// to the default record, so a real id is never 0.
std::atomic<int> g_NextPointId{0};

// Now as a FILETIME count: 100-ns intervals since 1601-01-01 UTC.
double FileTimeNow()
{
    using namespace std::chrono;
    const int64_t sinceUnix = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    const uint64_t ft = static_cast<uint64_t>(sinceUnix + 116444736000000000LL);
    return static_cast<double>(static_cast<uint32_t>(ft >> 32)) * 4294967296.0 +
           static_cast<double>(static_cast<uint32_t>(ft));
}

// Degrees compared exactly, as doubles compare: 0.0 and -0.0 are the same position.
using PositionKey = std::pair<uint64_t, uint64_t>;

uint64_t Bits(double value)
{
    value += 0.0; // -0.0 becomes 0.0
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

PositionKey KeyOf(const CWaypoints::CPoint& p)
{
    return {Bits(p.m_dLat), Bits(p.m_dLon)};
}

struct PositionKeyHash {
    size_t operator()(const PositionKey& key) const
    {
        return std::hash<uint64_t>()(key.first * 0x9E3779B97F4A7C15ULL ^ key.second);
    }
};

// The position as a waypoint file keeps it (a .wpt eight decimals, a GPX file twelve): a point
// read back from the file has the same one. Fewer decimals than the file's would part a point
// from its own copy where the file's last decimal rounds up a place.
std::string StoredPosition(const CWaypoints::CPoint& p, int decimals)
{
    return FormatDoubleA(p.m_dLat, decimals) + ',' + FormatDoubleA(p.m_dLon, decimals);
}

// A copy for another list, keeping the id. The inside flag is not read: the GPS thread may be
// writing it, and a point starts outside in a list of its own.
CWaypoints::CPoint MergedCopy(const CWaypoints::CPoint& p)
{
    CWaypoints::CPoint copy;
    copy.m_dLon = p.m_dLon;
    copy.m_dLat = p.m_dLat;
    copy.m_Position = p.m_Position;
    copy.m_Name = p.m_Name;
    copy.m_iId = p.m_iId;
    copy.m_dCreationTime = p.m_dCreationTime;
    copy.m_iRadius = p.m_iRadius;
    copy.m_iAltitude = p.m_iAltitude;
    copy.m_Tags = p.m_Tags;
    return copy;
}

std::wstring Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

const CWaypoints::CPoint& EmptyPoint()
{
    // Read-only: nobody can write into it and so change what a later miss hands out.
    static const CWaypoints::CPoint empty(0.0, 0.0, 0, std::wstring());
    return empty;
}

} // namespace

CWaypoints::CPoint::CPoint(double lon, double lat, int altitude, const std::wstring& name)
    : m_iId(++g_NextPointId), m_dCreationTime(FileTimeNow()), m_iAltitude(altitude)
{
    SetDegrees(lon, lat);
    SetName(name);
}

CWaypoints::CPoint& CWaypoints::CPoint::operator=(const CPoint& other)
{
    if (this != &other) {
        const int id = m_iId;
        m_dLon = other.m_dLon;
        m_dLat = other.m_dLat;
        m_Position = other.m_Position;
        m_Name = other.m_Name;
        m_dCreationTime = other.m_dCreationTime;
        m_iRadius = other.m_iRadius;
        m_bInside = other.m_bInside;
        m_iAltitude = other.m_iAltitude;
        m_Tags = other.m_Tags;
        m_iId = id;
    }
    return *this;
}

void CWaypoints::CPoint::CopyTags(const CPoint& other)
{
    m_iRadius = other.m_iRadius;
    m_bInside = other.m_bInside;
    m_Tags = other.m_Tags;
}

void CWaypoints::CPoint::SetName(const std::wstring& name)
{
    // Commas separate the fields of the .wpt format.
    m_Name = name;
    for (wchar_t& c : m_Name)
        if (c == L',')
            c = L'.';
}

void CWaypoints::CPoint::SetDegrees(double lon, double lat)
{
    m_dLon = lon;
    m_dLat = lat;
    m_Position = GeoPoint{DegreesToUnits(lon), DegreesToUnits(lat)};
}

bool CWaypoints::IsGpxName(const std::wstring& name)
{
    if (name.size() < 4)
        return false;
    static const wchar_t ext[] = L".gpx";
    for (size_t i = 0; i < 4; ++i) {
        wchar_t c = name[name.size() - 4 + i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != ext[i])
            return false;
    }
    return true;
}

bool CWaypoints::Load(const std::wstring& path)
{
    // The file is read into a list of its own: the GPS thread, which checks the proximity of
    // the shared list under the lock, only waits for the swap, and a message about the file
    // is shown with the lock free.
    std::list<CPoint> points;
    std::wstring reason;
    const bool gpx = IsGpxName(path);
    bool own = true; // a .wpt file is always one of the program's own
    CReadState state;
    const bool read = ReadFile(path, points, own, reason, state);
    if (!read) {
        // What was read is not the file's content: writing it back would destroy the file.
        points.clear();
        own = false;
    }
    {
        CGlobalLock lock;
        m_Points.swap(points);
        m_FileName = path;
        m_bOwnFile = own;
        m_bWriteErrorShown = false;
        m_Refused = read ? std::wstring() : reason;
        m_bRetryRead = !read && state.retry;
        m_Stamp = platform::GetFileStamp(path);
        m_bUnsavedShown = false;
    }
    points.clear(); // the former list goes without the lock
    if (!read)
        ReportReadError(gpx, reason);
    return read;
}

bool CWaypoints::ReadFile(const std::wstring& path, std::list<CPoint>& points, bool& ownFile, std::wstring& reason,
                          CReadState& state)
{
    if (!IsGpxName(path))
        return ReadWpt(path, points, reason, &state);
    state = CReadState();
    // What is not there or cannot be opened now may be there later; a missing GPX file in a
    // folder that exists is no waypoint file of the program's.
    std::wstring why;
    platform::FileCheck check = platform::FileCheck::Refused;
    if (std::FILE* f = platform::OpenRegularFile(path, why, &check)) {
        std::fclose(f);
    } else if (check != platform::FileCheck::Missing || !platform::FolderOfFileExists(path)) {
        state.retry = true;
        reason = check == platform::FileCheck::Missing ? path + L": " + Tr(L"the folder of the file does not exist") : why;
        return false;
    }
    if (ReadGpx(path, points, ownFile, reason))
        return true;
    // The person is told which file is broken, not only where.
    if (reason.compare(0, path.size(), path) != 0)
        reason = path + L": " + reason;
    return false;
}

void CWaypoints::TellUnsaved(const std::wstring& reason)
{
    if (m_bUnsavedShown)
        return;
    m_bUnsavedShown = true;
    // A file that may read later (a card put back) takes in what was added meanwhile: the
    // person is told so, not that it is lost at the end.
    const std::wstring kept =
        m_bRetryRead ? Tr(L"The waypoints are not saved to this file until it can be read: what you add or change now "
                          L"is kept in memory and joined with the file at the first change after it reads, or lost "
                          L"when the program ends before. ")
                     : Tr(L"The waypoints are not saved to this file: what you add or change now is kept only until the "
                          L"program ends. ");
    platform::MessageBox(nullptr,
                         reason + L"\n" + kept +
                             Tr(L"To keep it, save the waypoints into another file with \"Export as GPX\" or \"Export "
                                L"as WPT\" (Waypoints, Import/Export)."),
                         Tr(L"Waypoints not saved"), platform::MB_ICONWARNING);
}

bool CWaypoints::TakeInFile()
{
    std::list<CPoint> points;
    std::wstring reason;
    bool own = true;
    CReadState state;
    bool read = ReadFile(m_FileName, points, own, reason, state);
    if (read && !own) {
        // A GPX file of another program has appeared there: it is imported, never replaced.
        read = false;
        reason = m_FileName + L": " + Tr(L"This isn't a tolmo file. Please use the import function.");
        state.retry = false;
    }
    if (!read) {
        {
            CGlobalLock lock;
            m_bOwnFile = false;
        }
        m_Refused = reason;
        m_bRetryRead = state.retry;
        points.clear();
        TellUnsaved(reason);
        return false;
    }
    // The file's points in its order, then what is here that the file does not hold. The same
    // position as the file keeps it counts as the same point; such a point
    // stays the record here, with its id (the navigation target, an open dialog) and its
    // edits. Only this thread changes the list, so it is read without the lock.
    const int decimals = IsGpxName(m_FileName) ? 12 : 8;
    std::unordered_map<std::string, std::vector<const CPoint*>> here;
    here.reserve(m_Points.size());
    for (auto it = m_Points.rbegin(); it != m_Points.rend(); ++it)
        if (!std::isnan(it->m_dLat) && !std::isnan(it->m_dLon))
            here[StoredPosition(*it, decimals)].push_back(&*it); // the first of a position last, taken first
    std::unordered_set<const CPoint*> taken;
    std::list<CPoint> joined;
    for (const CPoint& p : points) {
        const CPoint* mine = nullptr;
        if (!std::isnan(p.m_dLat) && !std::isnan(p.m_dLon)) {
            const auto found = here.find(StoredPosition(p, decimals));
            if (found != here.end() && !found->second.empty()) {
                mine = found->second.back();
                found->second.pop_back();
                taken.insert(mine);
            }
        }
        joined.push_back(mine ? MergedCopy(*mine) : p); // copies keep their ids
    }
    for (const CPoint& p : m_Points)
        if (!taken.count(&p))
            joined.push_back(MergedCopy(p));
    points.swap(joined);
    joined.clear();
    {
        CGlobalLock lock;
        m_Points.swap(points);
        m_bOwnFile = true;
    }
    points.clear();
    m_Refused.clear();
    m_bRetryRead = false;
    return true;
}

void CWaypoints::WriteBack()
{
    if (m_FileName.empty())
        return;
    if (!m_bOwnFile) {
        if (m_Refused.empty())
            return; // a file of another program, or no working file: never written
        if (!m_bRetryRead) {
            TellUnsaved(m_Refused);
            return;
        }
        // The card may be back: the file is written only once it has been read whole.
        if (!TakeInFile())
            return;
    } else {
        // A file that is there now but is not the one last read or written (the load found
        // none and a card was put in, another card, a copy from the desktop) holds points of
        // its own that a write would destroy. One that has gone is made again.
        const platform::FileStamp now = platform::GetFileStamp(m_FileName);
        if (m_Stamp && now.exists && now != *m_Stamp && !TakeInFile())
            return;
    }
    std::wstring why;
    if (platform::IsReadOnlyFile(m_FileName, why)) {
        TellUnsaved(why);
        return;
    }
    if (Save(m_FileName)) {
        if (m_Stamp)
            m_Stamp = platform::GetFileStamp(m_FileName);
        m_bUnsavedShown = false;
    }
}

void CWaypoints::ReportReadError(bool gpx, const std::wstring& reason)
{
    platform::MessageBox(nullptr, Tr(L"Error while reading waypoints: ") + reason,
                         Tr(gpx ? L"GPX read error" : L"WPT read error"), platform::MB_ICONWARNING);
}

void CWaypoints::ReportWriteError(const std::wstring& text, const std::wstring& caption) const
{
    if (m_bWriteErrorShown)
        return;
    m_bWriteErrorShown = true;
    platform::MessageBox(nullptr, text, caption, platform::MB_ICONWARNING);
}

bool CWaypoints::Save(const std::wstring& fileName)
{
    if (fileName.empty())
        return false;
    // Both writers fill a replacement of the file; the old one stays whole until the new one
    // is complete, so a full disk or a crash in the middle loses no waypoint.
    return IsGpxName(fileName) ? SaveGpx(fileName) : SaveWpt(fileName);
}

void CWaypoints::BeginUpdate()
{
    if (m_iLockCount == 0)
        m_bModified = false;
    ++m_iLockCount;
}

void CWaypoints::EndUpdate()
{
    if (m_iLockCount <= 0)
        return; // an unpaired end must not drive the count below zero
    if (--m_iLockCount == 0 && m_bModified)
        WriteBack();
}

void CWaypoints::MarkModified()
{
    if (m_iLockCount > 0) {
        m_bModified = true;
        return;
    }
    WriteBack();
}

int CWaypoints::AddPoint(int x, int y, int altitude, const std::wstring& name, int radius)
{
    CPoint point(UnitsToDegrees(x), UnitsToDegrees(y), altitude, name);
    int id;
    {
        CGlobalLock lock;
        m_Points.push_back(point);
        m_Points.back().m_iRadius = radius;
        id = m_Points.back().m_iId;
    }
    MarkModified();
    return id;
}

int CWaypoints::InsertPoint(const CPoint& point)
{
    {
        CGlobalLock lock;
        m_Points.push_back(point);
    }
    MarkModified();
    return point.m_iId;
}

void CWaypoints::Merge(const CWaypoints& other)
{
    if (&other != this) {
        // One pass over each list with the positions here in a hash set; the new points are
        // gathered outside the lock and joined to the list in one splice under it. Only this
        // thread changes positions, so reading them needs no lock.
        std::unordered_set<PositionKey, PositionKeyHash> here;
        here.reserve(m_Points.size() + other.m_Points.size());
        for (const CPoint& p : m_Points)
            if (!std::isnan(p.m_dLat) && !std::isnan(p.m_dLon))
                here.insert(KeyOf(p));
        std::list<CPoint> added;
        for (const CPoint& incoming : other.m_Points) {
            // A position that is no number equals nothing, as with the comparison of doubles.
            const bool comparable = !std::isnan(incoming.m_dLat) && !std::isnan(incoming.m_dLon);
            if (!comparable || here.insert(KeyOf(incoming)).second)
                added.push_back(MergedCopy(incoming));
        }
        CGlobalLock lock;
        m_Points.splice(m_Points.end(), added);
    }
    // Merging a list into itself appends nothing; every point already is here.
    MarkModified();
}

std::list<CWaypoints::CPoint>::iterator CWaypoints::Find(int id)
{
    for (auto it = m_Points.begin(); it != m_Points.end(); ++it)
        if (it->m_iId == id)
            return it;
    return m_Points.end();
}

std::list<CWaypoints::CPoint>::const_iterator CWaypoints::Find(int id) const
{
    for (auto it = m_Points.begin(); it != m_Points.end(); ++it)
        if (it->m_iId == id)
            return it;
    return m_Points.end();
}

const CWaypoints::CPoint& CWaypoints::GetPoint(int id) const
{
    auto it = Find(id);
    return it == m_Points.end() ? EmptyPoint() : *it;
}

CWaypoints::CPoint* CWaypoints::GetPointForEdit(int id)
{
    auto it = Find(id);
    return it == m_Points.end() ? nullptr : &*it;
}

GeoPoint CWaypoints::GetPointPosition(int id) const
{
    auto it = Find(id);
    return it == m_Points.end() ? GeoPoint{0, 0} : it->m_Position;
}

std::wstring CWaypoints::GetPointName(int id) const
{
    auto it = Find(id);
    return it == m_Points.end() ? std::wstring() : it->m_Name;
}

void CWaypoints::MovePoint(int id, int x, int y)
{
    {
        CGlobalLock lock;
        auto it = Find(id);
        if (it == m_Points.end())
            return;
        it->SetDegrees(UnitsToDegrees(x), UnitsToDegrees(y));
    }
    MarkModified();
}

void CWaypoints::DeletePoint(int id)
{
    {
        CGlobalLock lock;
        auto it = Find(id);
        if (it == m_Points.end())
            return;
        m_Points.erase(it);
    }
    MarkModified();
}

int CWaypoints::FindNearestPoint(const GeoPoint& position, double maxDistance) const
{
    double best = maxDistance;
    int result = -1;
    for (const CPoint& p : m_Points) {
        const int d = GetFlatDistance(position, p.m_Position);
        if (d < best) {
            best = d;
            result = p.m_iId;
        }
    }
    return result;
}

void CWaypoints::EnumPointsNear(IListAcceptor& acceptor, const GeoPoint& position, int maxDistance) const
{
    for (const CPoint& p : m_Points)
        if (GetFlatDistance(position, p.m_Position) < maxDistance)
            acceptor.AddItem(p.m_Name.c_str(), p.m_iId);
}

void CWaypoints::EnumPoints(IListAcceptor2& acceptor) const
{
    wchar_t text[64];
    for (const CPoint& p : m_Points) {
        const int row = acceptor.AddItem(p.m_Name.c_str(), p.m_iId, 0, 0);
        std::swprintf(text, sizeof text / sizeof text[0], L"%f", p.m_dLat);
        acceptor.AddItem(text, row, 2, 0);
        std::swprintf(text, sizeof text / sizeof text[0], L"%f", p.m_dLon);
        acceptor.AddItem(text, row, 3, 0);
    }
}

void CWaypoints::Paint(IPainter& painter, const GeoPoint* position) const
{
    for (const CPoint& p : m_Points) {
        unsigned type = kWaypointType;
        if (position && p.m_iRadius != 0 && GetFlatDistance(*position, p.m_Position) < p.m_iRadius)
            type = kWaypointInsideType;
        painter.PaintPoint(type, p.m_Position, p.m_Name.c_str());
    }
}

bool CWaypoints::CheckProximity(int x, int y)
{
    const GeoPoint here{x, y};
    bool entered = false;
    for (CPoint& p : m_Points) {
        if (p.m_iRadius == 0)
            continue;
        const int d = GetFlatDistance(here, p.m_Position);
        if (!p.m_bInside && d < p.m_iRadius) {
            p.m_bInside = true;
            entered = true;
        } else if (p.m_bInside && static_cast<int64_t>(d) > 2 * static_cast<int64_t>(p.m_iRadius)) {
            p.m_bInside = false;
        }
    }
    return entered;
}

int CWaypoints::SearchTemplatePoints()
{
    m_TemplateIds.clear();
    for (const CPoint& p : m_Points)
        if (!p.m_Name.empty() && p.m_Name[0] == kTemplatePrefix)
            m_TemplateIds.push_back(p.m_iId);
    return static_cast<int>(m_TemplateIds.size());
}

const CWaypoints::CPoint& CWaypoints::GetSearchResult(size_t index) const
{
    if (index < m_TemplateIds.size())
        return GetPoint(m_TemplateIds[index]);
    return EmptyPoint();
}
