// Text conversions between the program's wide strings (one wchar_t per code point) and UTF-8 or
// UTF-16, as stored in files and settings. Ill-formed input becomes U+FFFD, never an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

// UTF-16 code units: a code point above U+FFFF becomes a surrogate pair; a lone surrogate
// unit decodes to U+FFFD.
std::u16string WideToUtf16(const std::wstring& text);
std::wstring Utf16ToWide(const std::u16string& units);

// The same as little-endian bytes, as in UTF-16LE files. An odd last byte is ignored.
std::vector<uint8_t> WideToUtf16LE(const std::wstring& text);
std::wstring Utf16LEToWide(const uint8_t* bytes, size_t count);
