// CElementTypes: the names of Garmin map-object types (points, polylines and polygons), read once
// at start from the built-in "Types" resource, for the context menu and the list of point types
// met without an icon. Types it does not know get a translated "Unknown type (n)".
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

class CElementTypes {
public:
    // Finds the built-in resource "Types" and reads it; does nothing when it is missing.
    void LoadFromResource();
    // Reads an element-type list: 8-bit text, one entry per line. A zero byte ends it.
    void Load(std::span<const uint8_t> text);

    // type = major << 8 | subtype.
    std::wstring GetPointTypeName(unsigned type) const;
    std::wstring GetPolylineTypeName(unsigned type) const;
    std::wstring GetPolygonTypeName(unsigned type) const;

private:
    struct CMajor {
        std::wstring name;
        std::map<uint8_t, std::wstring> subtypes;
    };

    std::map<uint8_t, CMajor> m_points;
    std::map<uint8_t, std::wstring> m_polylines;
    std::map<uint8_t, std::wstring> m_polygons;
};

// The name of an entry line: the text after its first TAB up to the end of the line (CR, LF or a
// zero byte, or the end of the text), converted from the ANSI code page; empty without a TAB.
std::wstring ReadTypeNameAfterTab(std::span<const uint8_t> line);
