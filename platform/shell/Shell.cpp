/*
 * Builds the files by which a desktop finds the program for a file, and runs the tools that
 * refresh its caches. The writing functions check their arguments first, because names and types
 * are pasted into paths and line-based or XML text, then put the complete content together in
 * memory and hand it to WriteWhole. AddDesktopEntryMimeType and SetDefaultApplication read the
 * existing file beforehand to carry entries over. Nothing is remembered between calls; the files
 * are the state. UpdateDesktopDatabases reads the folders that RegisterMimeType and
 * AddDesktopEntryMimeType fill, so it belongs after them.
 */
#include "platform/shell/Shell.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/controls/ModalGuard.h"

#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace platform::shell {

namespace {

constexpr const char* kDefaultsGroup = "[Default Applications]";
constexpr const char* kDesktopGroup = "[Desktop Entry]";

// Fixed ASCII ranges, so the answer does not change with the locale as that of std::isalnum can.
bool IsLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool IsFileNameChar(char c)
{
    return IsLowerAlnum(c) || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' || c == '-';
}

// A plain file name of letters, digits, '.', '_' and '-' that does not start with a dot:
// it can never name another folder.
bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    for (char c : name)
        if (!IsFileNameChar(c))
            return false;
    return true;
}

// "type/subtype" of lower-case letters, digits and ".+-", each part starting with a letter or
// digit: what shared-mime-info accepts and all that a key of mimeapps.list may hold here.
bool IsMimeType(const std::string& mime)
{
    // Exactly one slash is accepted. In "application/x-abc" it stands at 11, so the parts checked
    // are 0 to 11 and 12 to 17, each end excluded.
    const size_t slash = mime.find('/');
    if (slash == std::string::npos || mime.find('/', slash + 1) != std::string::npos)
        return false;
    auto part = [&](size_t from, size_t to) {
        // The range test comes first: an empty part, as after the slash in "text/", is refused
        // before mime[from] is read.
        if (from >= to || !IsLowerAlnum(mime[from]))
            return false;
        for (size_t i = from; i < to; ++i)
            if (!IsLowerAlnum(mime[i]) && mime[i] != '.' && mime[i] != '+' && mime[i] != '-')
                return false;
        return true;
    };
    return part(0, slash) && part(slash + 1, mime.size());
}

// A line break is the case that matters most: in a desktop entry it would end the value, and the
// rest of the text would be read as a line of its own.
bool HasControlChar(const std::wstring& text)
{
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Goes over the input once and never over its own output, so the ampersand that begins an escape
// is not escaped again. Quotes are covered too, because RegisterMimeType also uses the result
// inside an attribute.
std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// The escapes of a desktop-entry string value.
std::string DesktopStringEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// A missing file gives no lines, so a first registration starts from an empty list. The carriage
// return of a CRLF ending is dropped here because Trim strips only blanks and tabs, and it would
// otherwise spoil the comparisons.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool WriteWhole(const std::string& path, const std::string& text, std::wstring& error)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The error code decides, not the return value: create_directories also returns false when the
    // folder was already there.
    if (ec) {
        error = FromUtf8(ec.message());
        return false;
    }
    CAtomicFile file;
    // The chain stops at the first failure, so Commit is reached only after the whole text has
    // been written.
    return file.Open(FromUtf8(path), error) && file.Write(text, error) && file.Commit(error);
}

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool IsGroupLine(const std::string& line)
{
    const std::string t = Trim(line);
    return !t.empty() && t.front() == '[';
}

// The key of a "key=value" line, trimmed; empty for comments and other lines.
std::string KeyOf(const std::string& line)
{
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#')
        return {};
    const size_t eq = t.find('=');
    return eq == std::string::npos ? std::string() : Trim(t.substr(0, eq));
}

// The MIME types the desktop entry lists now (none when there is no such file).
std::vector<std::string> ListedMimeTypes(const std::string& path)
{
    std::vector<std::string> types;
    // Keys count only inside the desktop entry group; a MimeType line in another group, or before
    // the first one, is passed over.
    bool inEntry = false;
    for (const std::string& line : ReadLines(path)) {
        if (IsGroupLine(line)) {
            inEntry = Trim(line) == kDesktopGroup;
            continue;
        }
        if (!inEntry || KeyOf(line) != "MimeType")
            continue;
        // Splits what follows the first '=': "MimeType=a/b;c/d;" gives a/b and c/d, and the
        // closing semicolon gives no further item. An empty item between two semicolons fails the
        // check below.
        std::stringstream list(Trim(line).substr(Trim(line).find('=') + 1));
        for (std::string item; std::getline(list, item, ';');) {
            item = Trim(item);
            // Only what could have been written here is kept.
            if (IsMimeType(item))
                types.push_back(item);
        }
    }
    return types;
}

} // namespace

std::string DataHome()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative or empty value is treated like an unset one, so that the result does not depend
    // on the current folder.
    if (data && *data == '/')
        return data;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share";
}

std::string MimePackagePath(const std::string& packageName)
{
    return DataHome() + "/mime/packages/" + packageName + ".xml";
}

std::string DesktopEntryPath(const std::string& desktopId) { return DataHome() + "/applications/" + desktopId; }

std::string DefaultsListPath() { return ConfigFolder() + "/mimeapps.list"; }

// exec is written only on success. For /opt/a$b the quoting puts one backslash before the dollar
// sign and the string escape makes it two; for /opt/50% the percent sign is doubled.
bool MakeExecLine(const std::wstring& programPath, std::string& exec)
{
    if (programPath.empty() || programPath[0] != L'/' || HasControlChar(programPath))
        return false;
    // Inside double quotes the format wants '"', '`', '$' and '\' escaped by a backslash, and a
    // literal '%' doubled; the value as a whole is then a string, whose own escape doubles
    // every backslash again.
    std::string quoted = "\"";
    // Working byte by byte is enough: in UTF-8 the bytes of a non-ASCII character are all 0x80 or
    // above, so none is mistaken for one of the characters tested here.
    for (char c : ToUtf8(programPath)) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The order matters: the string escape must also double the backslashes that the quoting has
    // just added. The field code is appended after both steps and outside the quotes, so its
    // percent sign stays single.
    exec = DesktopStringEscape(quoted) + " %f";
    return true;
}

// The package is built anew from the arguments and holds this one type, so a second type needs a
// package name of its own or it replaces the first.
bool RegisterMimeType(const std::string& packageName, const std::string& mimeType, const std::wstring& extension,
                      const std::wstring& description, std::wstring& error)
{
    if (!IsPlainFileName(packageName) || !IsMimeType(mimeType)) {
        error = L"invalid MIME type or package name";
        return false;
    }
    // The pattern is "*" and the extension: a dot and a name without wildcards or folders.
    if (extension.size() < 2 || extension[0] != L'.' || HasControlChar(extension) ||
        extension.find_first_of(L"/\\*?[]", 1) != std::wstring::npos) {
        error = L"invalid extension";
        return false;
    }
    if (HasControlChar(description)) {
        error = L"invalid description";
        return false;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    xml += "  <mime-type type=\"" + mimeType + "\">\n";
    xml += "    <comment>" + XmlEscape(ToUtf8(description)) + "</comment>\n";
    xml += "    <glob pattern=\"*" + XmlEscape(ToUtf8(extension)) + "\"/>\n";
    xml += "  </mime-type>\n</mime-info>\n";
    return WriteWhole(MimePackagePath(packageName), xml, error);
}

// Only the MIME types are carried over from an existing entry; name, command line and icon come
// from this call's arguments. Everything is checked before the file is touched.
bool AddDesktopEntryMimeType(const std::string& desktopId, const std::wstring& name, const std::wstring& programPath,
                             const std::string& mimeType, std::wstring& error, const std::string& iconName)
{
    if (!iconName.empty() && !IsPlainFileName(iconName)) {
        error = L"invalid icon name";
        return false;
    }
    const std::string suffix = ".desktop";
    // The length test must stand before the comparison, whose start position would wrap round for
    // a name shorter than the suffix.
    if (!IsPlainFileName(desktopId) || desktopId.size() <= suffix.size() ||
        desktopId.compare(desktopId.size() - suffix.size(), suffix.size(), suffix) != 0 || !IsMimeType(mimeType)) {
        error = L"invalid desktop entry or MIME type";
        return false;
    }
    if (name.empty() || HasControlChar(name)) {
        error = L"invalid name";
        return false;
    }
    std::string exec;
    if (!MakeExecLine(programPath, exec)) {
        error = L"the program path cannot be written in a desktop entry";
        return false;
    }
    const std::string path = DesktopEntryPath(desktopId);
    // Has to be read before the entry is replaced, or the types registered by earlier calls would
    // be lost.
    std::vector<std::string> types = ListedMimeTypes(path);
    bool listed = false;
    for (const std::string& t : types)
        listed = listed || t == mimeType;
    // Registering a type again adds nothing: with a/x and a/y listed, a/y leaves the list as it
    // is, while a/z goes to its end.
    if (!listed)
        types.push_back(mimeType);

    std::string text = std::string(kDesktopGroup) + "\n";
    text += "Type=Application\n";
    text += "Name=" + DesktopStringEscape(ToUtf8(name)) + "\n";
    text += "Exec=" + exec + "\n";
    // Needs no escape, unlike the name: IsPlainFileName has let through only letters, digits,
    // dots, underscores and hyphens.
    if (!iconName.empty())
        text += "Icon=" + iconName + "\n";
    text += "Terminal=false\n";
    text += "MimeType=";
    for (const std::string& t : types)
        text += t + ";";
    text += "\n";
    return WriteWhole(path, text, error);
}

std::string IconPath(const std::string& iconName, int size)
{
    const std::string dim = std::to_string(size) + "x" + std::to_string(size);
    return DataHome() + "/icons/hicolor/" + dim + "/apps/" + iconName + ".png";
}

bool InstallIcon(const std::string& iconName, int size, const std::string& png, std::wstring& error)
{
    // The name becomes part of a path; without a slash or a leading dot it stays in the folder
    // that IconPath builds. The bytes of the image are written as given and checked only for being
    // there at all.
    if (!IsPlainFileName(iconName) || size <= 0 || size > 1024) {
        error = L"invalid icon name or size";
        return false;
    }
    if (png.empty()) {
        error = L"no icon";
        return false;
    }
    return WriteWhole(IconPath(iconName, size), png, error);
}

// The tools are independent: when one fails the other still runs, and error keeps the first
// failure. Names are appended to missing, which is not cleared here.
bool UpdateDesktopDatabases(std::vector<std::string>& missing, std::wstring& error)
{
    struct Tool {
        const char* name;
        std::string folder;
        bool optional;
    };
    const Tool tools[] = {
        {"update-mime-database", DataHome() + "/mime", false},
        {"update-desktop-database", DataHome() + "/applications", true},
    };
    bool ok = true;
    for (const Tool& tool : tools) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool.name));
        if (program.isEmpty()) {
            if (!tool.optional)
                missing.emplace_back(tool.name);
            continue;
        }
        std::error_code ec;
        if (!std::filesystem::is_directory(tool.folder, ec))
            continue; // nothing registered there, nothing to learn
        AssertNoLockHeldForFile(tool.name, FromUtf8(tool.folder));
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Its output is of no use to the user; only its failure is.
        process.start(program, {QString::fromStdString(tool.folder)});
        // Blocks the caller: up to 5 s for the start and 30 s for the run, plus 1 s after a kill,
        // so about 36 s for each tool at worst.
        const bool finished = process.waitForStarted(5000) && process.waitForFinished(30000);
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            // A tool that never started or ended with an error code is no longer running; this is
            // for one that ran out of time. The short wait lets the killed process end before the
            // QProcess object is destroyed.
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(1000);
            }
            if (ok)
                error = FromUtf8(std::string(tool.name) + " failed on " + tool.folder);
            ok = false;
        }
    }
    return ok;
}

// Edits the list as lines in memory: a missing group is appended with the entry, an existing key
// is replaced where it stands, and otherwise the entry is added at the end of the group. The file
// is written once, at the end.
bool SetDefaultApplication(const std::string& mimeType, const std::string& desktopId, std::wstring& error)
{
    if (!IsMimeType(mimeType) || !IsPlainFileName(desktopId)) {
        error = L"invalid MIME type or desktop entry";
        return false;
    }
    const std::string path = DefaultsListPath();
    std::vector<std::string> lines = ReadLines(path);
    const std::string entry = mimeType + "=" + desktopId + ";";

    // The number of lines stands for "no such group", as no real index can equal it; an empty or
    // missing file ends up there too.
    size_t group = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (Trim(lines[i]) == kDefaultsGroup) {
            group = i;
            break;
        }
    if (group == lines.size()) {
        // Sets the new group off by a blank line, unless the file is empty or already ends in one.
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.emplace_back();
        lines.emplace_back(kDefaultsGroup);
        lines.push_back(entry);
    } else {
        // end is the first line past the group, either the next header or the end of the list. The
        // same MIME type may also be a key in other groups, and those lines must not be changed.
        size_t end = group + 1;
        while (end < lines.size() && !IsGroupLine(lines[end]))
            ++end;
        bool replaced = false;
        for (size_t i = group + 1; i < end; ++i)
            if (KeyOf(lines[i]) == mimeType) {
                // The first match takes the new entry. Later ones are emptied rather than erased,
                // so that i and end stay valid during the loop.
                if (!replaced)
                    lines[i] = entry;
                else
                    lines[i].clear(); // a second key of the same type would be ambiguous
                replaced = true;
            }
        if (!replaced) {
            // After the group's last key, before the blank lines that lead to the next group.
            size_t at = end;
            // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, end is
            // 3 and at steps back to 2, right after the key. It never goes below group + 1, so an
            // empty group gets the entry directly under its header.
            while (at > group + 1 && Trim(lines[at - 1]).empty())
                --at;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
        }
    }
    // ReadLines took the line ends off, so each line gets one back here, the last one included.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return WriteWhole(path, text, error);
}

} // namespace platform::shell
