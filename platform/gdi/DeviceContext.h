// A device context: the drawing state (selected pen, brush, font and bitmap, text colour,
// background colour and mode, clip rectangle, stretch mode) and the drawing operations,
// with GDI's pixel rules. A context draws into a window's surface (Surface::GetDC,
// Surface::BeginPaint) or into the bitmap selected into a memory context.
//
// The context keeps one QPainter working on its target from the first drawing call until
// the target is given up, and contexts that share a target share that painter, so a run of
// drawing calls costs no set-up per call. Use a context on one thread at a time.
#pragma once

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace platform::gdi {

// Told of what a context draws while it is set on it, with the objects it draws with: the
// display benchmark draws the same calls with QPainter directly, to see what the layer adds.
class DrawRecorder {
public:
    virtual void FillRect(const Rect& rect, const Brush& brush) = 0;
    virtual void Polygon(const Point* points, int count, const PenPtr& pen, const BrushPtr& brush) = 0;
    virtual void Polyline(const Point* points, int count, const PenPtr& pen) = 0;
    // Text at (x, y) as TextOut places it, in the font (with its escapement) and colour.
    virtual void Text(int x, int y, std::wstring_view text, const FontPtr& font, Color color) = 0;
    virtual void DrawIcon(int x, int y, const Icon& icon) = 0;
    // An ellipse (ellipseWidth < 0) or a rounded rectangle.
    virtual void Rounded(const Rect& rect, int ellipseWidth, int ellipseHeight, const PenPtr& pen,
                         const BrushPtr& brush) = 0;

protected:
    ~DrawRecorder() = default;
};

class DeviceContext {
public:
    // A memory context with no bitmap yet: it measures text, and draws nothing until a
    // bitmap is selected. Every context here is 32 bits deep, so any one is compatible.
    static std::unique_ptr<DeviceContext> CreateMemory();
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // Selecting returns the object selected before. A new context has a black solid pen
    // of width 1, a white solid brush and a normal "Tahoma" font 16 pixels high.
    PenPtr SelectPen(PenPtr pen);
    BrushPtr SelectBrush(BrushPtr brush);
    FontPtr SelectFont(FontPtr font);
    // Memory contexts only (null and nothing changes for a window's context).
    BitmapPtr SelectBitmap(BitmapPtr bitmap);
    const PenPtr& CurrentPen() const;
    const BrushPtr& CurrentBrush() const;
    const FontPtr& CurrentFont() const;
    const BitmapPtr& CurrentBitmap() const;

    // Text colour black, background colour white and background mode opaque at the start.
    Color SetTextColor(Color color);
    Color SetBkColor(Color color);
    BkMode SetBkMode(BkMode mode);
    StretchMode SetStretchMode(StretchMode mode); // ColorOnColor at the start

    // Limits drawing to the rectangle (within the paint rectangle of a paint context);
    // null lifts the limit.
    void SetClipRect(const Rect* rect);
    // Where drawing can land now: target, paint rectangle and clip rectangle together.
    Rect ClipBox() const;

    // The size of the target (the surface or the selected bitmap), 0 by 0 without one.
    Size TargetSize() const;

    // The width of the text and the cell height of the selected font.
    Size GetTextExtent(std::wstring_view text) const;
    // Text placed by the top-left corner of its first cell and turned by the font's
    // escapement about that corner; in opaque background mode the cells are filled
    // with the background colour first.
    void TextOut(int x, int y, std::wstring_view text);
    // TextOut with options: kTextOpaque fills rect with the background colour first,
    // kTextClipped keeps the text inside rect. rect may be null without options.
    void ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::wstring_view text);

    // Lines with the selected pen through the points.
    void Polyline(const Point* points, int count);
    // A closed outline with the selected pen, filled with the selected brush (odd-even).
    void Polygon(const Point* points, int count);
    // Shapes within (left, top, right, bottom), right and bottom exclusive: the outline
    // with the pen, the inside with the brush. Without a pen GDI leaves out the last
    // column and row as well, and so do these.
    void Rectangle(int left, int top, int right, int bottom);
    void Ellipse(int left, int top, int right, int bottom);
    void RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    // Fills the rectangle with the brush, right and bottom exclusive; no pen is used.
    void FillRect(const Rect& rect, const Brush& brush);
    // The icon at its natural size with its top-left corner at (x, y), blended by its alpha.
    void DrawIcon(int x, int y, const Icon& icon);

    // Block transfers from (sx, sy) of src to the w by h rectangle at (x, y). src may be
    // this context (overlapping copies work) and is not read for Blackness. False when
    // there is nothing to draw into or nothing to read.
    bool BitBlt(int x, int y, int w, int h, const DeviceContext* src, int sx, int sy, Rop rop);
    // The source rectangle scaled to the destination rectangle by the stretch mode.
    bool StretchBlt(int x, int y, int w, int h, const DeviceContext* src, int sx, int sy, int sw,
                    int sh, Rop rop);
    // The source blended over the destination with a constant alpha (0 keeps the
    // destination, 255 copies the source); the source's own alpha is not used.
    bool AlphaBlend(int x, int y, int w, int h, const DeviceContext& src, int sx, int sy, int sw,
                    int sh, std::uint8_t alpha);

    Color GetPixel(int x, int y) const; // kInvalidColor outside the target

    // null stops recording.
    void SetRecorder(DrawRecorder* recorder);

    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }
    explicit DeviceContext(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::gdi
