// Where the IMG fixtures compiled by mkgmap and their OSM sources are.
#pragma once

#include <filesystem>
#include <string>

namespace imgtest {

inline std::string FixturePath(const std::string& name)
{
    return std::string(TOLMO_TEST_DATA) + "/img/" + name;
}

// The OSM file behind a fixture; the grid town's is generated at build time.
inline std::string OsmPath(const std::string& name)
{
    if (name == "grid.osm")
        return std::string(TOLMO_FIXTURE_DIR) + "/img/grid.osm";
    return FixturePath(name);
}

inline std::wstring Wide(const std::string& s) { return std::filesystem::path(s).wstring(); }

// One unit of a level with that many bits, in GeoPoint units.
inline int32_t Unit(int bits) { return bits >= 30 ? 1 : 1 << (30 - bits); }

} // namespace imgtest
