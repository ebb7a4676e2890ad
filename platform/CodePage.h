// Conversion of 8-bit text in a Windows code page (1250, 1251, 1252, ..., 65001 for UTF-8) to
// wide text, for map labels and other files written on Windows. Backed by iconv.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class CCodePage {
public:
    // Code page 0 (the system's ANSI code page) is taken as 1252.
    explicit CCodePage(unsigned codePage);
    ~CCodePage();
    CCodePage(const CCodePage&) = delete;
    CCodePage& operator=(const CCodePage&) = delete;

    // False when the system cannot convert from this code page; ToWide then gives empty text.
    bool IsValid() const;
    unsigned GetCodePage() const { return m_codePage; }

    // Converts the bytes up to the first zero byte, or all n bytes, giving at most n wide
    // characters. Bytes that the code page does not define are left out.
    std::wstring ToWide(const char* bytes, size_t n);
    // The reverse, for files written in the code page: a character it cannot hold becomes
    // '?', as on Windows. Empty text when the system cannot convert to this code page.
    std::string FromWide(const std::wstring& text);

private:
    unsigned m_codePage;
    void* m_handle;        // iconv_t, to wide text
    void* m_back = nullptr; // iconv_t, from wide text; opened on first use
    bool m_backTried = false;
};

} // namespace platform
