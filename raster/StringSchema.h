// Templates of the user-defined tile sources: literal text with "%" tokens for a tile's column,
// row, zoom, quadtree key and edges (degrees or spherical Mercator metres), optionally taken at
// another zoom and cut to a substring. A template is parsed once into parts; its text for a
// tile is then a walk over the parts.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// One part of a template. The level and the 24-bit column and row come from a TileKey.
class CSchema {
public:
    virtual ~CSchema() = default;
    virtual std::wstring GetValue(int level, unsigned x, unsigned y) const = 0;
};

// A whole template: its parts, owned, in order; its value is theirs concatenated.
class CStringSchema : public CSchema {
public:
    CStringSchema() = default;
    CStringSchema(const CStringSchema&) = delete;
    CStringSchema& operator=(const CStringSchema&) = delete;
    CStringSchema(CStringSchema&&) = default;
    CStringSchema& operator=(CStringSchema&&) = default;

    // Replaces the parts by those of the text. Any text is accepted: a "%" that starts no
    // token stays in the text as it is.
    void Parse(const std::wstring& text);
    void Clear();
    bool HasParts() const { return !m_parts.empty(); }
    size_t GetPartCount() const { return m_parts.size(); }

    std::wstring GetValue(int level, unsigned x, unsigned y) const override;

private:
    std::vector<std::unique_ptr<CSchema>> m_parts;
};

// Literal text.
class CSimpleStringSchema : public CSchema {
public:
    explicit CSimpleStringSchema(std::wstring text) : m_text(std::move(text)) {}
    std::wstring GetValue(int level, unsigned x, unsigned y) const override;

private:
    std::wstring m_text;
};

// The parts that take "%count,start,zoom" before their token. The tile is first moved to the
// target level (17 - zoom; 18 when no zoom was given, which leaves it as it is); then, when a
// count or a start was given, only the part of the text from start with at most count
// characters is kept.
class CParameterSchema : public CSchema {
public:
    CParameterSchema(int count, int start, int targetLevel)
        : m_count(count), m_start(start), m_targetLevel(targetLevel) {}
    std::wstring GetValue(int level, unsigned x, unsigned y) const override;

protected:
    // The text of the token for the (re-scaled) tile; the count and start are applied after.
    virtual std::wstring GetText(int level, unsigned x, unsigned y) const = 0;

    int m_count;
    int m_start;
    int m_targetLevel;
};

class CXSchema : public CParameterSchema {      // the column
public:
    using CParameterSchema::CParameterSchema;
protected:
    std::wstring GetText(int level, unsigned x, unsigned y) const override;
};

class CYSchema : public CParameterSchema {      // the row
public:
    using CParameterSchema::CParameterSchema;
protected:
    std::wstring GetText(int level, unsigned x, unsigned y) const override;
};

class CTMSYSchema : public CParameterSchema {   // the row counted from the south
public:
    using CParameterSchema::CParameterSchema;
protected:
    std::wstring GetText(int level, unsigned x, unsigned y) const override;
};

class CQRSTSchema : public CParameterSchema {   // quadtree letters, "t" first
public:
    using CParameterSchema::CParameterSchema;
protected:
    std::wstring GetText(int level, unsigned x, unsigned y) const override;
};

class CQKeySchema : public CParameterSchema {   // quadkey digits
public:
    using CParameterSchema::CParameterSchema;
protected:
    std::wstring GetText(int level, unsigned x, unsigned y) const override;
};

// base + factor x level.
class CZoomSchema : public CSchema {
public:
    CZoomSchema(int factor, int base) : m_factor(factor), m_base(base) {}
    std::wstring GetValue(int level, unsigned x, unsigned y) const override;

private:
    int m_factor;
    int m_base;
};

// Tile edges: the offset (0 or 1) is added to the column or row first, so offset 0 is the west
// or north edge and offset 1 the east or south edge.
class CLongitudeSchema : public CSchema {
public:
    explicit CLongitudeSchema(int offset) : m_offset(offset) {}
    std::wstring GetValue(int level, unsigned x, unsigned y) const override;

private:
    int m_offset;
};

class CLatitudeSchema : public CSchema {
public:
    explicit CLatitudeSchema(int offset) : m_offset(offset) {}
    std::wstring GetValue(int level, unsigned x, unsigned y) const override;

private:
    int m_offset;
};

class CLongitude3785Schema : public CSchema {
public:
    explicit CLongitude3785Schema(int offset) : m_offset(offset) {}
    std::wstring GetValue(int level, unsigned x, unsigned y) const override;

private:
    int m_offset;
};

class CLatitude3785Schema : public CSchema {
public:
    explicit CLatitude3785Schema(int offset) : m_offset(offset) {}
    std::wstring GetValue(int level, unsigned x, unsigned y) const override;

private:
    int m_offset;
};

// Reads "count,start,zoom" (each number and its comma optional, one or two digits each) at
// pos, just after a "%". Returns the length from pos to the end of the token when the token
// follows, else 0. The zoom is -1 when none was given.
size_t ParseSchemaParameters(const std::wstring& text, size_t pos, const wchar_t* token,
                             int& count, int& start, int& zoom);
// The token's length when the text at pos begins with it, else 0.
size_t MatchSchemaToken(const std::wstring& text, size_t pos, const wchar_t* token);

// Template values come from user files and become paths below a map's cache folder. A file
// name must be one plain name (no "/" or "\", not "." or ".."); a sub-path must be relative,
// use "/" only, and have no ".." element, so that neither leaves the map's folder.
bool IsSafeTileFileName(const std::wstring& value);
bool IsSafeTileSubPath(const std::wstring& value);
