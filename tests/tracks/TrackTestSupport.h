// Helpers shared by the track tests: the track settings a test chooses, the time zone, and
// writing files and reading them back as text.
#pragma once

#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"
#include "tracks/Track.h"
#include "tracks/TrackSettings.h"
#include "tracks/TrackTime.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Sets the track settings and catches the file error reports while it lives.
class CTestTrackHost {
public:
    CTestTrackHost()
    {
        SetStep(1);
        SetFormat(0);
        SetFolder(L"");
        SetTrackFileErrorHandler([this](const std::wstring& path, const std::wstring& message) {
            errors.push_back(path + L" | " + message);
        });
    }
    ~CTestTrackHost()
    {
        // What the test's tracks handed over last is written (or fails) while this host still
        // takes the reports, not in the next test's.
        WaitForTrackFiles();
        SetTrackFileErrorHandler(nullptr);
        SetStep(0);
        SetFormat(0);
        SetFolder(L"");
    }
    CTestTrackHost(const CTestTrackHost&) = delete;
    CTestTrackHost& operator=(const CTestTrackHost&) = delete;

    // The settings are not bound to a key here, so setting them changes only the held value.
    void SetStep(int metres) { GetTrackSettings().TrackStep.Set(metres); }
    void SetFormat(int format) { GetTrackSettings().TrackFormat.Set(format); }
    void SetFolder(const std::wstring& folder) { GetTrackSettings().TrackFolder.Set(folder); }

    std::vector<std::wstring> errors;
};

// Sets TZ while it lives.
class CTimeZone {
public:
    explicit CTimeZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ")) {
            m_Had = true;
            m_Old = old;
        }
        ::setenv("TZ", tz, 1);
    }
    ~CTimeZone()
    {
        if (m_Had)
            ::setenv("TZ", m_Old.c_str(), 1);
        else
            ::unsetenv("TZ");
    }

private:
    bool m_Had = false;
    std::string m_Old;
};

// Lines split at "\r\n" (the last one may have no line end).
inline std::vector<std::string> CrLfLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

inline std::wstring W(const std::filesystem::path& p)
{
    return std::filesystem::path(p).wstring();
}

// Writes `text` as the file `name` of the folder; its path.
inline std::wstring WriteFile(const TempDir& dir, const std::string& name, const std::string& text)
{
    const std::filesystem::path path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return W(path);
}

// 2026-06-01 12:00:00 UTC as an OLE date, plus s seconds.
inline double OleAt(double s)
{
    return 46174.5 + s / 86400.0;
}

// A point dy metres north and dx metres east of 52.5 N, 13.4 E.
inline GeoPoint Near(double dxMetres, double dyMetres)
{
    return GeoPoint(13.4 + dxMetres / 67700.0, 52.5 + dyMetres / 111320.0);
}
