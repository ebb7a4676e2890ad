/*
 * Builds bitmaps on a shared Canvas, which a memory device context takes as its target when the
 * bitmap is selected, so both work on the same pixels. Create gets its image from MakeCanvasImage,
 * and the accessors read size, stride and words straight from the canvas.
 */
#include "platform/gdi/Bitmap.h"

#include "platform/gdi/detail/GdiImpl.h"

namespace platform::gdi {

QImage MakeCanvasImage(int width, int height, Color fill)
{
    // Keep a picture below 256 MiB: sizes come from window sizes and tile arithmetic, and
    // a wild one must fail rather than take all memory.
    if (width <= 0 || height <= 0 || height > (64 << 20) / width)
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    if (!image.isNull())
        image.fill(ToQColor(fill));
    return image;
}

Bitmap::Bitmap(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Bitmap::~Bitmap() = default;

BitmapPtr Bitmap::Create(int width, int height)
{
    if (width < 0 || height < 0)
        return nullptr;
    QImage image = MakeCanvasImage(width, height, 0);
    // The image is null for a zero side as well as for a failure, so only a null image with both
    // sides positive is refused. A 0 by 5 request still yields a bitmap, whose Bits are null.
    if (image.isNull() && width > 0 && height > 0)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->canvas = std::make_shared<Canvas>(std::move(image));
    return std::make_shared<Bitmap>(std::move(impl));
}

int Bitmap::Width() const { return impl_->canvas->Width(); }
int Bitmap::Height() const { return impl_->canvas->Height(); }
std::uint32_t* Bitmap::Bits() { return impl_->canvas->Width() ? impl_->canvas->Bits() : nullptr; }
const std::uint32_t* Bitmap::Bits() const
{
    return impl_->canvas->Width() ? impl_->canvas->ConstBits() : nullptr;
}
int Bitmap::Stride() const { return impl_->canvas->Stride(); }

Color Bitmap::GetPixel(int x, int y) const
{
    const Canvas& c = *impl_->canvas;
    if (x < 0 || y < 0 || x >= c.Width() || y >= c.Height())
        return kInvalidColor;
    return FromArgb(c.ConstBits()[std::size_t(y) * c.Stride() + x]);
}

} // namespace platform::gdi
