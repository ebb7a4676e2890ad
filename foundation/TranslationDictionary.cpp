#include "foundation/TranslationDictionary.h"

#include "foundation/TextCodec.h"
#include "platform/RegularFile.h"

#include <cstdio>
#include <new>
#include <vector>

namespace {

CTranslationDictionary* s_Dictionary = nullptr;

// The argument kinds of a printf-style format, in order. Returns false for a conversion that
// cannot be checked (positional arguments, an unknown conversion, a "%" at the end).
bool FormatArguments(const std::wstring& format, std::vector<std::string>& kinds)
{
    kinds.clear();
    const size_t n = format.size();
    for (size_t i = 0; i < n; ++i) {
        if (format[i] != L'%')
            continue;
        if (++i >= n)
            return false;
        if (format[i] == L'%')
            continue;
        while (i < n && (format[i] == L'-' || format[i] == L'+' || format[i] == L' ' || format[i] == L'#' ||
                         format[i] == L'0' || format[i] == L'\'' || format[i] == L'I'))
            ++i;
        if (i < n && format[i] == L'*') {
            kinds.push_back("int");
            ++i;
        } else {
            while (i < n && format[i] >= L'0' && format[i] <= L'9')
                ++i;
        }
        if (i < n && format[i] == L'$')
            return false;
        if (i < n && format[i] == L'.') {
            ++i;
            if (i < n && format[i] == L'*') {
                kinds.push_back("int");
                ++i;
            } else {
                while (i < n && format[i] >= L'0' && format[i] <= L'9')
                    ++i;
            }
        }
        // Length modifiers, grouped by the size of the argument that is read.
        std::string length;
        while (i < n && (format[i] == L'h' || format[i] == L'l' || format[i] == L'L' || format[i] == L'q' ||
                         format[i] == L'j' || format[i] == L'z' || format[i] == L'Z' || format[i] == L't'))
            length += static_cast<char>(format[i++]);
        if (i >= n)
            return false;
        const bool wide = length == "l";
        const bool big = !length.empty() && length != "h" && length != "hh";
        switch (format[i]) {
        case L'd': case L'i':
            kinds.push_back(big ? "long" : "int");
            break;
        case L'o': case L'u': case L'x': case L'X':
            kinds.push_back(big ? "unsigned long" : "unsigned");
            break;
        case L'c':
            kinds.push_back(wide ? "wchar" : "char");
            break;
        case L'C':
            kinds.push_back("wchar");
            break;
        case L's':
            kinds.push_back(wide ? "wide string" : "string");
            break;
        case L'S':
            kinds.push_back("wide string");
            break;
        case L'e': case L'E': case L'f': case L'F': case L'g': case L'G': case L'a': case L'A':
            kinds.push_back(length == "L" ? "long double" : "double");
            break;
        case L'p':
            kinds.push_back("pointer");
            break;
        case L'n':
            kinds.push_back("count");
            break;
        case L'm': // the text of errno: reads no argument
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

bool SameFormatArguments(const std::wstring& source, const std::wstring& translation)
{
    std::vector<std::string> a, b;
    return FormatArguments(source, a) && FormatArguments(translation, b) && a == b;
}

void CTranslationDictionary::Load(const std::wstring& path)
{
    // Only a regular file: a FIFO or a device would hold the start for good.
    std::wstring reason;
    std::FILE* file = platform::OpenRegularFile(path, reason);
    if (!file)
        return;
    std::vector<uint8_t> bytes(kMaxTranslationUnits * 2);
    size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    // The text ends after the units read, or at a zero unit.
    std::u16string units;
    units.reserve(got / 2);
    for (size_t i = 0; i + 1 < got; i += 2) {
        auto u = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (u == 0)
            break;
        units += u;
    }
    const std::wstring text = Utf16ToWide(units);

    // Each line runs to the next line feed; the search starts one unit after the line's start,
    // and the next line starts at the line feed itself. A last line without one adds nothing.
    size_t start = 0;
    while (start + 1 <= text.size()) {
        size_t lf = text.find(L'\n', start + 1);
        if (lf == std::wstring::npos)
            break;
        size_t a = text.find(L'[', start);
        size_t b = a < lf ? text.find(L']', a + 1) : std::wstring::npos;
        size_t c = b < lf ? text.find(L'[', b) : std::wstring::npos;
        size_t d = c < lf ? text.find(L']', c + 1) : std::wstring::npos;
        if (d < lf) {
            std::wstring source = text.substr(a + 1, b - a - 1);
            std::wstring translation = text.substr(c + 1, d - c - 1);
            // A translation that would read other arguments than its source provides is not
            // used: printing it could read past the arguments or write through %n.
            if (SameFormatArguments(source, translation))
                m_Map[source] = std::move(translation);
            else
                m_Map.erase(source);
        }
        start = lf;
    }
}

const std::wstring* CTranslationDictionary::Find(const std::wstring& text) const
{
    auto it = m_Map.find(text);
    return it == m_Map.end() ? nullptr : &it->second;
}

void CreateTranslationDictionary(CTranslationDictionary** holder)
{
    *holder = new (std::nothrow) CTranslationDictionary;
}

void DestroyTranslationDictionary(CTranslationDictionary** holder)
{
    if (!*holder)
        return;
    (*holder)->Clear();
    delete *holder;
    *holder = nullptr;
}

void LoadTranslationFile(CTranslationDictionary** holder, const std::wstring& path)
{
    if (*holder)
        (*holder)->Load(path);
}

const wchar_t* Translate(CTranslationDictionary** holder, const wchar_t* text)
{
    if (!holder || !*holder || !text)
        return text;
    const std::wstring* found = (*holder)->Find(text);
    return found ? found->c_str() : text;
}

CTranslationDictionary** GetTranslationDictionary()
{
    return &s_Dictionary;
}
