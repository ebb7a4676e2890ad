/*
 * Shows a surface's canvas image through a widget's painter, and wraps a converted picture in a
 * new canvas as a bitmap.
 */
#include "platform/gdi/QtBridge.h"

#include "platform/gdi/detail/GdiImpl.h"

namespace platform::gdi {

const QImage& SurfaceImage(const Surface& surface) { return surface.impl().canvas->Image(); }

void PresentSurface(const Surface& surface, QPainter& widgetPainter, const QRect& area, double ratio)
{
    const QImage& image = SurfaceImage(surface);
    // Negated so that a NaN ratio also lands here; zero would break the divisions below.
    if (!(ratio > 0) || ratio == 1.0) {
        const QRect r = area.intersected(image.rect());
        if (!r.isEmpty())
            widgetPainter.drawImage(r.topLeft(), image, r);
        return;
    }
    const QRectF source = QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio)
                              .intersected(QRectF(image.rect()));
    if (source.isEmpty())
        return;
    // Derived from the clipped source to keep the scale: at ratio 2, x 10 and width 10 in a
    // 30-pixel-wide image read 20 to 30 and fill 5.
    const QRectF target(source.x() / ratio, source.y() / ratio, source.width() / ratio, source.height() / ratio);
    widgetPainter.drawImage(target, image, source);
}

BitmapPtr BitmapFromImage(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    // Canvas hands out its pixels as 32-bit words, so other formats cannot go in.
    QImage converted = image.convertToFormat(QImage::Format_RGB32);
    if (converted.isNull())
        return nullptr;
    auto impl = std::make_unique<Bitmap::Impl>();
    impl->canvas = std::make_shared<Canvas>(std::move(converted));
    return std::make_shared<Bitmap>(std::move(impl));
}

} // namespace platform::gdi
