/*
 * Encodes text for a URL query; wide text becomes UTF-8 first, so one character may give several
 * escapes.
 */
#include "online/UrlText.h"

#include "foundation/TextCodec.h"

std::string PercentEncode(const std::string& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        // Unsigned, so the shift below gives 0 to 15: byte 0xC3 becomes "%C3".
        const auto u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string PercentEncodeWide(const std::wstring& text)
{
    return PercentEncode(WideToUtf8(text));
}
