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

// Whether the bytes hold the end their format puts after the picture: the JPEG end-of-image
// marker, the PNG IEND chunk (after chunks that fit), the GIF trailer. Zero bytes after it
// are allowed (some servers pad). Formats without such an end pass.
bool HasPictureEnd(const void* data, std::size_t size);
// A picture received whole: its format's end is there and it decodes without a warning of
// the decoder (a JPEG cut short still decodes, grey below the cut). Null otherwise.
gdi::BitmapPtr LoadWholeImageFromBuffer(const void* data, std::size_t size);

} // namespace platform::image
