/*
 * Keeps a list of opened map files in step with one binary setting and turns that list, for each
 * view, into one level and a draw list. Init or Load fills m_entries; adding, toggling and
 * removing change it and write the setting back at once. PrepareView must run before the drawing
 * calls, because it sets the painter, the level and the draw list that they read. The draw list
 * holds bare pointers into m_entries, so whatever erases a listed entry has to drop its pointer
 * first.
 */
#include "vectormap/Atlas.h"

#include <cwchar>

#include "display/IListAcceptor.h"
#include "display/IPainter.h"
#include "display/IStatusPainter.h"
#include "foundation/TextCodec.h"
#include "foundation/TranslationDictionary.h"
#include "vectormap/LevelChoice.h"

namespace {

const wchar_t* const kValue = L"Atlas";
const wchar_t* const kDefault = L"AtlasDef";

// Edges count as inside, so two equal rectangles each lie inside the other. PrepareView therefore
// never keeps two maps with the same bounds.
bool Inside(const GeoRect& inner, const GeoRect& outer)
{
    return inner.minLon >= outer.minLon && inner.minLat >= outer.minLat && inner.maxLon <= outer.maxLon &&
           inner.maxLat <= outer.maxLat;
}

// Low byte first: 07 00 00 00 gives 7. The casts come before the shifts because a byte of 0x80 or
// more shifted by 24 would not fit a signed int.
uint32_t U32(const uint8_t* p)
{
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The bytes of a value and its type; empty when it is missing or holds no bytes.
std::vector<uint8_t> ReadValue(platform::HKEY key, const std::wstring& name, uint32_t& type)
{
    uint32_t size = 0;
    // The first query has no buffer and only asks for the size; the second fetches the bytes and
    // may report fewer, hence the resize after it.
    if (platform::RegQueryValue(key, name, &type, nullptr, &size) != platform::ERROR_SUCCESS || size == 0)
        return {};
    std::vector<uint8_t> data(size);
    if (platform::RegQueryValue(key, name, &type, data.data(), &size) != platform::ERROR_SUCCESS)
        return {};
    data.resize(size);
    return data;
}

} // namespace

void CAtlas::Init(platform::HKEY key)
{
    m_key = key;
    Load();
}

void CAtlas::Load()
{
    uint32_t type = 0;
    std::vector<uint8_t> data = ReadValue(m_key, kValue, type);
    if (data.empty())
        data = ReadValue(m_key, kDefault, type);
    // Leaves before the clearing below, so a missing value or one of another type keeps the list
    // as it was.
    if (data.empty() || type != platform::REG_BINARY)
        return;
    // Goes before the entries, whose files it points into.
    m_drawList.clear();
    m_entries.clear();
    size_t pos = 0;
    // The subtraction cannot wrap: a record is accepted only if it fits, so pos never passes the
    // end.
    while (data.size() - pos >= 4) {
        const uint32_t n = U32(&data[pos]);
        // n counts the path's UTF-16 units, its terminator and the enabled flag.
        if (n < 2 || n > (data.size() - pos - 4) / 2)
            break;
        // For the path "a.img" n is 7: ten bytes of path, two of terminator, then the flag at
        // offset 12. With the four bytes of the count, pos moves on by 18.
        const uint8_t* record = &data[pos + 4];
        std::wstring path = Utf16LEToWide(record, 2 * (n - 2));
        const uint8_t* flag = record + 2 * (n - 1);
        const bool enabled = (flag[0] | flag[1]) != 0;
        pos += 4 + 2 * static_cast<size_t>(n);

        // The file is opened in its place in the list and taken out again if that fails, so the
        // records after a bad one are still read.
        CAtlasEntry& entry = m_entries.emplace_back();
        entry.enabled = enabled;
        if (!entry.file.Open(path) || !entry.file.HoldsMap())
            m_entries.pop_back();
    }
}

void CAtlas::Save()
{
    std::vector<uint8_t> data;
    for (const CAtlasEntry& entry : m_entries) {
        const std::vector<uint8_t> path = WideToUtf16LE(entry.file.GetFileName());
        // Counts UTF-16 units, not characters or bytes, plus two for the terminator and the flag.
        // Load relies on the same sum to find the next record.
        const uint32_t n = static_cast<uint32_t>(path.size() / 2 + 2);
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(n >> (8 * i)));
        data.insert(data.end(), path.begin(), path.end());
        Put16(data, 0);
        Put16(data, entry.enabled ? 1 : 0);
    }
    // An empty list is a value of no bytes, so that the next start falls back to "AtlasDef".
    platform::RegSetValue(m_key, kValue, platform::REG_BINARY, data.empty() ? nullptr : data.data(),
                          static_cast<uint32_t>(data.size()));
}

bool CAtlas::AddMap(const std::wstring& path, IPainter& painter)
{
    // Set before the search so that the early return already carries its reason.
    m_addFailure = AddFailure::Listed;
    for (const CAtlasEntry& entry : m_entries)
        if (entry.file.GetFileName() == path)
            return false;
    CAtlasEntry& entry = m_entries.emplace_back();
    if (!entry.file.Open(path)) {
        m_entries.pop_back();
        m_addFailure = AddFailure::NotOpened;
        return false;
    }
    // A file of type definitions alone has no area: listed, it would move the view to 0N 0E and
    // come back at every start.
    if (!entry.file.HoldsMap()) {
        m_entries.pop_back();
        m_addFailure = AddFailure::NoMap;
        return false;
    }
    m_addFailure = AddFailure::None;
    Save();
    const GeoRect bounds = entry.file.GetBounds();
    if (!painter.IsRectVisible(bounds))
        painter.SetCenter(entry.file.GetCentre(), true);
    MenuChanged();
    return true;
}

void CAtlas::ToggleEnabled(int mapId)
{
    if (CAtlasEntry* entry = Find(mapId)) {
        entry->enabled = !entry->enabled;
        Save();
    }
}

void CAtlas::RemoveMap(int mapId)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->file.GetMapId() != mapId)
            continue;
        // The draw list must not keep pointing at the closed file.
        std::erase(m_drawList, &it->file);
        // The iterator is dead after this, so the loop must end here; only the first entry with
        // the id is removed.
        m_entries.erase(it);
        Save();
        MenuChanged();
        return;
    }
}

void CAtlas::RemoveAll()
{
    m_drawList.clear();
    m_entries.clear();
    Save();
    MenuChanged();
}

CIMGFile& CAtlas::GetMapById(int mapId)
{
    if (CAtlasEntry* entry = Find(mapId))
        return entry->file;
    // Gives callers a valid reference even for an unknown id.
    static CIMGFile empty;
    return empty;
}

void CAtlas::ListMaps(IListAcceptor& acceptor)
{
    for (const CAtlasEntry& entry : m_entries)
        acceptor.AddItem(ListText(entry).c_str(), entry.file.GetMapId());
}

void CAtlas::UpdateListItem(int mapId, IListAcceptor& acceptor)
{
    if (CAtlasEntry* entry = Find(mapId))
        acceptor.UpdateSelectedItem(ListText(*entry).c_str());
}

void CAtlas::PrepareView(unsigned scale, IPainter& painter, IStatusPainter* status)
{
    m_scale = scale;
    m_painter = &painter;
    m_chosen = kNoLevel;

    // Counts with the same conditions as the reading loop below, so the progress total matches the
    // number of steps.
    int reading = 0;
    for (CAtlasEntry& entry : m_entries)
        if (entry.enabled && painter.IsRectVisible(entry.file.GetBounds()) && entry.file.NeedsParsing())
            ++reading;
    if (reading > 0 && status) {
        const wchar_t* source = reading == 1 ? L"Reading a map" : L"Reading %d maps";
        const wchar_t* format = Translate(GetTranslationDictionary(), source);
        // A translation is a file from outside: it may only use the conversions of its source.
        if (!SameFormatArguments(source, format))
            format = source;
        wchar_t text[256];
        // A negative result means that the text did not fit the 256 characters or could not be
        // converted; the source text is used then.
        if (std::swprintf(text, 256, format, reading) < 0)
            std::swprintf(text, 256, source, reading);
        status->SetText(text);
        status->SetProgressTotal(0, static_cast<unsigned>(reading));
    }

    for (CAtlasEntry& entry : m_entries) {
        if (!entry.enabled || !painter.IsRectVisible(entry.file.GetBounds()))
            continue;
        if (status && entry.file.NeedsParsing()) {
            entry.file.ReadSubdivisions(status, 1);
            status->StepProgress(0);
        }
        // Asked after the subdivisions are read. Each map's offer is merged into one common level,
        // and maps that offer none leave it alone.
        const unsigned level = entry.file.GetLevelForScale(scale, painter);
        if (level != kNoLevel)
            m_chosen = levels::Merge(m_chosen, level, scale);
    }

    m_drawList.clear();
    // A level of 24 bits has a step of 1 unit, one of 18 bits a step of 64. At scale 4000 the
    // limit is 100, so 18 bits is refused and 17 bits (128) passes. The test for 24 also keeps
    // kNoLevel (100) out of the shift, where the count would be out of range.
    const unsigned units = m_chosen <= 24 ? 1u << (24 - m_chosen) : 0u;
    if (units < scale / 40) {
        m_chosen = 0; // nothing is detailed enough to draw at this scale
        return;
    }

    GeoRect view;
    painter.GetViewRect(view);
    for (CAtlasEntry& entry : m_entries) {
        if (!entry.enabled || !painter.IsRectVisible(entry.file.GetBounds()))
            continue;
        CIMGFile* candidate = &entry.file;
        // Maps whose own best level differs from the common one are not drawn in this view.
        if (candidate->GetLevelForScale(scale, painter) != m_chosen)
            continue;
        const GeoRect bounds = candidate->GetBounds();
        bool keep = true;
        // A map already listed that lies inside the new one either hides it (when the whole view
        // lies inside the smaller map) or gives way to it.
        for (auto it = m_drawList.begin(); it != m_drawList.end();) {
            const GeoRect listed = (*it)->GetBounds();
            if (Inside(listed, bounds)) {
                // With a listed map over longitudes 9 to 12 and a new one over 0 to 20, a view of
                // 10 to 11 keeps the listed map, while a view of 8 to 13 replaces it with the new
                // one (latitudes alike).
                if (Inside(view, listed)) {
                    keep = false;
                } else {
                    // erase returns the next element, so the step at the end of the loop must be
                    // skipped.
                    it = m_drawList.erase(it);
                    continue;
                }
            }
            ++it;
        }
        // A small map that comes after a larger one is added behind it and so is drawn later.
        if (keep)
            m_drawList.push_back(candidate);
    }
}

void CAtlas::Draw(uint8_t kind, bool direct)
{
    if (!m_painter)
        return;
    // A search walks every map chosen for it: a map's stored bounds may fall as short of its
    // objects as those of its subdivisions, which prune the search by bounds that hold them.
    const bool search = m_painter->PrunesByHeldBounds();
    for (CIMGFile* file : m_drawList)
        if (search || m_painter->IsRectVisible(file->GetBounds()))
            file->Draw(*m_painter, m_chosen, kind, direct);
}

void CAtlas::DrawMapOutlines(IPainter& painter)
{
    for (CAtlasEntry& entry : m_entries) {
        if (!entry.enabled)
            continue;
        const GeoRect b = entry.file.GetBounds();
        if (!painter.IsRectVisible(b))
            continue;
        const std::vector<uint8_t> bits = entry.file.GetLevels(painter);
        // With a first level of 18 bits, a chosen level of 16 gives an outline and one of 18 does
        // not. The 0 that PrepareView sets when it refuses a level brings out the outlines, while
        // kNoLevel suppresses them.
        if (bits.empty() || m_chosen >= bits.front())
            continue;
        const std::wstring path = entry.file.GetFileName();
        const size_t slash = path.find_last_of(L"\\/");
        const std::wstring label = slash == std::wstring::npos ? path : path.substr(slash + 1);
        painter.StartPolygon(255, label.c_str());
        painter.AddPoint(GeoPoint(b.minLon, b.minLat));
        painter.AddPoint(GeoPoint(b.maxLon, b.minLat));
        painter.AddPoint(GeoPoint(b.maxLon, b.maxLat));
        painter.AddPoint(GeoPoint(b.minLon, b.maxLat));
        // Repeats the first corner to close the frame.
        painter.AddPoint(GeoPoint(b.minLon, b.minLat));
        painter.FinishObject();
    }
}

void CAtlas::ReleaseObjectsOutside(const GeoRect& rect)
{
    for (CIMGFile* file : m_drawList)
        file->ReleaseObjectsOutside(rect);
}

// The pointer stays good while other entries come and go, but not after its own entry is removed
// or the list is loaded again.
CAtlasEntry* CAtlas::Find(int mapId)
{
    for (CAtlasEntry& entry : m_entries)
        if (entry.file.GetMapId() == mapId)
            return &entry;
    return nullptr;
}

std::wstring CAtlas::ListText(const CAtlasEntry& entry) const
{
    return (entry.enabled ? L"+ " : L"- ") + entry.file.GetFileName();
}

void CAtlas::MenuChanged()
{
    if (m_menuUpdate)
        m_menuUpdate();
}
