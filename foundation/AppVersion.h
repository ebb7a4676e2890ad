// The program's version triple and its two text forms: the bare version for the About box and
// the version check, and the user agent that also names the creator of written files.
#pragma once

#include <string>

struct AppVersion {
    int major;
    int minor;
    int build;

    // "major.minor.build"
    std::string Format() const;
    // "Tolmo major.minor.build"
    std::string FormatUserAgent() const;
};

const AppVersion& GetAppVersion();

// The day the program was built, in the compiler's date form ("Feb  4 2012").
const char* GetBuildDate();
