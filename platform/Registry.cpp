/*
 * Emulates the part of the Windows registry below the current user, held in memory and mirrored in
 * a text file in the REGEDIT4 format. The public functions forward to one process-wide store,
 * which parses the file on first use and answers queries from its maps. A change raises a sequence
 * number and wakes a background thread, which writes the whole file a little later; a flush or a
 * shutdown writes it at once. Two mutexes guard this: the file mutex is taken before the data
 * mutex, and the background write runs with only the file mutex held.
 */
#include "platform/Registry.h"

#include "platform/Paths.h"
#include "platform/controls/ModalGuard.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

// Only CurrentUser has keys behind it; the other two roots answer as empty and refuse changes.
enum class Root { ClassesRoot, CurrentUser, LocalMachine };

// What an HKEY points to. It holds the key's path and no pointer into the store, so an open handle
// survives a reload of the maps; each access looks the path up again.
struct RegKey {
    Root root;
    std::wstring path; // below the root, backslash-separated, no leading or trailing backslash
    // True for the three static roots, which RegCloseKey must not delete.
    bool predefined;
};

namespace {

RegKey s_ClassesRoot{Root::ClassesRoot, L"", true};
RegKey s_CurrentUser{Root::CurrentUser, L"", true};
RegKey s_LocalMachine{Root::LocalMachine, L"", true};

using Clock = std::chrono::steady_clock;

// Registry names compare without regard to ASCII case; the stored spelling is kept.
std::wstring Fold(const std::wstring& s)
{
    std::wstring out = s;
    for (wchar_t& c : out)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return out;
}

// The data is kept as the raw bytes the caller gave, whatever the type, so a query returns exactly
// what was set.
struct Value {
    std::wstring name;
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
};

// The path keeps the spelling it was first given, while the map that holds the key is indexed by
// the folded path.
struct Key {
    std::wstring path;
    std::map<std::wstring, Value> values; // by folded name
};

// ---- UTF-16LE helpers for REG_SZ data ---------------------------------------------------------

void AppendUtf16(std::vector<uint8_t>& out, const std::wstring& text)
{
    auto unit = [&](uint32_t u) {
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    };
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        // A character above U+FFFF becomes a surrogate pair. 0x1F600 less 0x10000 is 0xF600, whose
        // upper ten bits give D83D and lower ten bits DE00.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            unit(0xD800 | (c >> 10));
            unit(0xDC00 | (c & 0x3FF));
        } else {
            unit(c > 0x10FFFF ? 0xFFFD : c);
        }
    }
}

// Decodes REG_SZ data that can be written as a quoted text: whole units, exactly one zero unit
// at the end, well-formed surrogate pairs and no control characters. Anything else is kept as
// hex so that its bytes survive unchanged.
bool DecodeQuotable(const std::vector<uint8_t>& data, std::wstring& text)
{
    if (data.size() < 2 || data.size() % 2 != 0)
        return false;
    const size_t n = data.size() / 2;
    auto unit = [&](size_t i) { return static_cast<uint32_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
    // The terminator is left out of the text and Parse adds it again, so the bytes 41 00 00 00 are
    // written as "A" and come back the same. Data without a terminator must go to hex, or it would
    // gain one.
    if (unit(n - 1) != 0)
        return false;
    text.clear();
    for (size_t i = 0; i + 1 < n; ++i) {
        uint32_t u = unit(i);
        // This also catches a zero unit before the end, which the quoted form could not carry, and
        // line breaks, which would split the line in the file.
        if (u < 0x20 || u == 0x7F)
            return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The low half has to come before the terminator, which sits at n - 1, so a high half
            // in the last place is refused.
            if (i + 2 >= n)
                return false;
            uint32_t lo = unit(i + 1);
            if (lo < 0xDC00 || lo > 0xDFFF)
                return false;
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
        text += static_cast<wchar_t>(u);
    }
    return true;
}

// ---- the text file ------------------------------------------------------------------------------

const char* const kHeader = "REGEDIT4";
const char* const kCurrentUser = "HKEY_CURRENT_USER";

// Escapes just the two characters that ReadQuoted treats specially. Working on single bytes is
// enough, because the bytes of a multi-byte UTF-8 character are all 0x80 or above and cannot look
// like a backslash or a quote.
std::string Quote(const std::wstring& text)
{
    std::string out = "\"";
    for (char c : ToUtf8(text)) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

void AppendHexBytes(std::string& out, const std::vector<uint8_t>& data)
{
    static const char digits[] = "0123456789abcdef";
    // The name and type already on the line count towards its width, so the first line of a long
    // list holds fewer bytes than the ones after it.
    size_t column = out.size() - out.rfind('\n') - 1;
    for (size_t i = 0; i < data.size(); ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
        column += 2;
        if (i + 1 < data.size()) {
            out += ',';
            ++column;
            // The break comes after a comma and never after the last byte, so Parse can join the
            // lines and find a complete list. The column restarts at 2 for the two blanks of the
            // indent.
            if (column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
}

// Builds the whole file from the maps. Keys and values come out in the order of their folded
// names, so equal contents give equal text. Whatever the quoted and dword forms cannot express
// exactly falls through to hex with the type number, which lets Parse restore both type and bytes.
std::string Serialize(const std::map<std::wstring, Key>& keys)
{
    std::string out = kHeader;
    out += "\n";
    for (const auto& [folded, key] : keys) {
        out += "\n[";
        out += kCurrentUser;
        if (!key.path.empty()) {
            out += '\\';
            out += ToUtf8(key.path);
        }
        out += "]\n";
        for (const auto& [vf, v] : key.values) {
            // The value with the empty name is the key's default value, which the format writes as
            // @.
            out += v.name.empty() ? std::string("@") : Quote(v.name);
            out += '=';
            std::wstring text;
            if (v.type == REG_SZ && DecodeQuotable(v.data, text)) {
                out += Quote(text);
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                // The four bytes are little-endian: 0a 00 00 00 becomes dword:0000000a. A
                // REG_DWORD of another length is written as hex, which keeps its length.
                char buf[16];
                uint32_t d = static_cast<uint32_t>(v.data[0]) | (static_cast<uint32_t>(v.data[1]) << 8) |
                             (static_cast<uint32_t>(v.data[2]) << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
                std::snprintf(buf, sizeof buf, "dword:%08x", d);
                out += buf;
            } else {
                if (v.type == REG_BINARY) {
                    out += "hex:";
                } else {
                    char buf[24];
                    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
                    out += buf;
                }
                AppendHexBytes(out, v.data);
            }
            out += '\n';
        }
    }
    return out;
}

// Needs pos to be at most s.size(), as the unsigned subtraction would wrap otherwise. Only ASCII
// letters are folded.
bool StartsWithNoCase(const std::string& s, size_t pos, const char* prefix)
{
    size_t n = std::strlen(prefix);
    if (s.size() - pos < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char a = s[pos + i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        char b = prefix[i];
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

void SkipBlanks(const std::string& s, size_t& pos)
{
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
        ++pos;
}

// Reads a quoted text starting at s[pos] == '"'; \\ and \" are escapes, any other backslash is
// kept as it stands (a hand-typed path).
bool ReadQuoted(const std::string& s, size_t& pos, std::string& out)
{
    if (pos >= s.size() || s[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"')
            return true;
        if (c == '\\' && pos < s.size() && (s[pos] == '\\' || s[pos] == '"'))
            c = s[pos++];
        out += c;
    }
    return false; // no closing quote
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads at most maxDigits digits and fails when none is there or when one more follows. With a
// limit of 8, "123456789" is refused instead of being cut to eight digits, and the value cannot
// overflow.
bool ReadHexNumber(const std::string& s, size_t& pos, uint32_t& value, size_t maxDigits)
{
    size_t start = pos;
    value = 0;
    while (pos < s.size() && HexDigit(s[pos]) >= 0 && pos - start < maxDigits)
        value = (value << 4) | static_cast<uint32_t>(HexDigit(s[pos++]));
    return pos > start && (pos >= s.size() || HexDigit(s[pos]) < 0);
}

bool OnlyBlanksLeft(const std::string& s, size_t pos)
{
    SkipBlanks(s, pos);
    return pos == s.size();
}

// "01,02 , ff" (continuations already joined). An empty list is an empty value.
bool ReadHexList(const std::string& s, size_t pos, std::vector<uint8_t>& out)
{
    out.clear();
    SkipBlanks(s, pos);
    if (pos == s.size())
        return true;
    for (;;) {
        SkipBlanks(s, pos);
        if (pos >= s.size())
            return false; // a comma with nothing after it
        int hi = pos < s.size() ? HexDigit(s[pos]) : -1;
        int lo = pos + 1 < s.size() ? HexDigit(s[pos + 1]) : -1;
        // Each byte needs two digits, so "1,2" is refused while "01,02" is read.
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
        pos += 2;
        SkipBlanks(s, pos);
        if (pos == s.size())
            return true;
        if (s[pos] != ',')
            return false;
        ++pos;
    }
}

std::string TrimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Parses the file's text into keys. Lines that cannot be read are skipped, and so are values
// under other roots and deletion entries.
void Parse(const std::string& text, std::map<std::wstring, Key>& keys)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            break; // a last line without its line feed may have been cut: "dword:0000000" reads wrong
        lines.push_back(TrimRight(text.substr(start, end - start)));
        start = end + 1;
    }
    // A file saved by an editor may begin with a UTF-8 byte order mark, which would otherwise
    // stick to the first line.
    if (!lines.empty() && lines[0].compare(0, 3, "\xEF\xBB\xBF") == 0)
        lines[0].erase(0, 3);

    // The key that value lines belong to. Adding to a std::map does not move its elements, so the
    // pointer stays good as more keys come in. The header line is skipped like any other line
    // before the first key.
    Key* current = nullptr;
    for (size_t li = 0; li < lines.size(); ++li) {
        std::string line = lines[li];
        size_t pos = 0;
        SkipBlanks(line, pos);
        if (pos == line.size() || line[pos] == ';')
            continue;
        if (line[pos] == '[') {
            // Cleared before the name is checked, so that the values below a refused section are
            // skipped and do not land in the key before it.
            current = nullptr;
            // The last bracket closes the name, so a key name may itself contain "]".
            size_t close = line.rfind(']');
            if (close == std::string::npos || close < pos || !OnlyBlanksLeft(line, close + 1))
                continue;
            std::string name = line.substr(pos + 1, close - pos - 1);
            size_t n = std::strlen(kCurrentUser);
            // The root must be followed by a backslash or by the end, so "HKEY_CURRENT_USERS" does
            // not pass for it.
            if (!StartsWithNoCase(name, 0, kCurrentUser) || (name.size() > n && name[n] != '\\'))
                continue; // another root, a deletion ("[-...]") or garbage
            std::wstring path = FromUtf8(name.size() > n ? name.substr(n + 1) : std::string());
            while (!path.empty() && path.back() == L'\\')
                path.pop_back();
            // A section that appears twice, even in another case, is merged into one key, and the
            // first spelling stays.
            Key& key = keys[Fold(path)];
            if (key.path.empty())
                key.path = path;
            current = &key;
            continue;
        }
        if (!current)
            continue;

        Value v;
        if (line[pos] == '@') {
            ++pos;
        } else {
            std::string name;
            if (!ReadQuoted(line, pos, name))
                continue;
            v.name = FromUtf8(name);
        }
        SkipBlanks(line, pos);
        if (pos >= line.size() || line[pos] != '=')
            continue;
        ++pos;
        SkipBlanks(line, pos);
        if (pos < line.size() && line[pos] == '"') {
            std::string body;
            if (!ReadQuoted(line, pos, body) || !OnlyBlanksLeft(line, pos))
                continue;
            v.type = REG_SZ;
            AppendUtf16(v.data, FromUtf8(body));
            // The two zero bytes are the UTF-16 terminator that Serialize dropped from the quoted
            // text.
            v.data.push_back(0);
            v.data.push_back(0);
        } else if (StartsWithNoCase(line, pos, "dword:")) {
            pos += 6;
            uint32_t d = 0;
            if (!ReadHexNumber(line, pos, d, 8) || !OnlyBlanksLeft(line, pos))
                continue;
            v.type = REG_DWORD;
            for (int i = 0; i < 4; ++i)
                v.data.push_back(static_cast<uint8_t>(d >> (8 * i)));
        } else if (StartsWithNoCase(line, pos, "hex")) {
            pos += 3;
            v.type = REG_BINARY;
            if (pos < line.size() && line[pos] == '(') {
                ++pos;
                // The number in the brackets becomes the type as it stands, so types this code
                // does not know are kept through a load and a save.
                if (!ReadHexNumber(line, pos, v.type, 8) || pos >= line.size() || line[pos] != ')')
                    continue;
                ++pos;
            }
            if (pos >= line.size() || line[pos] != ':')
                continue;
            ++pos;
            // A long list goes on over lines that end with a backslash.
            std::string list = line.substr(pos);
            // Advancing li here also moves the outer loop, so the joined lines are not read again
            // as values. TrimRight has already removed blanks after the backslash. A backslash on
            // the very last line stays in the list, which then fails to parse.
            while (!list.empty() && list.back() == '\\' && li + 1 < lines.size()) {
                list.pop_back();
                std::string next = lines[++li];
                size_t p = 0;
                SkipBlanks(next, p);
                list += next.substr(p);
            }
            if (!ReadHexList(list, 0, v.data))
                continue;
        } else {
            continue; // "-" (deletion) or something unreadable
        }
        std::wstring folded = Fold(v.name);
        // A later line for the same name, compared without case, replaces the earlier one.
        current->values[folded] = std::move(v);
    }
}

// ---- the store ----------------------------------------------------------------------------------

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Creates missing parents first by calling itself on the path up to the last slash; the recursion
// stops at a folder that exists or at the root. New folders are open to the owner alone.
bool MakeFolder(const std::string& folder)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolder(folder.substr(0, slash)))
        return false;
    // Another process may have made the folder since the stat above, and that counts as success.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes `text` to `path` so that the file is always either the old one or the new one whole.
bool WriteFileAtomically(const std::string& path, const std::string& text)
{
    AssertNoLockHeldForFile("The settings file written", FromUtf8(path));
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (!MakeFolder(folder))
        return false;
    // The temporary lies in the same folder as the target, since rename works only within one file
    // system and only then replaces the file in a single step.
    std::string tmp = path + ".tmp.XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    // The bytes must be on the disk before the rename; otherwise a power cut could leave the new
    // name on an incomplete file.
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even after a failed
    // write.
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Syncing the folder puts the rename itself on the disk. It is done as far as possible: the
    // new file is already in place, so a failure here does not change the result.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Missing and Failed are kept apart because a missing file may be created, while one that could
// not be read must not be overwritten.
enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadFile(const std::string& path, std::string& text)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    text.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

// Owns the keys, the file and the writer thread. Unsaved changes exist exactly while changeSeq_
// and writtenSeq_ differ. Code that needs both mutexes takes fileMutex_ first, and neither is
// recursive, so WriteNow must be called with none held.
class Store {
public:
    static Store& Get()
    {
        static Store* store = new Store; // never destroyed: used until the very end of exit
        return *store;
    }

    // Handles both opening and creating. The new handle belongs to the caller, who gives it back
    // through RegCloseKey; on failure past the argument check the result is null.
    long Open(HKEY parent, const std::wstring& subKey, bool create, HKEY* result)
    {
        if (!parent || !result)
            return parent ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
        *result = nullptr;
        std::wstring path = parent->path;
        std::wstring sub = subKey;
        // Outer backslashes are dropped so that "\A\" and "A" name the same key, as the stored
        // paths have none. An empty name opens the parent again.
        while (!sub.empty() && sub.front() == L'\\')
            sub.erase(0, 1);
        while (!sub.empty() && sub.back() == L'\\')
            sub.pop_back();
        if (!sub.empty())
            path = path.empty() ? sub : path + L"\\" + sub;
        if (parent->root != Root::CurrentUser)
            return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;

        // Both mutexes are needed because EnsureLoaded may save the old file and load another one.
        std::lock_guard file(fileMutex_);
        std::lock_guard lock(mutex_);
        EnsureLoaded();
        std::wstring folded = Fold(path);
        if (!KeyExists(folded)) {
            if (!create)
                return ERROR_FILE_NOT_FOUND;
            keys_[folded].path = path;
            Changed();
        }
        *result = new RegKey{Root::CurrentUser, path, false};
        return ERROR_SUCCESS;
    }

    // Sizes are in bytes. Without a buffer the call reports just type and size, so a caller can
    // ask first and allocate after.
    long Query(HKEY key, const std::wstring& name, uint32_t* type, void* data, uint32_t* size)
    {
        if (!key)
            return ERROR_INVALID_HANDLE;
        if (data && !size)
            return ERROR_INVALID_PARAMETER;
        if (key->root != Root::CurrentUser)
            return ERROR_FILE_NOT_FOUND;
        std::lock_guard lock(mutex_);
        LoadIfNeeded();
        const Value* v = Find(key, name);
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        if (type)
            *type = v->type;
        auto count = static_cast<uint32_t>(v->data.size());
        if (data) {
            // With 6 bytes stored and room for 4, nothing is copied, the size becomes 6 and the
            // caller can try again with a larger buffer.
            if (*size < count) {
                *size = count;
                return ERROR_MORE_DATA;
            }
            if (count)
                std::memcpy(data, v->data.data(), count);
        }
        if (size)
            *size = count;
        return ERROR_SUCCESS;
    }

    long Set(HKEY key, const std::wstring& name, uint32_t type, const void* data, uint32_t size)
    {
        if (!key)
            return ERROR_INVALID_HANDLE;
        if (!data && size)
            return ERROR_INVALID_PARAMETER;
        // A line break in a name could not be written to the file.
        if (std::any_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x20; }))
            return ERROR_INVALID_PARAMETER;
        if (key->root != Root::CurrentUser)
            return ERROR_ACCESS_DENIED;
        bool writeNow = false;
        {
            std::lock_guard lock(mutex_);
            LoadIfNeeded();
            // The key may be absent although the handle is open, for instance after a shutdown
            // dropped unsaved contents or when it exists only as the parent of another key. It is
            // then created under the handle's path.
            Key& k = keys_[Fold(key->path)];
            if (k.path.empty())
                k.path = key->path;
            Value& v = k.values[Fold(name)];
            // The newest spelling of a value's name replaces the stored one, unlike a key's path,
            // which keeps its first.
            v.name = name;
            v.type = type;
            const auto* bytes = static_cast<const uint8_t*>(data);
            v.data.assign(bytes, bytes + size);
            Changed();
            // During exit there is no writer thread to pick the change up, so this call has to
            // write it. The flag is read under the mutex, but the write waits until the mutex is
            // released, as WriteNow takes both mutexes itself.
            writeNow = exiting_;
        }
        if (writeNow)
            WriteNow();
        return ERROR_SUCCESS;
    }

    void Flush() { WriteNow(); }

    // Stops the writer, saves what is left and, except at exit, forgets the contents so that the
    // next use loads the file again.
    void Shutdown(bool atExit)
    {
        std::thread writer;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            // The thread object is moved out under the lock but joined after it, because
            // WriterLoop needs the mutex to see stop_ and return.
            writer = std::move(writer_);
            if (atExit)
                exiting_ = true;
        }
        cv_.notify_all();
        if (writer.joinable())
            writer.join();
        // The writer returns on stop_ without saving, so the last changes are written here.
        WriteNow();
        std::lock_guard file(fileMutex_);
        std::lock_guard lock(mutex_);
        stop_ = false;
        if (!atExit) {
            // At exit the maps are kept, as code that runs later in the exit may still read and
            // set values.
            keys_.clear();
            loaded_ = false;
            filePath_.clear();
            changeSeq_ = writtenSeq_ = 0;
        }
    }

    unsigned Writes()
    {
        std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    Store() = default;

    static std::string CurrentPath() { return ConfigFolder() + "/Tolmo/registry.reg"; }

    // Called with both mutexes held: follows $XDG_CONFIG_HOME to another file, saving the old one.
    void EnsureLoaded()
    {
        std::string path = CurrentPath();
        if (loaded_ && path == filePath_)
            return;
        if (loaded_ && changeSeq_ != writtenSeq_ && canWrite_)
            WriteFileAtomically(filePath_, Serialize(keys_));
        Load(path);
    }

    // Called with mutex_ held by reads and writes through handles opened before RegShutdown.
    void LoadIfNeeded()
    {
        if (!loaded_)
            Load(CurrentPath());
    }

    void Load(const std::string& path)
    {
        // Replaces everything in memory, so unsaved changes must have been written before. Equal
        // sequence numbers mark the fresh contents as saved.
        keys_.clear();
        filePath_ = path;
        loaded_ = true;
        changeSeq_ = writtenSeq_ = 0;
        std::string text;
        ReadResult r = ReadFile(path, text);
        // A file that exists but cannot be read is never replaced: changes stay in memory.
        canWrite_ = r != ReadResult::Failed;
        if (!canWrite_)
            std::fprintf(stderr, "Tolmo: cannot read %s; settings will not be saved\n", path.c_str());
        if (r == ReadResult::Ok)
            Parse(text, keys_);
        RemoveStaleTemporaries(path);
    }

    // A writer killed between creating its temporary file and the rename leaves that file behind.
    static void RemoveStaleTemporaries(const std::string& path)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path file(path);
        const std::string prefix = file.filename().string() + ".tmp.";
        const auto now = fs::file_time_type::clock::now();
        for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0)
                continue;
            auto written = it->last_write_time(ec);
            // A younger temporary may belong to another process that is writing right now, so only
            // those older than ten seconds go.
            if (!ec && now - written > std::chrono::seconds(10))
                fs::remove(it->path(), ec);
            // An error with one file must not end the loop, whose condition tests ec.
            ec.clear();
        }
    }

    // The root is always there, and a key also exists when only a key below it is stored: with
    // "a\b" in the map, "a" is found. The added backslash keeps "ab" from counting as a child of
    // "a".
    bool KeyExists(const std::wstring& folded) const
    {
        if (folded.empty() || keys_.count(folded))
            return true;
        auto it = keys_.lower_bound(folded + L"\\");
        return it != keys_.end() && it->first.compare(0, folded.size() + 1, folded + L"\\") == 0;
    }

    // The pointer leads into the map, so it may be used only while mutex_ stays held.
    const Value* Find(HKEY key, const std::wstring& name) const
    {
        auto k = keys_.find(Fold(key->path));
        if (k == keys_.end())
            return nullptr;
        auto v = k->second.values.find(Fold(name));
        return v == k->second.values.end() ? nullptr : &v->second;
    }

    // Called with mutex_ held after every change.
    void Changed()
    {
        // Only the first change since the last save sets the time. If every change did, a steady
        // stream of them could put off the write without end.
        if (changeSeq_ == writtenSeq_)
            dirtySince_ = Clock::now();
        ++changeSeq_;
        if (!loaded_)
            return;
        // The thread starts with the first change, so a program that only reads has none. No
        // thread may start during a shutdown, as nobody would join it.
        if (!writer_.joinable() && !exiting_ && !stop_) {
            writer_ = std::thread([this] { WriterLoop(); });
            if (!atexitRegistered_) {
                atexitRegistered_ = true;
                // Registered once per process, so that changes still waiting in the last moments
                // reach the file at a normal exit.
                std::atexit([] { Store::Get().Shutdown(true); });
            }
        }
        cv_.notify_all();
    }

    void WriterLoop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The predicate also covers a change made before the wait began, whose notification
            // would otherwise be lost.
            cv_.wait(lock, [&] { return stop_ || changeSeq_ != writtenSeq_; });
            if (stop_)
                return;
            // A short pause gathers a burst of changes; writes are at least two seconds apart.
            auto due = std::max(lastWrite_ + std::chrono::seconds(2), dirtySince_ + std::chrono::milliseconds(200));
            // Further changes do not cut the pause short; only a stop does. With a change at 10.0
            // s and the last write at 9.0 s, the write is due at 11.0 s, the later of 11.0 and
            // 10.2.
            if (cv_.wait_until(lock, due, [&] { return stop_; }))
                return;
            // WriteNow locks fileMutex_ and then mutex_, so keeping mutex_ here would deadlock.
            lock.unlock();
            WriteNow();
            lock.lock();
        }
    }

    // Takes a snapshot under mutex_ and writes it without that mutex, so reads and changes do not
    // wait for the disk. fileMutex_ stays held throughout, which keeps two writes in order and
    // stops Open from switching files in between.
    void WriteNow()
    {
        std::lock_guard file(fileMutex_);
        std::string text, path;
        uint64_t seq;
        {
            std::lock_guard lock(mutex_);
            if (!loaded_ || !canWrite_ || changeSeq_ == writtenSeq_)
                return;
            text = Serialize(keys_);
            path = filePath_;
            seq = changeSeq_;
        }
        bool ok = WriteFileAtomically(path, text);
        std::lock_guard lock(mutex_);
        // Set after a failure as well, so that the writer waits two seconds before it tries again
        // instead of looping at once.
        lastWrite_ = Clock::now();
        if (ok) {
            ++writes_;
            // The number from the snapshot is stored, not the current one. If change 6 arrives
            // while 5 is being written, 5 and 6 differ and the writer goes round again.
            writtenSeq_ = seq;
            if (changeSeq_ != writtenSeq_)
                dirtySince_ = lastWrite_;
        }
    }

    std::mutex fileMutex_; // taken before mutex_; serialises writing the file
    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::wstring, Key> keys_; // by folded path below HKEY_CURRENT_USER
    std::string filePath_;
    bool loaded_ = false;
    // False after a failed read; WriteNow and EnsureLoaded then leave the file alone.
    bool canWrite_ = true;
    uint64_t changeSeq_ = 0;
    uint64_t writtenSeq_ = 0;
    Clock::time_point dirtySince_{};
    Clock::time_point lastWrite_{};
    std::thread writer_;
    // Tells the writer to end; reset once the shutdown is over so that a later change can start a
    // new thread.
    bool stop_ = false;
    // Stays set once exit has begun, which makes each Set write the file itself.
    bool exiting_ = false;
    bool atexitRegistered_ = false;
    unsigned writes_ = 0;
};

} // namespace

// The handles for the roots point at static objects and need no closing, though closing one does
// no harm.
const HKEY HKEY_CLASSES_ROOT = &s_ClassesRoot;
const HKEY HKEY_CURRENT_USER = &s_CurrentUser;
const HKEY HKEY_LOCAL_MACHINE = &s_LocalMachine;

long RegOpenKey(HKEY parent, const std::wstring& subKey, HKEY* result)
{
    return Store::Get().Open(parent, subKey, false, result);
}

long RegCreateKey(HKEY parent, const std::wstring& subKey, HKEY* result)
{
    return Store::Get().Open(parent, subKey, true, result);
}

// Frees what Open allocated. The key and its values stay in the store, and closing does not write
// the file.
long RegCloseKey(HKEY key)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!key->predefined)
        delete key;
    return ERROR_SUCCESS;
}

long RegQueryValue(HKEY key, const std::wstring& name, uint32_t* type, void* data, uint32_t* size)
{
    return Store::Get().Query(key, name, type, data, size);
}

long RegSetValue(HKEY key, const std::wstring& name, uint32_t type, const void* data, uint32_t size)
{
    return Store::Get().Set(key, name, type, data, size);
}

// Returns once the write has been tried. A failure is not reported, but the changes stay marked as
// unsaved.
void RegFlush()
{
    Store::Get().Flush();
}

// Handles still open stay usable: they hold only a path, and the next query or change through one
// loads the file again.
void RegShutdown()
{
    Store::Get().Shutdown(false);
}

// Follows the environment at the moment of the call. The store itself looks for a changed path
// when a key is opened or created, so until then it can still be using the earlier file.
std::string RegistryFilePath()
{
    return ConfigFolder() + "/Tolmo/registry.reg";
}

// Counts the successful writes made through WriteNow, and a shutdown does not reset it.
unsigned RegistryFileWrites()
{
    return Store::Get().Writes();
}

} // namespace platform
