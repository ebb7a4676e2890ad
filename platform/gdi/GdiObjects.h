// The drawing objects that are selected into a device context: pens, brushes, fonts and
// icons. They are immutable once made and shared by reference, so a style table, a font
// cache and any number of device contexts can hold the same object; it goes away with
// its last holder, never while it is selected.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <cstddef>
#include <memory>
#include <string>

namespace platform::gdi {

class Pen;
class Brush;
class Font;
class Icon;
using PenPtr = std::shared_ptr<const Pen>;
using BrushPtr = std::shared_ptr<const Brush>;
using FontPtr = std::shared_ptr<const Font>;
using IconPtr = std::shared_ptr<const Icon>;

// A pen for outlines and lines. Width 0 and 1 both draw one pixel; wider pens have round
// ends and joins. A dashed pen draws dashes of 18 pixels with gaps of 6 at width 1, and
// proportionally longer ones when wider.
class Pen {
public:
    static PenPtr Create(PenStyle style, int width, Color color);
    static PenPtr Null();

    PenStyle Style() const;
    int Width() const;
    Color GetColor() const;

    struct Impl;
    const Impl& impl() const { return *impl_; }
    explicit Pen(std::unique_ptr<Impl> impl);
    ~Pen();

private:
    std::unique_ptr<Impl> impl_;
};

// A solid brush of one colour, or the null brush that fills nothing.
class Brush {
public:
    static BrushPtr CreateSolid(Color color);
    static BrushPtr Null();

    bool IsNull() const;
    Color GetColor() const;

    struct Impl;
    const Impl& impl() const { return *impl_; }
    explicit Brush(std::unique_ptr<Impl> impl);
    ~Brush();

private:
    std::unique_ptr<Impl> impl_;
};

// What a font is made from, in the terms of a GDI logical font.
struct FontSpec {
    // Positive: the cell height in pixels (ascent plus descent); negative: the em size;
    // 0: a default of 16 pixels cell height.
    int height = 0;
    // 0 is normal (400); 700 is bold.
    int weight = 0;
    // Direction of the text base line in tenths of a degree, counter-clockwise from the
    // x axis; text is rotated about the top-left corner of its cell.
    int escapement = 0;
    // The face; "Tahoma" is served by DejaVu Sans so text measures the same everywhere.
    std::wstring face = L"Tahoma";
    // false draws glyphs without anti-aliasing.
    bool antialiased = true;
};

class Font {
public:
    static FontPtr Create(const FontSpec& spec);

    const FontSpec& Spec() const;
    int CellHeight() const;
    int Ascent() const;
    // The name of the face that actually serves the font.
    std::string ResolvedFamily() const;

    struct Impl;
    const Impl& impl() const { return *impl_; }
    explicit Font(std::unique_ptr<Impl> impl);
    ~Font();

private:
    std::unique_ptr<Impl> impl_;
};

// A picture with transparency, drawn at its natural size (the program's icons are 32 by
// 32 PNG files with an alpha channel).
class Icon {
public:
    // null when the bytes are not a picture that can be decoded.
    static IconPtr FromPng(const void* data, std::size_t size);
    static IconPtr FromFile(const std::string& path);

    int Width() const;
    int Height() const;

    struct Impl;
    const Impl& impl() const { return *impl_; }
    explicit Icon(std::unique_ptr<Impl> impl);
    ~Icon();

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::gdi
