// Little-endian readers for the fields of IMG subfiles. Every caller has checked that the bytes
// it passes are inside its buffer.
#pragma once

#include <cstdint>

namespace img {

inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t U24(const uint8_t* p) { return p[0] | (static_cast<uint32_t>(U16(p + 1)) << 8); }
inline uint32_t U32(const uint8_t* p)
{
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
// Bytes 0-1, then byte 2 as a signed high byte.
inline int32_t S24(const uint8_t* p)
{
    return static_cast<int32_t>(U16(p)) + static_cast<int32_t>(static_cast<int8_t>(p[2])) * 65536;
}

// A 64-bit coordinate brought back to 32 bits by wrapping, never by undefined overflow.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// v << s for signed values without undefined behaviour; s is below 64.
inline int64_t Shl(int64_t v, unsigned s) { return static_cast<int64_t>(static_cast<uint64_t>(v) << s); }

} // namespace img
