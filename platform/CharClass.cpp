/*
 * Answers questions about single characters through Qt's static QChar functions, with one range
 * test in front of the class and case look-ups.
 */
#include "platform/CharClass.h"

#include <QChar>

namespace platform {

namespace {

// wchar_t may be signed and wider than Unicode, so negative values and those above 0x10FFFF belong
// to no class.
bool InRange(wchar_t c) { return c >= 0 && static_cast<unsigned long>(c) <= 0x10FFFF; }

} // namespace

bool IsAlpha(wchar_t c) { return InRange(c) && QChar::isLetter(static_cast<char32_t>(c)); }

bool IsDigit(wchar_t c) { return InRange(c) && QChar::isDigit(static_cast<char32_t>(c)); }

bool IsPunct(wchar_t c)
{
    return InRange(c) && (QChar::isPunct(static_cast<char32_t>(c)) || QChar::isSymbol(static_cast<char32_t>(c)));
}

bool IsBlank(wchar_t c)
{
    // Unicode counts tab as a control character, hence its own test; a line feed is not blank.
    return c == L' ' || c == L'\t' ||
           (InRange(c) && QChar::category(static_cast<char32_t>(c)) == QChar::Separator_Space);
}

bool IsMark(wchar_t c) { return InRange(c) && QChar::isMark(static_cast<char32_t>(c)); }

wchar_t ToLower(wchar_t c)
{
    // A value out of range comes back unchanged.
    return InRange(c) ? static_cast<wchar_t>(QChar::toLower(static_cast<char32_t>(c))) : c;
}

wchar_t ToUpper(wchar_t c)
{
    return InRange(c) ? static_cast<wchar_t>(QChar::toUpper(static_cast<char32_t>(c))) : c;
}

} // namespace platform
