/*
 * Keeps the version triple as one constant and prints it into fixed buffers, which snprintf cannot
 * overrun.
 */
#include "foundation/AppVersion.h"

#include <cstdio>

namespace {
constexpr AppVersion kVersion{0, 4, 24};
}

std::string AppVersion::Format() const
{
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d", major, minor, build);
    return text;
}

std::string AppVersion::FormatUserAgent() const
{
    char text[64];
    std::snprintf(text, sizeof text, "Tolmo %d.%d.%d", major, minor, build);
    return text;
}

const AppVersion& GetAppVersion()
{
    return kVersion;
}

const char* GetBuildDate()
{
    // Set when this source is compiled, not when the program is linked.
    return __DATE__;
}
