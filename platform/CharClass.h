// Character classes and case mapping from the Unicode tables, the same whatever locale the
// process runs in (the C library's classes follow the locale, and "C" knows only ASCII).
#pragma once

namespace platform {

bool IsAlpha(wchar_t c);
bool IsDigit(wchar_t c);
// Punctuation and symbols: every visible character that is neither a letter nor a digit.
bool IsPunct(wchar_t c);
// Space, tab and the other space separators.
bool IsBlank(wchar_t c);
// Combining marks (accents, vowel signs) that belong to the letter before them.
bool IsMark(wchar_t c);
wchar_t ToLower(wchar_t c);
wchar_t ToUpper(wchar_t c);

} // namespace platform
