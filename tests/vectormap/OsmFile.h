// The OSM files that the IMG fixtures were compiled from, read back as the truth to check the
// decoded maps against.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "foundation/GeoPoint.h"

namespace imgtest {

// Loads an OSM XML file into plain structs and measures the area its nodes cover. Load parses the
// whole document, then fills the bounds, the node map and the way list. Ways hold only node ids,
// so a way's shape comes from looking each id up in the node map, and Point() turns the stored
// degrees into a GeoPoint, longitude first.
struct OsmNode {
    int64_t id = 0;
    double lat = 0, lon = 0;
    std::map<std::string, std::string> tags;
    GeoPoint Point() const { return GeoPoint(lon, lat); }
};

struct OsmWay {
    int64_t id = 0;
    // Ids in file order; Load does not check that they exist in OsmFile::nodes.
    std::vector<int64_t> nodes;
    std::map<std::string, std::string> tags;
};

struct OsmFile {
    std::map<int64_t, OsmNode> nodes;
    std::vector<OsmWay> ways;
    double minLat = 0, minLon = 0, maxLat = 0, maxLon = 0; // the <bounds> element

    bool Load(const std::string& path)
    {
        pugi::xml_document doc;
        // A file that cannot be read or parsed returns here, before any field is touched.
        if (!doc.load_file(path.c_str()))
            return false;
        pugi::xml_node osm = doc.child("osm");
        if (pugi::xml_node b = osm.child("bounds")) {
            minLat = b.attribute("minlat").as_double();
            minLon = b.attribute("minlon").as_double();
            maxLat = b.attribute("maxlat").as_double();
            maxLon = b.attribute("maxlon").as_double();
        }
        for (pugi::xml_node n : osm.children("node")) {
            OsmNode node;
            node.id = n.attribute("id").as_llong();
            node.lat = n.attribute("lat").as_double();
            node.lon = n.attribute("lon").as_double();
            for (pugi::xml_node t : n.children("tag"))
                node.tags[t.attribute("k").value()] = t.attribute("v").value();
            // Keyed by id, so a repeated id replaces the earlier node.
            nodes[node.id] = node;
        }
        for (pugi::xml_node w : osm.children("way")) {
            OsmWay way;
            way.id = w.attribute("id").as_llong();
            for (pugi::xml_node nd : w.children("nd"))
                way.nodes.push_back(nd.attribute("ref").as_llong());
            for (pugi::xml_node t : w.children("tag"))
                way.tags[t.attribute("k").value()] = t.attribute("v").value();
            ways.push_back(way);
        }
        return true;
    }

    // The extent of every node that a way or a tagged node uses, in GeoPoint units.
    GeoRect DataExtent() const
    {
        // Starts inside out, so the first node sets all four sides; with no nodes it stays
        // inverted.
        GeoRect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        auto grow = [&](const OsmNode& n) {
            GeoPoint p = n.Point();
            r.minLon = std::min(r.minLon, p.lon); r.maxLon = std::max(r.maxLon, p.lon);
            r.minLat = std::min(r.minLat, p.lat); r.maxLat = std::max(r.maxLat, p.lat);
        };
        for (const auto& [id, n] : nodes)
            grow(n);
        return r;
    }
};

} // namespace imgtest
