// Writes a bitmap of the drawing layer to a PNG file (stored deflate blocks, no compression),
// so that a test can keep a picture in the build folder for a person to look at.
#pragma once

#include "platform/gdi/Bitmap.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ui_test {

// Builds a whole 8-bit RGB PNG in memory and writes it out in one go. WritePng flattens the pixels
// into rows, wraps them in a zlib stream of stored blocks, and frames header, data and end marker
// as chunks, each closed by a PngCrc over its type and data. PngCrc works bit by bit without a
// table: subtracting the low bit from zero gives a mask of all ones or all zeros, so the
// polynomial is applied just when a one is shifted out.
inline uint32_t PngCrc(const uint8_t* p, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline bool WritePng(const platform::gdi::Bitmap& bitmap, const std::string& path)
{
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        // A PNG row starts with a filter byte, 0 for unfiltered, so a row takes 1 + 3 * w bytes:
        // 721 for a width of 240.
        raw.push_back(0);
        const uint32_t* row = bitmap.Bits() + static_cast<size_t>(y) * static_cast<size_t>(bitmap.Stride());
        for (int x = 0; x < w; ++x) {
            raw.push_back(static_cast<uint8_t>(row[x] >> 16));
            raw.push_back(static_cast<uint8_t>(row[x] >> 8));
            raw.push_back(static_cast<uint8_t>(row[x]));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    // A stored block holds at most 65535 bytes, as its length has 16 bits: 230720 bytes make three
    // full blocks and one of 34115. The condition comes last so that an empty picture still gets a
    // final block.
    do {
        const size_t len = std::min<size_t>(65535, raw.size() - pos);
        z.push_back(pos + len == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(len));
        z.push_back(static_cast<uint8_t>(len >> 8));
        z.push_back(static_cast<uint8_t>(~len));
        z.push_back(static_cast<uint8_t>(~len >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + len));
        pos += len;
    } while (pos < raw.size());
    // Adler-32 covers the rows as they were before the split into blocks, and goes out high byte
    // first, unlike the block lengths above.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (int i = 3; i >= 0; --i)
        z.push_back(static_cast<uint8_t>(((b << 16) | a) >> (8 * i)));

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&out](const char* type, const std::vector<uint8_t>& data) {
        for (int i = 3; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(data.size() >> (8 * i)));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        const uint32_t crc = PngCrc(body.data(), body.size());
        for (int i = 3; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    };
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {static_cast<uint32_t>(w), static_cast<uint32_t>(h)})
        for (int i = 3; i >= 0; --i)
            ihdr.push_back(static_cast<uint8_t>(v >> (8 * i)));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

} // namespace ui_test
