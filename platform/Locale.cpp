/*
 * Picks the first non-empty locale variable and takes its leading ASCII letters as the language,
 * falling back to English.
 */
#include "platform/Locale.h"

#include <cstdlib>
#include <cstring>

namespace platform {

std::wstring GetUserLanguageAbbreviation()
{
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    std::wstring letters;
    if (value && std::strcmp(value, "C") != 0 && std::strcmp(value, "POSIX") != 0
        && std::strncmp(value, "C.", 2) != 0) {
        // The first character that is no letter ends the name, so "pt_BR.UTF-8" gives "pt"; at
        // most 16 letters are taken.
        for (const char* p = value; *p && letters.size() < 16; ++p) {
            const char c = *p;
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                break;
            letters += wchar_t(c);
        }
    }
    return letters.empty() ? std::wstring(L"en") : letters;
}

} // namespace platform
