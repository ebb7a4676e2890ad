// A 32-bit bitmap: the target of a memory device context, the source of block transfers,
// and, as a DIB section, pixels that the program reads and writes directly.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <memory>

namespace platform::gdi {

class Bitmap;
using BitmapPtr = std::shared_ptr<Bitmap>;

class Bitmap {
public:
    // A bitmap of width x height pixels, all black. null for a size that is negative or
    // too large to allocate; a 0 by 0 bitmap is allowed and draws nothing.
    static BitmapPtr Create(int width, int height);

    int Width() const;
    int Height() const;

    // The pixels, top row first, each 0x00RRGGBB in a 32-bit word (B, G, R, X in memory,
    // as in a 32-bit DIB). Drawing through a device context and writing here may be
    // mixed freely on one thread: drawing lands in these words at once.
    std::uint32_t* Bits();
    const std::uint32_t* Bits() const;
    // Words from the start of one row to the start of the next.
    int Stride() const;

    Color GetPixel(int x, int y) const; // kInvalidColor outside

    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }
    explicit Bitmap(std::unique_ptr<Impl> impl);
    ~Bitmap();

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::gdi
