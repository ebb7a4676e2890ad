/*
 * Converts wide strings to and from UTF-8 through the platform layer, and UTF-16 here: the byte
 * functions only split or join units, leaving surrogates and replacement to the unit functions.
 */
#include "foundation/TextCodec.h"

#include "platform/Paths.h"

std::string WideToUtf8(const std::wstring& text)
{
    return platform::ToUtf8(text);
}

std::wstring Utf8ToWide(const std::string& text)
{
    return platform::FromUtf8(text);
}

std::u16string WideToUtf16(const std::wstring& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        // Unsigned, so a negative wchar_t lands above 0x10FFFF and is replaced.
        auto c = static_cast<uint32_t>(wc);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            // U+1F600 leaves 0xF600 here, giving 0xD83D and then 0xDE00.
            out += static_cast<char16_t>(0xD800 | (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += u'\uFFFD';
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::wstring Utf16ToWide(const std::u16string& units)
{
    std::wstring out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        // The bounds test must precede the look at the next unit. An unpaired high surrogate is
        // replaced alone; its successor gets its own turn.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += L'\uFFFD';
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

std::vector<uint8_t> WideToUtf16LE(const std::wstring& text)
{
    // No byte order mark is added.
    std::u16string units = WideToUtf16(text);
    std::vector<uint8_t> out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

std::wstring Utf16LEToWide(const uint8_t* bytes, size_t count)
{
    std::u16string units;
    units.reserve(count / 2);
    // Written as i + 1 < count because count - 1 would wrap when count is 0.
    for (size_t i = 0; i + 1 < count; i += 2)
        units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    return Utf16ToWide(units);
}
