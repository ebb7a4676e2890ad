#include "vectormap/LBLSubfile.h"

#include <algorithm>

#include "platform/CharClass.h"
#include "platform/CodePage.h"
#include "vectormap/BitReader.h"
#include "vectormap/IMGSubfile.h"
#include "vectormap/LittleEndian.h"

namespace {

// The character of a 6-bit code after the symbol shift, or 0 for none.
wchar_t SymbolChar(unsigned code)
{
    if (code == 0)
        return 0x40;
    if (code >= 1 && code <= 15)
        return static_cast<wchar_t>(0x20 + code);
    if (code >= 26 && code <= 31)
        return static_cast<wchar_t>(0x3A + (code - 26));
    if (code >= 43 && code <= 47)
        return static_cast<wchar_t>(0x5B + (code - 43));
    return 0;
}

} // namespace

CLBLSubfile::CLBLSubfile() = default;
CLBLSubfile::~CLBLSubfile() = default;

void CLBLSubfile::ReadHeader(const CIMGSubfile& subfile)
{
    m_subfile = &subfile;
    uint8_t h[kHeaderSize];
    subfile.Read(h, 0, kHeaderSize);
    m_labelOffset = img::U32(h + 0x15);
    m_labelLength = img::U32(h + 0x19);
    m_labelShift = h[0x1D] < 32 ? h[0x1D] : 31;
    m_encoding = h[0x1E];
    m_poiOffset = img::U32(h + 0x57);
    m_poiLength = img::U32(h + 0x5B);
    m_codePage = img::U16(h + 0xAA);
    m_labels.clear();
    m_poiLabels.clear();
    m_converter.reset();
}

std::wstring CLBLSubfile::DecodeSixBit(const uint8_t* bytes, uint32_t size)
{
    std::wstring text;
    CBitReader reader(bytes, size);
    enum { kNone, kLower, kSymbol } shift = kNone;
    bool inWord = false;
    while (reader.GetBytePos() < size) {
        const unsigned code = reader.ReadBits(6);
        if (code >= 48) // includes the 0xFFFF at the end of the data
            break;
        wchar_t c = 0;
        if (shift == kLower) {
            shift = kNone;
            if (code == 0)
                c = 0x60;
            else if (code <= 26)
                c = static_cast<wchar_t>(L'a' + code - 1);
        } else if (shift == kSymbol) {
            shift = kNone;
            c = SymbolChar(code);
        } else if (code == 0) {
            c = L' ';
        } else if (code <= 26) {
            c = static_cast<wchar_t>(L'A' + code - 1);
        } else if (code == 27) {
            shift = kLower;
        } else if (code == 28) {
            shift = kSymbol;
        } else if (code == 31) {
            // The separator between a name and its extra part (a peak's height), as 0x1F is
            // in code-page text: RemoveUnprintable makes one space of it.
            text.push_back(0x1F);
            inWord = false;
            continue;
        } else if (code >= 32 && code <= 41) {
            c = static_cast<wchar_t>(L'0' + code - 32);
        }
        if (c == 0)
            continue; // codes that give nothing leave the word as it is
        // Capitalised words: letters after the first of a word are lower case.
        const bool letter = platform::IsAlpha(c);
        text.push_back(letter && inWord ? platform::ToLower(c) : c);
        inWord = letter;
    }
    return text;
}

void CLBLSubfile::RemoveUnprintable(std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    bool separator = false; // a separator seen since the last character kept
    for (wchar_t c : text) {
        if (c >= 0x1D && c <= 0x1F) {
            // Garmin's separators join a name and its extra part ("Pic Negre" and its
            // height): shown as one space between them, none at the ends.
            separator = true;
            continue;
        }
        if (!(platform::IsAlpha(c) || platform::IsDigit(c) || platform::IsPunct(c) || platform::IsBlank(c) ||
              platform::IsMark(c)))
            continue;
        if (separator && !out.empty() && !platform::IsBlank(out.back()) && !platform::IsBlank(c))
            out.push_back(L' ');
        separator = false;
        out.push_back(c);
    }
    text.swap(out);
}

size_t CLBLSubfile::CutUtf8(const uint8_t* bytes, size_t n)
{
    // Back over the continuation bytes (at most three) to the lead byte of the last sequence.
    size_t lead = n;
    while (lead > 0 && n - lead < 4 && (bytes[lead - 1] & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return n; // continuation bytes only: the converter leaves them out
    const uint8_t b = bytes[lead - 1];
    const size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    return lead - 1 + length > n ? lead - 1 : n;
}

std::wstring CLBLSubfile::Decode(uint32_t offset)
{
    std::wstring text;
    if (m_encoding != 6 && m_encoding != 9 && m_encoding != 10)
        return text;
    uint8_t bytes[kLabelBytes];
    if (m_subfile)
        m_subfile->Read(bytes, static_cast<uint64_t>(m_labelOffset) + (static_cast<uint64_t>(offset) << m_labelShift),
                        kLabelBytes); // zeros where it fails
    else
        std::fill(bytes, bytes + kLabelBytes, 0);
    if (m_encoding == 6) {
        text = DecodeSixBit(bytes, kLabelBytes);
    } else {
        // Encoding 10 is UTF-8 whatever code page the header names; 9 is the header's code page.
        const unsigned codePage = m_encoding == 10 ? 65001u : m_codePage;
        if (!m_converter)
            m_converter = std::make_unique<platform::CCodePage>(codePage);
        // A label is at most 47 bytes; a UTF-8 character that the limit cuts is left out
        // whole rather than passed on in pieces.
        size_t n = 0;
        while (n < kLabelBytes - 1 && bytes[n] != 0)
            ++n;
        if (n == kLabelBytes - 1 && codePage == 65001)
            n = CutUtf8(bytes, n);
        text = m_converter->ToWide(reinterpret_cast<const char*>(bytes), n);
    }
    RemoveUnprintable(text);
    return text;
}

const wchar_t* CLBLSubfile::GetLabel(uint32_t offset)
{
    auto it = m_labels.find(offset);
    if (it == m_labels.end())
        it = m_labels.emplace(offset, Decode(offset)).first;
    return it->second.c_str();
}

uint32_t CLBLSubfile::GetPOILabelOffset(uint32_t poiOffset)
{
    auto it = m_poiLabels.find(poiOffset);
    if (it != m_poiLabels.end())
        return it->second;
    uint8_t b[3] = {0, 0, 0};
    uint32_t value = 0;
    if (m_subfile && m_subfile->Read(b, static_cast<uint64_t>(m_poiOffset) + poiOffset, 3))
        value = img::U24(b);
    m_poiLabels.emplace(poiOffset, value);
    return value;
}
