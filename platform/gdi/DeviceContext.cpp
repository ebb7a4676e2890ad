/*
 * Draws shapes, text and pixel blocks onto a Canvas, partly by writing its words directly and
 * partly through the QPainter that Begin hands out. Clip works out the area that limits both ways.
 * The Impl notes which pen, brush, font and clip the painter already has, so the Use helpers set
 * only what changed; selecting a new object, changing the target or getting a fresh painter makes
 * those notes stale. Drawing calls end by handing their bounds to Touched, which presents them at
 * once in immediate mode.
 */
#include "platform/gdi/DeviceContext.h"

#include "platform/gdi/detail/GdiImpl.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace platform::gdi {

static_assert(sizeof(Point) == sizeof(QPoint) && std::is_trivially_copyable_v<QPoint>,
              "points are handed to Qt by a block copy");

namespace {

// Made on first use and then kept, so contexts share one pen object. The default brush and font
// work the same way.
const PenPtr& DefaultPen()
{
    static const PenPtr pen = Pen::Create(PenStyle::Solid, 1, 0);
    return pen;
}

const BrushPtr& DefaultBrush()
{
    static const BrushPtr brush = Brush::CreateSolid(0xFFFFFF);
    return brush;
}

const FontPtr& DefaultFont()
{
    static const FontPtr font = Font::Create(FontSpec{});
    return font;
}

// Qt's Format_RGB32 expects 0xFF in the top byte. Words written directly must carry it too,
// because Qt reads and paints the same image.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Red 0x12, green 0x34 and blue 0x56 give 0xFF123456.
std::uint32_t ToWord(Color c) { return kOpaque | (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c); }

// Needs at least one point. The points are inclusive pixels and the result has exclusive right and
// bottom edges, hence the extra 1: (2,3) and (5,3) with margin 1 give left 1, top 2, right 7,
// bottom 5.
Rect BoundsOf(const Point* pts, int count, int margin)
{
    Rect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (int i = 1; i < count; ++i) {
        r.left = std::min(r.left, pts[i].x);
        r.top = std::min(r.top, pts[i].y);
        r.right = std::max(r.right, pts[i].x);
        r.bottom = std::max(r.bottom, pts[i].y);
    }
    return Rect{r.left - margin, r.top - margin, r.right + margin + 1, r.bottom + margin + 1};
}

// Does no bounds check of its own: the rectangle must already lie inside the canvas. Callers see
// to that by intersecting with Clip, which never reaches past the canvas.
void FillWords(Canvas& c, const Rect& r, std::uint32_t word)
{
    if (r.IsEmpty())
        return;
    std::uint32_t* bits = c.Bits();
    const int stride = c.Stride();
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(bits + std::size_t(y) * stride + r.left, r.Width(), word);
}

// Transfers a w x h block of 32-bit words to (x, y) of the canvas, cut to the clip and to
// the source, from (sx, sy) of a source of sw x sh words.
void BlitWords(Canvas& dst, const Rect& clip, int x, int y, int w, int h, const std::uint32_t* src,
               int srcStride, int srcWidth, int srcHeight, int sx, int sy, Rop rop)
{
    // Cut the source rectangle to the source, moving the destination with it.
    if (sx < 0) { x -= sx; w += sx; sx = 0; }
    if (sy < 0) { y -= sy; h += sy; sy = 0; }
    // The source may end before the block does. A start beyond its edge makes the size zero or
    // negative, and the empty test below then ends the transfer.
    w = std::min(w, srcWidth - sx);
    h = std::min(h, srcHeight - sy);
    const Rect d = Intersect(Rect{x, y, x + w, y + h}, clip);
    if (d.IsEmpty())
        return;
    // The clip may have cut the left or top edge, so the source start moves by the same amount.
    // With x = 10 and a clip that begins at 14, sx grows by 4.
    sx += d.left - x;
    sy += d.top - y;
    std::uint32_t* bits = dst.Bits();
    const int stride = dst.Stride();
    const int rows = d.Height();
    const int cols = d.Width();
    const bool same = src == bits;
    // Overlapping copies within one picture go bottom-up when moving down.
    const bool upward = same && d.top > sy;
    for (int i = 0; i < rows; ++i) {
        const int row = upward ? rows - 1 - i : i;
        std::uint32_t* out = bits + std::size_t(d.top + row) * stride + d.left;
        const std::uint32_t* in = src + std::size_t(sy + row) * srcStride + sx;
        // Row order takes care of vertical overlap; memmove takes care of overlap inside one row,
        // as when a picture is scrolled sideways onto itself.
        if (rop == Rop::SrcCopy) {
            std::memmove(out, in, std::size_t(cols) * 4);
        } else {
            // Two opaque words cancel their top bytes under XOR, so 0xFF has to be put back.
            for (int k = 0; k < cols; ++k)
                out[k] = (out[k] ^ in[k]) | kOpaque;
        }
    }
}

// Each channel s * a + d * (255 - a), divided by 255 and rounded, exactly; red with blue
// in one multiplication, green alone.
void BlendRow(std::uint32_t* __restrict out, const std::uint32_t* __restrict in, int count, unsigned a)
{
    // The pointers are __restrict, so overlapping rows must be separated by the caller; AlphaBlend
    // copies the source row for that.
    const unsigned na = 255 - a;
    for (int k = 0; k < count; ++k) {
        const std::uint32_t sp = in[k];
        const std::uint32_t dp = out[k];
        // Red and blue sit 16 bits apart, and a channel reaches at most 255 * 255 + 128 = 65153,
        // so blue cannot carry into red. Adding the high byte back before the shift turns the
        // division by 256 into one by 255: source 255 over 0 at a = 128 gives 32640 + 128 = 32768,
        // then 32896 >> 8 = 128.
        std::uint32_t rb = (sp & 0xFF00FFu) * a + (dp & 0xFF00FFu) * na + 0x800080u;
        rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
        std::uint32_t g = (sp & 0xFF00u) * a + (dp & 0xFF00u) * na + 0x8000u;
        g = ((g + ((g >> 8) & 0xFF00u)) >> 8) & 0xFF00u;
        out[k] = kOpaque | rb | g;
    }
}

// Characters that are drawn one after the other as they come: Latin, Greek, Cyrillic,
// Armenian, punctuation and symbols. Combining marks, right-to-left and other scripts
// that join or reorder go through Qt's full layout.
bool NeedsNoShaping(wchar_t c)
{
    // The cast turns a negative wchar_t into a large number that fits none of the ranges. Text
    // from U+2C00 up, which includes Chinese, Japanese and Korean, therefore takes the full layout
    // as well.
    const auto u = std::uint32_t(c);
    return u < 0x0300 || (u >= 0x0370 && u < 0x0590) || (u >= 0x1E00 && u < 0x2C00);
}

} // namespace

// ---- Impl

DeviceContext::Impl::~Impl() { SetTarget(nullptr); }

// The result is cached and worked out again after a clip change or when the canvas's generation
// number differs from the one noted. Without a canvas it is empty, which callers take as nothing
// to draw.
const Rect& DeviceContext::Impl::Clip() const
{
    if (!canvas) {
        clip = Rect{};
        return clip;
    }
    if (clipDirty || clipGeneration != canvas->Generation()) {
        Rect r{0, 0, canvas->Width(), canvas->Height()};
        if (painting)
            r = Intersect(r, paintRect);
        if (hasClip)
            r = Intersect(r, userClip);
        clip = r;
        clipDirty = false;
        clipGeneration = canvas->Generation();
        // The painter still holds the previous clip, so Begin must set the new one before anything
        // else is painted.
        clipApplied = false;
    }
    return clip;
}

// Also serves the destructor, which passes null to release the canvas. The old canvas is let go
// before the new one is attached, keeping Attach and Detach paired. The notes on pen, brush, font
// and clip described the old canvas's painter and are dropped with it.
void DeviceContext::Impl::SetTarget(std::shared_ptr<Canvas> target)
{
    if (canvas) {
        canvas->Disown(this);
        canvas->Detach();
    }
    canvas = std::move(target);
    if (canvas)
        canvas->Attach();
    penState = PenState::Unknown;
    brushApplied = fontApplied = clipApplied = false;
    clipDirty = true;
}

QPainter* DeviceContext::Impl::Begin()
{
    // Null means there is nothing to draw on or nothing visible, and callers must stop there. The
    // call to Clip also brings the clip member up to date, which the code below reads directly.
    if (!canvas || Clip().IsEmpty())
        return nullptr;
    bool fresh = false;
    QPainter& p = canvas->Begin(this, fresh);
    // A fresh painter has none of this context's settings, so each of them must be applied again
    // on its next use.
    if (fresh) {
        penState = PenState::Unknown;
        brushApplied = fontApplied = clipApplied = false;
    }
    if (!clipApplied) {
        // A clip that covers the whole canvas restricts nothing, so clipping is switched off
        // rather than set to the full rectangle.
        if (clip == Rect{0, 0, canvas->Width(), canvas->Height()})
            p.setClipping(false);
        else
            p.setClipRect(ToQRect(clip));
        clipApplied = true;
    }
    return &p;
}

void DeviceContext::Impl::UseShapeState(QPainter& p)
{
    if (penState != PenState::Selected) {
        p.setPen(pen->impl().pen);
        penState = PenState::Selected;
    }
    if (!brushApplied) {
        p.setBrush(brush->impl().brush);
        brushApplied = true;
    }
}

// Fills without an outline, because Polygon leaves the outline to Stroke. The selected pen comes
// back through penState when a later call needs it.
void DeviceContext::Impl::UseFillState(QPainter& p)
{
    if (penState != PenState::None) {
        p.setPen(Qt::NoPen);
        penState = PenState::None;
    }
    if (!brushApplied) {
        p.setBrush(brush->impl().brush);
        brushApplied = true;
    }
}

detail::Pixels DeviceContext::Impl::PixelsForLines()
{
    return detail::Pixels{canvas->Bits(), canvas->Stride(), Clip()};
}

// Chooses among three ways: one-pixel pens go straight into the words, pens with a disc are drawn
// as segments plus discs, and the rest go to Qt's stroker. The painter may be null only for the
// first way; the canvas must exist in the first two, since PixelsForLines reads it unchecked.
void DeviceContext::Impl::Stroke(QPainter* p, const Point* pts, int count, bool closed)
{
    const Pen::Impl& pi = pen->impl();
    if (pi.style == PenStyle::Null || count < 2)
        return;
    if (pi.width == 1) {
        const detail::Pixels px = PixelsForLines();
        const bool dashed = pi.style == PenStyle::Dash;
        // The same position goes through the segments in turn, the closing one included, so that a
        // dash pattern runs on around the corners instead of starting again at each point.
        std::int64_t pos = 0;
        for (int i = 0; i + 1 < count; ++i)
            detail::ThinSegment(px, pts[i], pts[i + 1], pi.word, dashed, pos);
        // With two points the closing segment would only retrace the first one, so it needs at
        // least three.
        if (closed && count > 2)
            detail::ThinSegment(px, pts[count - 1], pts[0], pi.word, dashed, pos);
        return;
    }
    if (!p)
        return;
    if (!pi.disc.empty()) {
        if (penState != PenState::Segment) {
            p->setPen(pi.segmentPen);
            penState = PenState::Segment;
        }
        // The segments meet without joins of their own. A disc stamped on each point afterwards
        // covers the corners and the two ends of an open line.
        lines.clear();
        for (int i = 0; i + 1 < count; ++i)
            lines.emplace_back(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
        if (closed && count > 2)
            lines.emplace_back(pts[count - 1].x, pts[count - 1].y, pts[0].x, pts[0].y);
        p->drawLines(lines.data(), int(lines.size()));
        const detail::Pixels px = PixelsForLines();
        for (int i = 0; i < count; ++i)
            detail::FillDisc(px, pts[i], pi.disc, pi.word);
        return;
    }
    // Wide dashed pens: Qt's stroker.
    if (penState != PenState::Selected) {
        p->setPen(pi.pen);
        penState = PenState::Selected;
    }
    // Polygon has already filled the inside, so the brush is taken off here to leave that fill
    // alone. Clearing brushApplied makes the next shape put the selected brush back.
    if (closed) {
        p->setBrush(Qt::NoBrush);
        brushApplied = false;
        p->drawPolygon(ToQPoints(pts, count), count);
    } else {
        p->drawPolyline(ToQPoints(pts, count), count);
    }
}

// Text colour travels in the painter's pen, so drawing text displaces the shape pen. The colour is
// compared too, because SetTextColor changes it without touching penState.
void DeviceContext::Impl::UseTextState(QPainter& p)
{
    if (penState != PenState::Text || appliedTextColor != textColor) {
        p.setPen(ToQColor(textColor));
        penState = PenState::Text;
        appliedTextColor = textColor;
    }
    if (!fontApplied) {
        p.setFont(GetFont()->impl().font);
        fontApplied = true;
    }
}

// Outside immediate mode nothing is presented here; a painting context presents its whole
// rectangle in its destructor. The surface is held weakly, so one that has already gone is simply
// skipped.
void DeviceContext::Impl::Touched(const Rect& r)
{
    if (!immediate)
        return;
    if (auto s = surface.lock())
        s->Present(Intersect(r, Clip()));
}

// Keeps one measured run, so measuring a text and then drawing it in the same font lays it out
// once. The returned reference holds the new contents after a call with another text or font, so
// finish with one run before asking for the next.
const DeviceContext::Impl::TextRun& DeviceContext::Impl::Layout(std::wstring_view text) const
{
    const FontPtr& f = GetFont();
    if (run.font == f && text == run.text)
        return run;
    run.text.assign(text);
    run.font = f;
    run.qtext = QString::fromWCharArray(text.data(), qsizetype(text.size()));
    const Font::Impl& fi = f->impl();
    // Characters one after the other at their advances, without kerning or shaping, as
    // GDI's TextOut draws them. Qt's full layout (font fallback) only for characters
    // that the face does not have.
    const bool plain = std::all_of(text.begin(), text.end(), NeedsNoShaping);
    const QList<quint32> glyphs = plain && fi.raw.isValid() ? fi.raw.glyphIndexesForString(run.qtext) : QList<quint32>();
    // Glyph index 0 stands for a character the face lacks, and a single one sends the whole text
    // to Qt's layout. Empty text has no glyphs, so it takes that branch too and gets width 0.
    run.simple = !glyphs.isEmpty() && !glyphs.contains(0u);
    if (run.simple) {
        const QList<QPointF> advances = fi.raw.advancesForGlyphIndexes(glyphs);
        QList<QPointF> positions;
        positions.reserve(advances.size());
        // Positions stay fractional and only the total is rounded, so rounding errors do not add
        // up. Three advances of 6.4 place glyphs at 0, 6.4 and 12.8 and give a width of 19.
        qreal x = 0;
        for (const QPointF& a : advances) {
            positions.push_back(QPointF(x, 0));
            x += a.x();
        }
        run.glyphs.setRawFont(fi.raw);
        run.glyphs.setGlyphIndexes(glyphs);
        run.glyphs.setPositions(positions);
        run.width = int(std::lround(x));
    } else {
        run.glyphs = QGlyphRun();
        run.width = run.qtext.isEmpty() ? 0 : fi.metrics.horizontalAdvance(run.qtext);
    }
    return run;
}

// Copies into a buffer that grows but does not shrink, so it may hold more points than count and
// Qt must be given count as well. The next call overwrites what the pointer refers to.
const QPoint* DeviceContext::Impl::ToQPoints(const Point* pts, int count)
{
    if (points.size() < std::size_t(count))
        points.resize(std::size_t(count));
    std::memcpy(static_cast<void*>(points.data()), pts, std::size_t(count) * sizeof(Point));
    return points.data();
}

// The constructor sets a pen and a brush but no font; the default font is fetched here when first
// needed. Read the font through this method, as the member itself may still be null.
const FontPtr& DeviceContext::Impl::GetFont() const
{
    if (!font)
        font = DefaultFont();
    return font;
}

// ---- DeviceContext

DeviceContext::DeviceContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl))
{
    impl_->pen = DefaultPen();
    impl_->brush = DefaultBrush();
}

DeviceContext::~DeviceContext()
{
    // Let go of the target first, so the painter has finished before the paint is shown.
    std::weak_ptr<Surface::Impl> surface = impl_->surface;
    // These are copied out because the reset below destroys the Impl that holds them. The surface
    // may have gone first, in which case nothing is presented.
    const bool painting = impl_->painting;
    const Rect shown = impl_->paintRect;
    impl_.reset();
    if (painting)
        if (auto s = surface.lock())
            s->Present(shown);
}

// The context starts without a canvas: until SelectBitmap gives it one, its clip is empty, drawing
// calls do nothing and block transfers return false.
std::unique_ptr<DeviceContext> DeviceContext::CreateMemory()
{
    auto impl = std::make_unique<Impl>();
    impl->isMemory = true;
    return std::make_unique<DeviceContext>(std::move(impl));
}

// A null pen changes nothing and returns the current one. That keeps the pen member set, so the
// drawing methods use it without a null test; SelectBrush keeps the same rule for the brush.
PenPtr DeviceContext::SelectPen(PenPtr pen)
{
    if (!pen)
        return impl_->pen;
    // Both states name a pen made from the selected one; a new pen must be applied again.
    if (impl_->penState == Impl::PenState::Selected || impl_->penState == Impl::PenState::Segment)
        impl_->penState = Impl::PenState::Unknown;
    return std::exchange(impl_->pen, std::move(pen));
}

BrushPtr DeviceContext::SelectBrush(BrushPtr brush)
{
    if (!brush)
        return impl_->brush;
    impl_->brushApplied = false;
    return std::exchange(impl_->brush, std::move(brush));
}

FontPtr DeviceContext::SelectFont(FontPtr font)
{
    if (!font)
        return impl_->GetFont();
    impl_->fontApplied = false;
    // Going through GetFont gives the caller a font to select back later, even if none was
    // selected before.
    FontPtr old = impl_->GetFont();
    impl_->font = std::move(font);
    return old;
}

// Works for memory contexts only; elsewhere it returns null and changes nothing. A null bitmap is
// accepted and leaves the context without a target. A null result may also mean that no bitmap was
// selected before. The user clip stays in force for the new bitmap.
BitmapPtr DeviceContext::SelectBitmap(BitmapPtr bitmap)
{
    if (!impl_->isMemory)
        return nullptr;
    BitmapPtr old = std::exchange(impl_->bitmap, std::move(bitmap));
    impl_->SetTarget(impl_->bitmap ? impl_->bitmap->impl().canvas : nullptr);
    return old;
}

const PenPtr& DeviceContext::CurrentPen() const { return impl_->pen; }
const BrushPtr& DeviceContext::CurrentBrush() const { return impl_->brush; }
const FontPtr& DeviceContext::CurrentFont() const { return impl_->GetFont(); }
const BitmapPtr& DeviceContext::CurrentBitmap() const { return impl_->bitmap; }

Color DeviceContext::SetTextColor(Color color) { return std::exchange(impl_->textColor, color); }
Color DeviceContext::SetBkColor(Color color) { return std::exchange(impl_->bkColor, color); }
BkMode DeviceContext::SetBkMode(BkMode mode) { return std::exchange(impl_->bkMode, mode); }
StretchMode DeviceContext::SetStretchMode(StretchMode mode) { return std::exchange(impl_->stretchMode, mode); }

// Null removes the clip; otherwise the rectangle is copied, so the caller's need not outlive the
// call. It replaces the previous user clip, and Clip still cuts it to the canvas and the paint
// rectangle.
void DeviceContext::SetClipRect(const Rect* rect)
{
    impl_->hasClip = rect != nullptr;
    if (rect)
        impl_->userClip = *rect;
    impl_->clipDirty = true;
    impl_->clipApplied = false;
}

Rect DeviceContext::ClipBox() const { return impl_->Clip(); }

Size DeviceContext::TargetSize() const
{
    if (!impl_->canvas)
        return Size{};
    return Size{impl_->canvas->Width(), impl_->canvas->Height()};
}

// The height is the font's cell height even for empty text. The width is measured along the line,
// so a font's escapement does not change it.
Size DeviceContext::GetTextExtent(std::wstring_view text) const
{
    const int width = text.empty() ? 0 : impl_->Layout(text).width;
    return Size{width, impl_->GetFont()->impl().cellHeight};
}

void DeviceContext::TextOut(int x, int y, std::wstring_view text) { ExtTextOut(x, y, 0, nullptr, text); }

void DeviceContext::ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::wstring_view text)
{
    Impl& d = *impl_;
    QPainter* p = d.Begin();
    if (!p)
        return;
    Rect touched;
    // This fill comes before the text and is limited by the context's clip alone. With empty text
    // it is the whole job, a way to paint a plain background.
    if ((options & kTextOpaque) && rect) {
        p->fillRect(ToQRect(*rect), ToQColor(d.bkColor));
        touched = *rect;
    }
    if (text.empty()) {
        d.Touched(touched);
        return;
    }
    if (d.recorder)
        d.recorder->Text(x, y, text, d.GetFont(), d.textColor);
    const Font::Impl& f = d.GetFont()->impl();
    const Impl::TextRun& run = d.Layout(text);
    auto draw = [&](int baseX, int baseY) {
        if (run.simple)
            p->drawGlyphRun(QPointF(baseX, baseY), run.glyphs);
        else
            p->drawText(QPoint(baseX, baseY), run.qtext);
    };
    const bool clipped = (options & kTextClipped) && rect;
    if (clipped) {
        p->setClipRect(ToQRect(Intersect(*rect, d.Clip())));
        d.clipApplied = false; // the context's own clip comes back with the next call
    }
    d.UseTextState(*p);
    const int w = run.width;
    const int h = f.cellHeight;
    // Escapement counts tenths of a degree, and whole turns are dropped: 3600 is drawn as level
    // text. A value of 900 becomes a rotation by -90, so the text runs upwards.
    const int escapement = f.spec.escapement % 3600;
    if (escapement == 0) {
        if (d.bkMode == BkMode::Opaque)
            p->fillRect(QRect(x, y, w, h), ToQColor(d.bkColor));
        // The y given is the top of the cell, while Qt places text by its baseline. With an ascent
        // of 12, y = 20 puts the baseline at 32.
        draw(x, y + f.ascent);
        // Glyphs may overhang their cell by a pixel or two at either end.
        touched = Union(touched, Rect{x - 2, y, x + w + 2, y + h});
    } else {
        // Qt turns clockwise on a screen whose y axis points down.
        QTransform t;
        t.translate(x, y);
        t.rotate(-escapement / 10.0);
        p->setTransform(t);
        if (d.bkMode == BkMode::Opaque)
            p->fillRect(QRect(0, 0, w, h), ToQColor(d.bkColor));
        draw(0, f.ascent);
        // The painter is kept between calls, so a transform left behind would turn whatever is
        // drawn next.
        p->resetTransform();
        // QRect's right and bottom are the last pixels inside. Adding 2 makes them exclusive and
        // leaves one spare pixel, to match the one taken off at the left and top.
        const QRect b = t.mapRect(QRect(0, 0, w, h));
        touched = Union(touched, Rect{b.left() - 1, b.top() - 1, b.right() + 2, b.bottom() + 2});
    }
    if (clipped)
        touched = Intersect(touched, *rect);
    d.Touched(touched);
}

void DeviceContext::Polyline(const Point* points, int count)
{
    Impl& d = *impl_;
    if (!points || count < 2 || d.pen->Style() == PenStyle::Null || !d.canvas)
        return;
    // One-pixel pens need no painter at all.
    QPainter* p = d.pen->Width() == 1 ? nullptr : d.Begin();
    // Stands in for the missing null test on p: Begin fails on an empty clip, and the missing
    // canvas was ruled out above. It also covers one-pixel pens, which never called Begin.
    if (d.Clip().IsEmpty())
        return;
    if (d.recorder)
        d.recorder->Polyline(points, count, d.pen);
    d.Stroke(p, points, count, false);
    if (d.immediate)
        d.Touched(BoundsOf(points, count, d.pen->Width()));
}

void DeviceContext::Polygon(const Point* points, int count)
{
    Impl& d = *impl_;
    if (!points || count < 2)
        return;
    QPainter* p = d.Begin();
    if (!p)
        return;
    if (d.recorder)
        d.recorder->Polygon(points, count, d.pen, d.brush);
    // The fill goes first so that the outline lies over its edge. Under the odd-even rule, an area
    // that the outline encircles twice stays unfilled.
    if (!d.brush->IsNull()) {
        d.UseFillState(*p);
        p->drawPolygon(d.ToQPoints(points, count), count, Qt::OddEvenFill);
    }
    d.Stroke(p, points, count, true);
    if (d.immediate)
        d.Touched(BoundsOf(points, count, d.pen->Width()));
}

void DeviceContext::Rectangle(int left, int top, int right, int bottom)
{
    Impl& d = *impl_;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (!d.canvas || d.Clip().IsEmpty())
        return;
    const Pen& pen = *d.pen;
    const Brush& brush = *d.brush;
    const Rect& clip = d.Clip();
    // Right and bottom are exclusive, and without a pen the fill loses one more pixel there: a
    // rectangle from 0 to 10 fills pixels 0 to 8. With a one-pixel pen the frame takes pixels 0
    // and 9 and the inside 1 to 8.
    if (pen.Style() == PenStyle::Null) {
        if (!brush.IsNull())
            FillWords(*d.canvas, Intersect(Rect{left, top, right - 1, bottom - 1}, clip), ToWord(brush.GetColor()));
    } else if (pen.Width() == 1 && pen.Style() == PenStyle::Solid) {
        // The common frame (monitor cells, bars, buttons): four edges and the inside,
        // straight into the pixels.
        if (right - left <= 0 || bottom - top <= 0)
            return;
        if (!brush.IsNull())
            FillWords(*d.canvas, Intersect(Rect{left + 1, top + 1, right - 1, bottom - 1}, clip),
                      ToWord(brush.GetColor()));
        // The edges overlap at the corners, which does no harm as they write the same word. A 1 by
        // 1 rectangle has no inside, and its four edges fall on one pixel.
        const std::uint32_t word = pen.impl().word;
        FillWords(*d.canvas, Intersect(Rect{left, top, right, top + 1}, clip), word);
        FillWords(*d.canvas, Intersect(Rect{left, bottom - 1, right, bottom}, clip), word);
        FillWords(*d.canvas, Intersect(Rect{left, top, left + 1, bottom}, clip), word);
        FillWords(*d.canvas, Intersect(Rect{right - 1, top, right, bottom}, clip), word);
    } else {
        if (right - left <= 0 || bottom - top <= 0)
            return;
        QPainter* p = d.Begin();
        if (!p)
            return;
        // The pen runs along the outermost pixels of the rectangle.
        d.UseShapeState(*p);
        p->drawRect(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1));
    }
    d.Touched(Rect{left - pen.Width(), top - pen.Width(), right + pen.Width(), bottom + pen.Width()});
}

namespace {

// An ellipse when ellipseWidth is negative, else a rounded rectangle.
void DrawRounded(DeviceContext::Impl& d, int left, int top, int right, int bottom, int ellipseWidth,
                 int ellipseHeight)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (right - left <= 0 || bottom - top <= 0)
        return;
    QPainter* p = d.Begin();
    if (!p)
        return;
    if (d.recorder)
        d.recorder->Rounded(Rect{left, top, right, bottom}, ellipseWidth, ellipseHeight, d.pen, d.brush);
    d.UseShapeState(*p);
    // Aliased pixels are covered where their centres fall: a shape through the centres of
    // the outermost pixels stays inside the exclusive right and bottom edges.
    const bool nullPen = d.pen->Style() == PenStyle::Null;
    // With a pen, a shape from 0 to 10 runs from 0.5 to 9.5, through the centres of pixels 0 and
    // 9.
    const QRectF r = nullPen ? QRectF(left, top, right - left - 1, bottom - top - 1)
                             : QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
    // Corner sizes are full axes of the ellipse while Qt wants radii, so a width of 20 becomes a
    // radius of 10.
    if (ellipseWidth < 0)
        p->drawEllipse(r);
    else
        p->drawRoundedRect(r, ellipseWidth / 2.0, ellipseHeight / 2.0, Qt::AbsoluteSize);
    const int m = d.pen->Width();
    d.Touched(Rect{left - m, top - m, right + m, bottom + m});
}

} // namespace

void DeviceContext::Ellipse(int left, int top, int right, int bottom)
{
    DrawRounded(*impl_, left, top, right, bottom, -1, -1);
}

// Negative corner sizes are raised to 0, since DrawRounded would take a negative width as the sign
// for an ellipse.
void DeviceContext::RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    DrawRounded(*impl_, left, top, right, bottom, std::max(ellipseWidth, 0), std::max(ellipseHeight, 0));
}

// Uses the brush passed in and leaves the selected one alone. The words are written directly, so
// no painter state is needed or changed.
void DeviceContext::FillRect(const Rect& rect, const Brush& brush)
{
    Impl& d = *impl_;
    if (brush.IsNull() || !d.canvas)
        return;
    const Rect r = Intersect(rect, d.Clip());
    if (d.recorder)
        d.recorder->FillRect(r, brush);
    FillWords(*d.canvas, r, ToWord(brush.GetColor()));
    d.Touched(r);
}

void DeviceContext::DrawIcon(int x, int y, const Icon& icon)
{
    Impl& d = *impl_;
    QPainter* p = d.Begin();
    if (!p)
        return;
    if (d.recorder)
        d.recorder->DrawIcon(x, y, icon);
    p->drawImage(QPoint(x, y), icon.impl().image);
    d.Touched(Rect{x, y, x + icon.Width(), y + icon.Height()});
}

// False means unusable input: no target, a size that is not positive, or no source pixels. A block
// that the clip hides completely still returns true. Blackness needs no source, so src may be null
// for it.
bool DeviceContext::BitBlt(int x, int y, int w, int h, const DeviceContext* src, int sx, int sy, Rop rop)
{
    Impl& d = *impl_;
    if (!d.canvas || w <= 0 || h <= 0)
        return false;
    if (rop == Rop::Blackness) {
        const Rect r = Intersect(Rect{x, y, x + w, y + h}, d.Clip());
        FillWords(*d.canvas, r, kOpaque);
        d.Touched(r);
        return true;
    }
    if (!src || !src->impl_->canvas)
        return false;
    const Canvas& s = *src->impl_->canvas;
    if (s.Width() == 0)
        return false;
    // Reading the destination's own words is fine: they are not shared while drawn into.
    const std::uint32_t* bits = &s == d.canvas.get() ? d.canvas->Bits() : s.ConstBits();
    BlitWords(*d.canvas, d.Clip(), x, y, w, h, bits, s.Stride(), s.Width(), s.Height(), sx, sy, rop);
    d.Touched(Rect{x, y, x + w, y + h});
    return true;
}

bool DeviceContext::StretchBlt(int x, int y, int w, int h, const DeviceContext* src, int sx, int sy,
                               int sw, int sh, Rop rop)
{
    Impl& d = *impl_;
    // Equal sizes need no scaling and take the direct word copy, which also checks the size and
    // the source.
    if (w == sw && h == sh)
        return BitBlt(x, y, w, h, src, sx, sy, rop);
    if (!d.canvas || w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return false;
    if (rop == Rop::Blackness)
        return BitBlt(x, y, w, h, nullptr, 0, 0, rop);
    if (!src || !src->impl_->canvas || src->impl_->canvas->Width() == 0)
        return false;
    const Canvas& s = *src->impl_->canvas;
    const Qt::TransformationMode mode =
        d.stretchMode == StretchMode::Halftone ? Qt::SmoothTransformation : Qt::FastTransformation;
    if (rop == Rop::SrcInvert || &s == d.canvas.get()) {
        // Scale into a block of its own first, then transfer it word by word.
        const QImage block = s.Image().copy(sx, sy, sw, sh).scaled(w, h, Qt::IgnoreAspectRatio, mode);
        if (block.isNull())
            return false;
        BlitWords(*d.canvas, d.Clip(), x, y, w, h, reinterpret_cast<const std::uint32_t*>(block.constBits()),
                  int(block.bytesPerLine() / 4), block.width(), block.height(), 0, 0, rop);
    } else {
        QPainter* p = d.Begin();
        if (!p)
            return true;
        // Source mode replaces the target pixels rather than blending over them. Mode and hint are
        // put back afterwards, because later calls share this painter and expect the usual
        // settings.
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->setRenderHint(QPainter::SmoothPixmapTransform, mode == Qt::SmoothTransformation);
        p->drawImage(QRect(x, y, w, h), s.Image(), QRect(sx, sy, sw, sh));
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    d.Touched(Rect{x, y, x + w, y + h});
    return true;
}

bool DeviceContext::AlphaBlend(int x, int y, int w, int h, const DeviceContext& src, int sx, int sy,
                               int sw, int sh, std::uint8_t alpha)
{
    Impl& d = *impl_;
    if (!d.canvas || !src.impl_->canvas || w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return false;
    const Canvas& s = *src.impl_->canvas;
    if (s.Width() == 0)
        return false;
    // One alpha holds for the whole block: 0 leaves the target as it is and 255 replaces it.
    // Blocks that change size go through the painter; equal sizes are blended word by word below.
    if (w != sw || h != sh) {
        QPainter* p = d.Begin();
        if (!p)
            return true;
        // A separate copy lets a context blend a part of its own picture while the painter is
        // writing to it.
        const QImage block = s.Image().copy(sx, sy, sw, sh);
        p->setOpacity(alpha / 255.0);
        p->setRenderHint(QPainter::SmoothPixmapTransform, d.stretchMode == StretchMode::Halftone);
        p->drawImage(QRect(x, y, w, h), block);
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        p->setOpacity(1.0);
        d.Touched(Rect{x, y, x + w, y + h});
        return true;
    }
    // Cut to the source and the clip as a copy would be.
    if (sx < 0) { x -= sx; w += sx; sx = 0; }
    if (sy < 0) { y -= sy; h += sy; sy = 0; }
    w = std::min(w, s.Width() - sx);
    h = std::min(h, s.Height() - sy);
    const Rect r = Intersect(Rect{x, y, x + w, y + h}, d.Clip());
    if (r.IsEmpty())
        return true;
    sx += r.left - x;
    sy += r.top - y;
    const unsigned a = alpha;
    // Within one picture both pointers come from Bits, so comparing in0 with out0 is enough to
    // detect that case below.
    const std::uint32_t* in0 = &s == d.canvas.get() ? d.canvas->Bits() : s.ConstBits();
    std::uint32_t* out0 = d.canvas->Bits();
    const int outStride = d.canvas->Stride();
    const int inStride = s.Stride();
    // A block blended onto itself must read rows before they are written.
    const bool upward = in0 == out0 && r.top > sy;
    for (int i = 0; i < r.Height(); ++i) {
        const int row = upward ? r.Height() - 1 - i : i;
        std::uint32_t* out = out0 + std::size_t(r.top + row) * outStride + r.left;
        const std::uint32_t* in = in0 + std::size_t(sy + row) * inStride + sx;
        if (in0 == out0) {
            // Within one picture the rows may overlap: blend from a copy of the source row.
            d.row.assign(in, in + r.Width());
            BlendRow(out, d.row.data(), r.Width(), a);
        } else {
            BlendRow(out, in, r.Width(), a);
        }
    }
    d.Touched(r);
    return true;
}

// Null turns recording off, since the drawing methods test the pointer before each use.
void DeviceContext::SetRecorder(DrawRecorder* recorder) { impl_->recorder = recorder; }

// Checks against the canvas and not the clip, so pixels outside the clip can still be read.
Color DeviceContext::GetPixel(int x, int y) const
{
    const Canvas* c = impl_->canvas.get();
    if (!c || x < 0 || y < 0 || x >= c->Width() || y >= c->Height())
        return kInvalidColor;
    return FromArgb(c->ConstBits()[std::size_t(y) * c->Stride() + x]);
}

} // namespace platform::gdi
