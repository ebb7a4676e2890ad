/*
 * Lets the window code read a surface's picture, copy part of it to a widget, and wrap a decoded
 * image as a bitmap.
 */
#include "platform/gdi/QtBridge.h"

#include "platform/gdi/detail/GdiImpl.h"

namespace platform::gdi {

const QImage& SurfaceImage(const Surface& surface) { return surface.impl().canvas->Image(); }

void PresentSurface(const Surface& surface, QPainter& widgetPainter, const QRect& area)
{
    const QImage& image = SurfaceImage(surface);
    // Cuts off what lies beyond the picture, as when the widget is already larger than the
    // surface.
    const QRect r = area.intersected(image.rect());
    if (!r.isEmpty())
        widgetPainter.drawImage(r.topLeft(), image, r);
}

BitmapPtr BitmapFromImage(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    QImage converted = image.convertToFormat(QImage::Format_RGB32);
    // A conversion that runs out of memory yields a null image.
    if (converted.isNull())
        return nullptr;
    auto impl = std::make_unique<Bitmap::Impl>();
    impl->canvas = std::make_shared<Canvas>(std::move(converted));
    return std::make_shared<Bitmap>(std::move(impl));
}

} // namespace platform::gdi
