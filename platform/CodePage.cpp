/*
 * Converts text between a numbered code page and wide characters through two iconv descriptors,
 * one for each direction. The reading one is opened at construction and decides validity; the
 * writing one waits for the first call that needs it. Both hold conversion state that the
 * conversions reset, so two threads must not use one object at the same time.
 */
#include "platform/CodePage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace platform {

namespace {

const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

// A number without a case of its own still gets a name; if iconv does not know it, iconv_open
// fails and the descriptor becomes null.
std::string IconvName(unsigned codePage)
{
    switch (codePage) {
    case 0: return "CP1252";
    case 65001: return "UTF-8";
    case 28591: return "ISO-8859-1";
    case 20127: return "ASCII";
    default: return "CP" + std::to_string(codePage);
    }
}

} // namespace

CCodePage::CCodePage(unsigned codePage) : m_codePage(codePage)
{
    iconv_t cd = iconv_open("WCHAR_T", IconvName(codePage).c_str());
    m_handle = cd == kInvalid ? nullptr : static_cast<void*>(cd);
}

CCodePage::~CCodePage()
{
    if (m_handle)
        iconv_close(static_cast<iconv_t>(m_handle));
    if (m_back)
        iconv_close(static_cast<iconv_t>(m_back));
}

bool CCodePage::IsValid() const { return m_handle != nullptr; }

std::wstring CCodePage::ToWide(const char* bytes, size_t n)
{
    std::wstring result;
    if (!m_handle || !bytes)
        return result;
    // The text ends at the first zero byte or after n bytes, whichever comes first.
    const size_t len = strnlen(bytes, n);
    if (len == 0)
        return result;
    iconv_t cd = static_cast<iconv_t>(m_handle);
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // a fresh shift state for every text
    std::vector<wchar_t> out(len + 1);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = len;
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = len * sizeof(wchar_t);
    while (inLeft > 0 && outLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        // iconv leaves the input pointer at the offending byte. With 65001 the bytes 41 FF 42 give
        // "AB"; a cut-off E2 82 at the end is skipped in two passes and adds nothing.
        if (errno == EILSEQ || errno == EINVAL) {
            // A byte the code page does not define, or a sequence cut short: leave it out.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        break; // E2BIG: n wide characters written
    }
    result.assign(out.data(), (reinterpret_cast<wchar_t*>(outPtr) - out.data()));
    return result;
}

std::string CCodePage::FromWide(const std::wstring& text)
{
    std::string result;
    // The flag is set before the attempt, so a failed open is not repeated and later calls return
    // an empty text.
    if (!m_backTried) {
        m_backTried = true;
        iconv_t cd = iconv_open(IconvName(m_codePage).c_str(), "WCHAR_T");
        m_back = cd == kInvalid ? nullptr : static_cast<void*>(cd);
    }
    if (!m_back || text.empty())
        return result;
    iconv_t cd = static_cast<iconv_t>(m_back);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char out[64];
    for (wchar_t c : text) {
        // One character at a time, so that one the code page lacks is replaced alone.
        char* in = reinterpret_cast<char*>(&c);
        size_t inLeft = sizeof c;
        char* outPtr = out;
        size_t outLeft = sizeof out;
        // With 28591, "a" followed by U+044F gives "a?"; the reset keeps the failure from
        // affecting the next character.
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            result += '?';
            continue;
        }
        result.append(out, static_cast<size_t>(outPtr - out));
    }
    return result;
}

} // namespace platform
