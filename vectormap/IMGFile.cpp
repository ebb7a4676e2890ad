#include "vectormap/IMGFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "display/IStatusPainter.h"
#include "platform/Paths.h"
#include "vectormap/LittleEndian.h"

namespace {

std::atomic<int> g_nextMapId{0};

constexpr uint32_t kHeaderSize = 0x600;
constexpr uint32_t kDirectoryStart = 0x600;
// Block numbers are 16-bit, so no sound file has more directory entries than blocks: a scan
// that finds more is reading garbage and stops instead of filling memory.
constexpr size_t kMaxEntries = 0x10000;

} // namespace

bool CIMGFile::Open(const std::wstring& path)
{
    m_path = path;
    m_mapId = g_nextMapId++;
    m_entries.clear();
    m_maps.clear();
    if (!m_reader.Open(platform::ToUtf8(path)))
        return false;
    if (!Parse()) {
        m_reader.Close();
        return false;
    }
    return true;
}

bool CIMGFile::Parse()
{
    m_maps.clear();
    m_entries.clear();
    m_maps.push_back(std::make_unique<CIMGMap>(this));
    CIMGMap* current = m_maps.back().get();

    m_reader.SetXor(0);
    uint8_t xorByte = 0;
    if (!m_reader.Read(&xorByte, 0, 1))
        return false;
    m_reader.SetXor(xorByte);

    uint8_t header[kHeaderSize];
    if (!m_reader.Read(header, 0, kHeaderSize))
        return false; // shorter than the header: truncated or not an IMG file
    if (std::memcmp(header + 0x10, "DSKIMG", 6) != 0 || std::memcmp(header + 0x41, "GARMIN", 6) != 0)
        return false;
    unsigned exponent = header[0x61] + header[0x62];
    m_blockSize = exponent < 32 ? (1u << exponent) : 0;
    if (m_blockSize == 0)
        return false; // no block of such a file can be read
    m_dataOffset = img::U32(header + 0x40C);
    const uint64_t fileSize = m_reader.GetFileSize();
    if (m_dataOffset > fileSize)
        return false; // the directory would run past the end of the file

    uint64_t position = kDirectoryStart;
    bool seenUsed = false;
    bool ended = m_dataOffset != 0;
    while (position < m_dataOffset || m_dataOffset == 0) {
        if (position + CIMGFatEntry::kSize > fileSize)
            break;
        if (m_entries.size() >= kMaxEntries)
            return false;
        auto entry = std::make_unique<CIMGFatEntry>(this, m_blockSize);
        if (!entry->Parse(*this, position))
            return false;
        CIMGFatEntry& e = *entry;
        m_entries.push_back(std::move(entry));
        if (e.IsUsed()) {
            seenUsed = true;
            if (e.GetPart() == 0 && current->HasSubfile(e.GetType())) {
                // A subfile type seen again starts the next map of the same file.
                m_maps.push_back(std::make_unique<CIMGMap>(this));
                current = m_maps.back().get();
            }
            current->AddSubfile(e.GetType()).AddFragment(e);
        } else if (m_dataOffset == 0 && seenUsed) {
            ended = true;
            break;
        }
        position += CIMGFatEntry::kSize;
    }
    if (!ended)
        return false; // without a data offset, a directory that never ends is not a directory
    if (!CheckSubfilesInFile())
        return false;

    for (auto& map : m_maps)
        map->OpenSubfiles();
    return true;
}

// Every byte that a subfile says it holds must lie inside the file: a file cut short fails to
// open instead of showing a map with holes.
bool CIMGFile::CheckSubfilesInFile() const
{
    const uint64_t fileSize = m_reader.GetFileSize();
    for (const auto& map : m_maps) {
        for (const auto& [type, subfile] : map->GetSubfiles()) {
            uint64_t needed = subfile.GetDataSize();
            uint64_t covered = 0;
            for (const auto& f : subfile.GetFragments()) {
                for (uint16_t b : f.entry->GetBlocks()) {
                    if (covered >= needed)
                        break;
                    uint64_t inBlock = std::min<uint64_t>(m_blockSize, needed - covered);
                    if (static_cast<uint64_t>(b) * m_blockSize + inBlock > fileSize)
                        return false;
                    covered += inBlock;
                }
            }
        }
    }
    return true;
}

bool CIMGFile::HoldsMap() const
{
    return std::any_of(m_maps.begin(), m_maps.end(), [](const auto& map) { return map->HasSubfile("TRE"); });
}

GeoRect CIMGFile::GetBounds() const
{
    GeoRect bounds;
    bool first = true;
    for (const auto& map : m_maps) {
        // A map without TRE (a gmapsupp's index or style subfiles) has no area of its own.
        if (!map->HasSubfile("TRE"))
            continue;
        const GeoRect& b = map->GetTRE().GetBounds();
        if (first) {
            bounds = b;
            first = false;
        } else {
            bounds.minLon = std::min(bounds.minLon, b.minLon);
            bounds.minLat = std::min(bounds.minLat, b.minLat);
            bounds.maxLon = std::max(bounds.maxLon, b.maxLon);
            bounds.maxLat = std::max(bounds.maxLat, b.maxLat);
        }
    }
    return bounds;
}

GeoPoint CIMGFile::GetCentre() const
{
    GeoRect b = GetBounds();
    return GeoPoint(static_cast<int32_t>((static_cast<int64_t>(b.minLon) + b.maxLon) / 2),
                    static_cast<int32_t>((static_cast<int64_t>(b.minLat) + b.maxLat) / 2));
}

bool CIMGFile::NeedsParsing() const
{
    for (const auto& map : m_maps)
        if (!map->GetTRE().LevelsRead() || !map->GetTRE().SubdivisionsRead())
            return true;
    return false;
}

void CIMGFile::ReadSubdivisions(IStatusPainter* painter, int level)
{
    if (!painter)
        return;
    painter->SetProgressTotal(level, static_cast<unsigned>(m_maps.size()));
    for (auto& map : m_maps) {
        map->GetTRE().ReadSubdivisions(painter, level + 1);
        painter->StepProgress(level);
    }
}

void CIMGFile::ReleaseObjectsOutside(const GeoRect& rect)
{
    for (auto& map : m_maps)
        map->GetTRE().ReleaseObjectsOutside(rect);
}

bool CIMGFile::ExtractSubfiles()
{
    if (m_maps.empty())
        return false;
    bool ok = true;
    const std::string base = platform::ToUtf8(m_path);
    for (const auto& [type, subfile] : m_maps.front()->GetSubfiles()) {
        // The type comes from the file: keep it to letters and digits so the name stays beside
        // the IMG file.
        std::string suffix = type;
        for (char& c : suffix)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
                c = '_';
        std::FILE* out = std::fopen((base + "." + suffix).c_str(), "wb");
        if (!out) {
            ok = false;
            continue;
        }
        std::vector<uint8_t> buffer(64 * 1024);
        const uint32_t size = subfile.GetDataSize(); // never more than the blocks hold
        for (uint32_t done = 0; done < size;) {
            uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(buffer.size()), size - done);
            if (!subfile.Read(buffer.data(), done, n))
                ok = false;
            if (std::fwrite(buffer.data(), 1, n, out) != n) {
                ok = false;
                break;
            }
            done += n;
        }
        if (std::fclose(out) != 0)
            ok = false;
    }
    return ok;
}
