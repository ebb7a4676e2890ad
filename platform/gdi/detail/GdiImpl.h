// Inside the drawing layer: the Qt objects behind the handles of GdiObjects.h, Bitmap.h,
// Surface.h and DeviceContext.h. Only the layer itself includes this.
#pragma once

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/detail/Lines.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRawFont>
#include <QString>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform::gdi {

inline QColor ToQColor(Color c) { return QColor(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c))); }
inline QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
// 0xAARRGGBB (QImage's 32-bit words) -> 0x00BBGGRR
inline Color FromArgb(std::uint32_t p) { return Rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

struct Pen::Impl {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    Color color = 0;
    std::uint32_t word = 0; // the colour as a pixel
    QPen pen;
    // Wide solid pens are drawn as flat-ended segments (Qt's fast path) with a disc at
    // every point for GDI's round ends and joins; empty for other pens.
    QPen segmentPen;
    std::vector<detail::DiscRow> disc;
};

struct Brush::Impl {
    bool null = false;
    Color color = 0;
    QBrush brush;
};

struct Font::Impl {
    FontSpec spec;
    QFont font;
    QFontMetrics metrics;
    QRawFont raw; // glyphs and advances without shaping, as TextOut places characters
    int cellHeight = 0;
    int ascent = 0;
    explicit Impl(const QFont& f) : font(f), metrics(f), raw(QRawFont::fromFont(f)) {}
};

struct Icon::Impl {
    QImage image; // premultiplied ARGB
};

// The pixels of a surface or a bitmap, always QImage::Format_RGB32, and the one painter
// that draws into them. The painter is started by the first drawing call of any context
// on this canvas and ended when the last context lets go of the canvas (or the picture is
// replaced), so contexts never fight over the device.
class Canvas {
public:
    explicit Canvas(QImage image) : image_(std::move(image)) {}
    ~Canvas() { End(); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    const QImage& Image() const { return image_; }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    // Bumped whenever the picture is replaced, so contexts know to recompute their clip.
    unsigned Generation() const { return generation_; }

    void Attach() { ++users_; }
    void Detach()
    {
        if (--users_ <= 0) {
            users_ = 0;
            End();
        }
    }

    // The painter, started when needed. fresh tells the caller that another context (or
    // nobody) set the painter's state last, so it must set its own.
    QPainter& Begin(const void* who, bool& fresh)
    {
        if (!painter_.isActive()) {
            painter_.begin(&image_);
            owner_ = nullptr;
        }
        fresh = owner_ != who;
        owner_ = who;
        return painter_;
    }
    // Forget the state owner, e.g. after a context changed the painter behind its back.
    void Disown(const void* who)
    {
        if (owner_ == who)
            owner_ = nullptr;
    }
    void End()
    {
        if (painter_.isActive())
            painter_.end();
        owner_ = nullptr;
    }

    // The words of the picture for writing; the image is never shared with a copy while a
    // painter draws into it.
    std::uint32_t* Bits()
    {
        if (!image_.isDetached())
            End();
        return reinterpret_cast<std::uint32_t*>(image_.bits());
    }
    const std::uint32_t* ConstBits() const { return reinterpret_cast<const std::uint32_t*>(image_.constBits()); }
    int Stride() const { return int(image_.bytesPerLine() / 4); }

    void Replace(QImage image)
    {
        End();
        image_ = std::move(image);
        ++generation_;
    }

private:
    QImage image_;
    QPainter painter_;
    const void* owner_ = nullptr;
    int users_ = 0;
    unsigned generation_ = 0;
};

// A fresh RGB32 image of that size, or a null image for a size that is not sensible.
QImage MakeCanvasImage(int width, int height, Color fill);

struct Bitmap::Impl {
    std::shared_ptr<Canvas> canvas;
};

struct Surface::Impl {
    std::shared_ptr<Canvas> canvas;

    // Shared with other threads:
    mutable std::mutex mutex;
    Rect bounds;           // (0, 0, width, height), for other threads
    Rect invalid;          // bounding box of the invalid area
    bool posted = false;   // a notice is queued to the user-interface thread
    std::function<void(const Rect&)> onInvalidate;
    std::function<void(const Rect&)> onPresent;

    void Present(const Rect& r);
    void Deliver();
};

struct DeviceContext::Impl {
    std::shared_ptr<Canvas> canvas;          // the target, or null
    std::weak_ptr<Surface::Impl> surface;    // window contexts: where to show changes
    bool isMemory = false;
    bool immediate = false;                  // window context outside a paint
    bool painting = false;                   // paint context: show paintRect at the end
    Rect paintRect;                          // paint contexts: the only place drawn to

    PenPtr pen;
    BrushPtr brush;
    mutable FontPtr font;                    // null until first needed: the default font
    BitmapPtr bitmap;
    Color textColor = 0;
    Color bkColor = 0xFFFFFF;
    BkMode bkMode = BkMode::Opaque;
    StretchMode stretchMode = StretchMode::ColorOnColor;
    bool hasClip = false;
    Rect userClip;
    DrawRecorder* recorder = nullptr;

    // What this context last set on the shared painter (valid while it owns the painter).
    enum class PenState { Unknown, Selected, Segment, None, Text };
    PenState penState = PenState::Unknown;
    Color appliedTextColor = 0;
    bool brushApplied = false;
    bool fontApplied = false;
    mutable bool clipApplied = false;

    // The effective clip: target, paint rectangle and user clip.
    mutable Rect clip;
    mutable unsigned clipGeneration = ~0u;
    mutable bool clipDirty = true;

    // Reused buffers: no allocation per call once they have grown.
    std::vector<QPoint> points;
    std::vector<QLine> lines;
    std::vector<std::uint32_t> row;

    // The last text measured or drawn, laid out in its font: map labels are measured once
    // and drawn five times over for their halo.
    struct TextRun {
        std::wstring text;
        FontPtr font;
        QString qtext;
        QGlyphRun glyphs; // one glyph per character at its advance
        bool simple = false; // every character has a glyph in the font; else Qt lays it out
        int width = 0;
    };
    mutable TextRun run;

    ~Impl();
    const Rect& Clip() const;
    void SetTarget(std::shared_ptr<Canvas> target);
    // The shared painter with this context's clip set, or null when nothing can be drawn.
    QPainter* Begin();
    void UseShapeState(QPainter& p);
    void UseFillState(QPainter& p); // the brush without an outline
    detail::Pixels PixelsForLines();
    // Outlines with the selected pen, by the fastest way it allows.
    void Stroke(QPainter* p, const Point* pts, int count, bool closed);
    void UseTextState(QPainter& p);
    // A window context outside a paint shows what it drew at once.
    void Touched(const Rect& r);
    const TextRun& Layout(std::wstring_view text) const;
    const QPoint* ToQPoints(const Point* pts, int count);
    const FontPtr& GetFont() const;
};

} // namespace platform::gdi
