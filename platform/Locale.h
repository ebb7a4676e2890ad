// The user's language, as the program asks the system for it.
#pragma once

#include <string>

namespace platform {

// The abbreviated name of the user's default language: the letters of the language part of
// LC_ALL, LC_MESSAGES or LANG (the first that is set and not empty), such as "de" for
// "de_DE.UTF-8"; "en" for the C and POSIX locales and when nothing is set.
std::wstring GetUserLanguageAbbreviation();

} // namespace platform
