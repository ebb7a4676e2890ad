/*
 * Folder lookups read the environment on each call and keep no result, so a changed variable takes
 * effect at the next call. Each has a fallback, which lets callers append to the result without
 * testing for failure. The documents lookup builds on the home and settings folders, working in
 * UTF-8 bytes and widening only the finished path. The two UTF-8 converters put U+FFFD in place of
 * what they cannot convert instead of reporting an error, and the other functions pass their paths
 * through them.
 */
#include "platform/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    // An unset and an empty HOME are treated alike, so the callers' appended "/.config" or
    // "/Documents" never starts from nothing.
    return home && *home ? home : "/tmp";
}


// The documents folder named in the desktop's user-dirs.dirs: a line
// XDG_DOCUMENTS_DIR="$HOME/Dokumente" (or an absolute path) in the shell's quoting. Empty
// when the file or the line is missing or malformed.
std::string UserDirsDocuments(const std::string& configFolder, const std::string& home)
{
    // A file that cannot be opened needs no check: the first getline fails and the result stays
    // empty.
    std::ifstream in(configFolder + "/user-dirs.dirs");
    std::string line, result;
    while (std::getline(in, line)) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#')
            continue;
        static const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.compare(i, key.size(), key) != 0)
            continue;
        i += key.size();
        if (i >= line.size() || line[i] != '"')
            continue;
        std::string value;
        bool closed = false;
        for (++i; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                break;
            }
            // A backslash makes the next character literal, so \" adds a quote to the value
            // instead of ending it.
            if (line[i] == '\\' && i + 1 < line.size())
                ++i;
            value += line[i];
        }
        if (!closed)
            continue;
        // The character after "$HOME" must be a slash or the end: with home "/home/ann",
        // "$HOME/Docs" becomes "/home/ann/Docs", while "$HOMEX/Docs" is left unexpanded and then
        // skipped as not absolute.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            value = home + value.substr(5);
        else if (value.empty() || value[0] != '/')
            continue;
        // The last valid line wins, as when the file is read by a shell.
        result = value;
    }
    // The caller appends a slash and a name, so trailing slashes go; a lone "/" is kept.
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

} // namespace

std::wstring DocumentsFolder()
{
    // As the desktop finds it: the environment, then the user's user-dirs.dirs, then the
    // English default.
    const char* docs = std::getenv("XDG_DOCUMENTS_DIR");
    std::string base;
    if (docs && *docs == '/')
        base = docs;
    else
        base = UserDirsDocuments(ConfigFolder(), HomeFolder());
    if (base.empty())
        base = HomeFolder() + "/Documents";
    return FromUtf8(base + "/Corvexa");
}

std::wstring FromHome(const std::wstring& path)
{
    const char* env = std::getenv("HOME");
    std::wstring home = env ? FromUtf8(env) : std::wstring();
    while (home.size() > 1 && home.back() == L'/')
        home.pop_back();
    // Without a usable home nothing is shortened. A home of "/" counts as none, since every
    // absolute path lies below it.
    if (home.size() <= 1 || home[0] != L'/')
        return path;
    if (path == home)
        return L"~";
    // The slash test keeps a sibling apart: for home "/home/ann", "/home/ann/maps" gives "~/maps"
    // but "/home/anna/maps" stays whole.
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == L'/')
        return L"~" + path.substr(home.size());
    return path;
}

bool CreateFolders(const std::wstring& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(ToUtf8(folder)), ec);
    // The result of create_directories is not used, because it is also false when the folder
    // already existed; the error code and the final look decide.
    return !ec && std::filesystem::is_directory(std::filesystem::path(ToUtf8(folder)), ec);
}

std::string ConfigFolder()
{
    const char* cfg = std::getenv("XDG_CONFIG_HOME");
    if (cfg && *cfg == '/')
        return cfg;
    return HomeFolder() + "/.config";
}

std::wstring ProgramFolder()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return L".";
    return FromUtf8(exe.parent_path().string());
}

// The lead byte holds the top bits and the sequence length, each following byte six more bits:
// 0x20AC becomes E2 82 AC. The code is not checked here, so callers must rule out surrogates and
// values past 0x10FFFF, as ToUtf8 does.
void AppendUtf8(uint32_t code, std::string& out)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string ToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        // Unsigned, so that a negative wchar_t lands above 0x10FFFF and is replaced too.
        auto c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        AppendUtf8(c, out);
    }
    return out;
}

std::wstring FromUtf8(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(text[i]);
        uint32_t c;
        size_t len;
        if (b < 0x80) { c = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
        else { out += L'\uFFFD'; ++i; continue; }
        if (i + len > n) { out += L'\uFFFD'; break; }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            auto cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (cb & 0x3F);
        }
        // Reject overlong forms, surrogates and values past U+10FFFF.
        static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The minimum for the length catches overlong forms: C0 80 decodes to 0, below 0x80.
        if (!ok || c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += L'\uFFFD';
            // Only the lead byte is passed over, so the bytes after it are looked at afresh: E2 41
            // 42 gives U+FFFD, "A", "B".
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += len;
    }
    return out;
}

} // namespace platform
