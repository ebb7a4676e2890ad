#include "platform/Utf8Locale.h"

#include <initializer_list>

#include <locale.h>

namespace platform {

namespace {

// Made once and kept for the life of the process: threads may use it at any time.
locale_t Utf8Locale()
{
    static const locale_t locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if (locale_t l = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0)))
                return l;
        return static_cast<locale_t>(0);
    }();
    return locale;
}

} // namespace

Utf8LocaleScope::Utf8LocaleScope()
{
    if (locale_t l = Utf8Locale())
        previous_ = ::uselocale(l);
}

Utf8LocaleScope::~Utf8LocaleScope()
{
    if (previous_)
        ::uselocale(static_cast<locale_t>(previous_));
}

} // namespace platform
