// While a Utf8LocaleScope lives, its thread converts characters as UTF-8, whatever the
// process locale is. For libraries that turn stored names into text through the current
// locale (the archive library does), so that names beyond ASCII come out the same everywhere.
#pragma once

namespace platform {

class Utf8LocaleScope {
public:
    Utf8LocaleScope();
    ~Utf8LocaleScope();
    Utf8LocaleScope(const Utf8LocaleScope&) = delete;
    Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

private:
    void* previous_ = nullptr; // the thread's locale before, or null when nothing changed
};

} // namespace platform
