// Writes small RGBA PNG files for the icon tests (uncompressed deflate blocks).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace display_test {

// The register is inverted on entry and on exit, so the result of one call can be passed as crc to
// continue over the next bytes. With n of 0 the two inversions cancel and crc comes back
// unchanged.
inline uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A w by h picture whose pixel (x, y) is argb(x, y) (0xAARRGGBB), written to path.
template <class Pixel>
inline void WritePng(const std::string& path, int w, int h, Pixel argbAt)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        // PNG puts a filter type before each row; 0 means the pixel bytes follow unfiltered.
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const uint32_t argb = argbAt(x, y);
            // PNG stores red, green, blue, alpha, so the top byte goes last: 0x80FF0000 becomes FF
            // 00 00 80.
            raw.push_back(static_cast<uint8_t>(argb >> 16));
            raw.push_back(static_cast<uint8_t>(argb >> 8));
            raw.push_back(static_cast<uint8_t>(argb));
            raw.push_back(static_cast<uint8_t>(argb >> 24));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    // A stored block has a 16-bit length, so larger data is split: 480 by 640 pixels give 640 *
    // 1921 = 1229440 bytes in 19 blocks. Testing at the end gives even an empty picture its final
    // block.
    do {
        const size_t len = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(len));
        z.push_back(static_cast<uint8_t>(len >> 8));
        z.push_back(static_cast<uint8_t>(~len));
        z.push_back(static_cast<uint8_t>(~len >> 8));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + len);
        pos += len;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    // Adler-32 covers the uncompressed rows, not the block headers in z.
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = (b << 16) | a;
    for (int i = 3; i >= 0; --i)
        z.push_back(static_cast<uint8_t>(adler >> (8 * i)));

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto be32 = [&](std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 3; i >= 0; --i)
            v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    // The length counts the data alone, while the CRC covers the type and the data.
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        be32(out, static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        be32(out, Crc32(body.data(), body.size()));
    };
    std::vector<uint8_t> ihdr;
    be32(ihdr, static_cast<uint32_t>(w));
    be32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                                static_cast<std::streamsize>(out.size()));
}

// A w by h picture of one colour (0xAARRGGBB), written to path.
inline void WriteSolidPng(const std::string& path, int w, int h, uint32_t argb)
{
    WritePng(path, w, h, [argb](int, int) { return argb; });
}

} // namespace display_test
