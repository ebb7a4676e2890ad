// Decoding of tile pictures (PNG, JPEG, GIF and the other formats Qt reads) into bitmaps,
// from a file or from bytes in memory (an item taken out of an archive).
#pragma once

#include "platform/gdi/Bitmap.h"

#include <cstddef>
#include <string>

namespace platform::image {

// Pictures wider or higher than this are refused: a tile is a few hundred pixels, and a
// file that announces a giant picture must not take all memory.
constexpr int kMaxImageSide = 4096;
// Files larger than this are not read.
constexpr std::size_t kMaxImageBytes = 16u << 20;

// The picture as a bitmap (transparent pixels black); null when the file cannot be read or
// is no picture of a known format.
gdi::BitmapPtr LoadImageFile(const std::wstring& path);
gdi::BitmapPtr LoadImageFromBuffer(const void* data, std::size_t size);

} // namespace platform::image
