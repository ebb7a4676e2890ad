/*
 * Keeps a window's pixels in a canvas and gathers requests to redraw them. Invalidate, from any
 * thread, widens one invalid rectangle and queues a single notice; Deliver then calls the
 * invalidate handler on the user-interface thread, and the paint it starts takes the rectangle
 * through BeginPaint. The mutex guards the rectangle, the bounds, the posted flag and both
 * handlers, but not the canvas, which belongs to the user-interface thread.
 */
#include "platform/gdi/Surface.h"

#include "platform/gdi/detail/GdiImpl.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstring>

namespace platform::gdi {

namespace {

constexpr Color kWhite = 0xFFFFFF;

} // namespace

void Surface::Impl::Deliver()
{
    std::function<void(const Rect&)> handler;
    Rect r;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Cleared before the handler runs, so an Invalidate made during the paint queues a notice
        // of its own.
        posted = false;
        // A paint begun before the notice arrived may already have taken the area.
        if (invalid.IsEmpty())
            return;
        r = invalid;
        handler = onInvalidate;
    }
    // Called without the lock: the handler normally reaches BeginPaint, which locks the same mutex
    // and would deadlock. The invalid area is left for BeginPaint to clear.
    if (handler)
        handler(r);
}

void Surface::Impl::Present(const Rect& r)
{
    if (r.IsEmpty())
        return;
    std::function<void(const Rect&)> handler;
    {
        std::lock_guard<std::mutex> lock(mutex);
        handler = onPresent;
    }
    if (handler)
        handler(r);
}

Surface::Surface(int width, int height) : impl_(std::make_shared<Impl>())
{
    impl_->canvas = std::make_shared<Canvas>(MakeCanvasImage(width, height, kWhite));
    impl_->bounds = Rect{0, 0, impl_->canvas->Width(), impl_->canvas->Height()};
    // Like a window that has just been shown: all of it waits for its first paint.
    Invalidate(nullptr);
}

Surface::~Surface() = default;

int Surface::Width() const { return impl_->canvas->Width(); }
int Surface::Height() const { return impl_->canvas->Height(); }
Rect Surface::ClientRect() const { return Rect{0, 0, Width(), Height()}; }

void Surface::Resize(int width, int height)
{
    Canvas& c = *impl_->canvas;
    if (width == c.Width() && height == c.Height())
        return;
    QImage image = MakeCanvasImage(width, height, kWhite);
    if (!image.isNull() && !c.Image().isNull()) {
        const int w = std::min(width, c.Width());
        const int h = std::min(height, c.Height());
        // Copies row by row because the two pictures differ in row length. Going from 100 by 50 to
        // 80 by 60 copies 50 rows of 320 bytes; the other 10 rows stay white.
        for (int y = 0; y < h; ++y)
            std::memcpy(image.scanLine(y), c.Image().constScanLine(y), std::size_t(w) * 4);
    }
    c.Replace(std::move(image));
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->bounds = Rect{0, 0, c.Width(), c.Height()};
        // After shrinking, the old area could reach past the new edge, and another thread may look
        // at it before the call below.
        impl_->invalid = Intersect(impl_->invalid, impl_->bounds);
    }
    Invalidate(nullptr);
}

void Surface::Invalidate(const Rect* rect)
{
    std::shared_ptr<Impl> impl = impl_;
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        const Rect& all = impl->bounds;
        // The result is one bounding box: (0, 0, 10, 10) and (50, 50, 60, 60) become (0, 0, 60,
        // 60). A rectangle wholly outside the surface adds nothing.
        impl->invalid = Union(impl->invalid, rect ? Intersect(*rect, all) : all);
        // A notice on its way covers this request too, since Deliver reads the area only when it
        // arrives.
        if (impl->posted || impl->invalid.IsEmpty())
            return;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return; // nobody to tell: the next BeginPaint still finds the area invalid
        impl->posted = true;
    }
    // Queued even on the user-interface thread: like a window's invalidation, it never
    // paints from inside the caller. The surface may be gone when the notice arrives.
    std::weak_ptr<Impl> weak = impl;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            // The locked pointer keeps the state alive until Deliver returns, even if the handler
            // destroys the surface.
            if (auto alive = weak.lock())
                alive->Deliver();
        },
        Qt::QueuedConnection);
}

bool Surface::HasInvalid() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return !impl_->invalid.IsEmpty();
}

Rect Surface::InvalidRect() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->invalid;
}

void Surface::SetInvalidateHandler(std::function<void(const Rect&)> handler)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->onInvalidate = std::move(handler);
}

void Surface::SetPresentHandler(std::function<void(const Rect&)> handler)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->onPresent = std::move(handler);
}

std::unique_ptr<DeviceContext> Surface::GetDC()
{
    auto dc = std::make_unique<DeviceContext::Impl>();
    dc->surface = impl_;
    dc->immediate = true;
    // Covers the whole surface and leaves the invalid area alone, so a pending paint still
    // happens.
    dc->paintRect = ClientRect();
    dc->SetTarget(impl_->canvas);
    return std::make_unique<DeviceContext>(std::move(dc));
}

std::unique_ptr<DeviceContext> Surface::BeginPaint(Rect* paintRect)
{
    Rect r;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Read and cleared under one lock, so an Invalidate from another thread lands either in
        // this paint or in the next, never in between. With nothing invalid, the paint rectangle
        // is empty.
        r = impl_->invalid;
        impl_->invalid = Rect{};
    }
    if (paintRect)
        *paintRect = r;
    auto dc = std::make_unique<DeviceContext::Impl>();
    dc->surface = impl_;
    dc->painting = true;
    dc->paintRect = r;
    dc->SetTarget(impl_->canvas);
    return std::make_unique<DeviceContext>(std::move(dc));
}

Color Surface::GetPixel(int x, int y) const
{
    const Canvas& c = *impl_->canvas;
    if (x < 0 || y < 0 || x >= c.Width() || y >= c.Height())
        return kInvalidColor;
    // The stride counts 32-bit pixels, not bytes: with a stride of 100, point (5, 2) is at index
    // 205.
    return FromArgb(c.ConstBits()[std::size_t(y) * c.Stride() + x]);
}

} // namespace platform::gdi
