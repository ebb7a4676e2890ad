#include "tracks/GPXTrackReader.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/TextDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

std::wstring Describe(const std::string& text, uint64_t offset)
{
    return platform::FromUtf8(text + " at offset " + std::to_string(offset));
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A character that ends a name in a tag.
bool EndsName(char c)
{
    return IsSpace(c) || c == '/' || c == '>' || c == '=' || c == '"' || c == '\'' || c == '<';
}

// Appends the text with its predefined and character references replaced, as the document
// reader does; any other reference stays as it is written. Stops at the limit.
void AppendDecoded(std::string_view raw, std::string& out, size_t limit)
{
    size_t i = 0;
    while (i < raw.size() && out.size() < limit) {
        const size_t amp = raw.find('&', i);
        const size_t plain = std::min(amp == std::string_view::npos ? raw.size() : amp, i + (limit - out.size()));
        out.append(raw.substr(i, plain - i));
        i = plain;
        if (i >= raw.size() || raw[i] != '&' || out.size() >= limit)
            continue;
        const size_t semi = raw.find(';', i);
        if (semi == std::string_view::npos || semi - i > 12) {
            out += '&';
            ++i;
            continue;
        }
        const std::string_view name = raw.substr(i + 1, semi - i - 1);
        bool known = true;
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            uint32_t code = 0;
            size_t d = hex ? 2 : 1;
            known = d < name.size();
            for (; d < name.size() && known; ++d) {
                const char c = name[d];
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                known = digit >= 0 && code <= 0x10FFFF;
                code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            }
            known = known && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
            if (known)
                platform::AppendUtf8(code, out);
        } else {
            known = false;
        }
        if (!known) {
            out += '&';
            ++i;
            continue;
        }
        i = semi + 1;
    }
    if (out.size() > limit)
        out.resize(limit);
}

} // namespace

// Cuts a UTF-8 XML file into start tags, end tags and text, reading it in pieces. It keeps
// only the piece being cut and the names of the open elements, checks that tags are formed
// and closed in order, and refuses nesting deeper than kMaxGpxDepth. A self-closing tag comes
// out as a start and an end. Comments, processing instructions and the document type are
// passed over; CDATA sections come out as text.
class CXmlScanner {
public:
    enum Kind { kStart, kEnd, kText, kEndOfFile };
    struct Attribute {
        std::string_view name;
        std::string_view value; // as written, references not replaced
    };

    bool Open(const std::wstring& path, size_t bufferSize, std::wstring& error)
    {
        // Never blocks: a path swapped for a FIFO since its check is refused, not waited on.
        m_File = platform::OpenRegularFile(path, error);
        if (!m_File)
            return false;
        m_Buffer.resize(std::max<size_t>(bufferSize, 16));
        return OpenEncoding(error);
    }
    ~CXmlScanner()
    {
        if (m_File)
            std::fclose(m_File);
    }

    // The next piece; throws CGPXFile::Error where the file is not well-formed.
    Kind Next()
    {
        if (m_bPendingEnd) {
            m_bPendingEnd = false;
            PopName();
            return kEnd;
        }
        if (m_bInCData)
            return ContinueCData();
        for (;;) {
            if (!Ensure(1)) {
                if (!m_Starts.empty())
                    Fail("The file ends inside the element " + std::string(Top()));
                if (!m_bHadElement)
                    Fail("The file holds no element");
                return kEndOfFile;
            }
            if (m_Buffer[m_Pos] != '<')
                return ScanText();
            if (!Ensure(2))
                Fail("The file ends inside a tag");
            const char c = m_Buffer[m_Pos + 1];
            if (c == '/')
                return ScanEndTag();
            if (c == '?') {
                SkipPast(2, "?>", "a processing instruction");
                continue;
            }
            if (c == '!') {
                if (StartsWith("<!--")) {
                    SkipPast(4, "-->", "a comment");
                    continue;
                }
                if (StartsWith("<![CDATA[")) {
                    if (m_Starts.empty())
                        Fail("A CDATA section outside the root element");
                    m_Pos += 9;
                    m_bInCData = true;
                    return ContinueCData();
                }
                if (StartsWith("<!DOCTYPE")) {
                    if (m_bHadElement)
                        Fail("A document type after the root element");
                    SkipDoctype();
                    continue;
                }
                Fail("An unknown declaration");
            }
            return ScanStartTag();
        }
    }

    // Of the last start or end.
    std::string_view Name() const { return m_Name; }
    // Of the last start.
    const std::vector<Attribute>& Attributes() const { return m_Attributes; }
    // Of the last text: a piece of the run of text (a long run comes in several pieces, each
    // ending where no reference is cut), and whether it is CDATA (taken as it stands).
    std::string_view Text() const { return m_Text; }
    bool IsCData() const { return m_bTextIsCData; }
    // The number of open elements: 1 after the start of the root element.
    int Depth() const { return static_cast<int>(m_Starts.size()); }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw CGPXFile::Error{Describe(what, m_Offset + m_Pos)};
    }

    // Makes `count` bytes from the position available; false at the end of the file.
    bool Ensure(size_t count)
    {
        while (m_End - m_Pos < count) {
            if (!Refill())
                return false;
        }
        return true;
    }

    // Keeps the bytes from the position, moved to the front, and reads more behind them (the
    // buffer grows when they fill half of it). False when nothing more comes.
    bool Refill()
    {
        if (m_bEof)
            return false;
        if (m_Pos > 0) {
            std::memmove(m_Buffer.data(), m_Buffer.data() + m_Pos, m_End - m_Pos);
            m_Offset += m_Pos;
            m_End -= m_Pos;
            m_Pos = 0;
        }
        if (m_End * 2 > m_Buffer.size())
            m_Buffer.resize(m_Buffer.size() * 2);
        const size_t n = Read(m_Buffer.data() + m_End, m_Buffer.size() - m_End);
        if (n == 0) {
            m_bEof = true;
            return false;
        }
        m_End += n;
        return true;
    }

    // The encoding of the file, from its first bytes: a byte order mark, the pattern of "<?"
    // in a 16- or 32-bit encoding, or the encoding its declaration names. UTF-8 (and what
    // the system has no converter for, read as UTF-8 as the document reader does) is read as
    // it stands; anything else is converted to UTF-8 on the way in.
    bool OpenEncoding(std::wstring& error)
    {
        char head[512];
        const size_t n = std::fread(head, 1, sizeof head, m_File);
        if (n == 0 && std::ferror(m_File)) {
            error = platform::FromUtf8(std::string("The file cannot be read: ") + std::strerror(errno));
            return false;
        }
        m_Raw.assign(head, n);
        const std::string_view b(head, n);
        auto starts = [&b](std::string_view prefix) { return b.substr(0, prefix.size()) == prefix; };
        using namespace std::string_view_literals;
        std::string encoding;
        size_t bom = 0;
        if (starts("\x00\x00\xFE\xFF"sv)) {
            encoding = "UTF-32BE", bom = 4;
        } else if (starts("\xFF\xFE\x00\x00"sv)) {
            encoding = "UTF-32LE", bom = 4;
        } else if (starts("\xFE\xFF"sv)) {
            encoding = "UTF-16BE", bom = 2;
        } else if (starts("\xFF\xFE"sv)) {
            encoding = "UTF-16LE", bom = 2;
        } else if (starts("\x00\x00\x00<"sv)) {
            encoding = "UTF-32BE";
        } else if (starts("<\x00\x00\x00"sv)) {
            encoding = "UTF-32LE";
        } else if (starts("\x00<\x00?"sv)) {
            encoding = "UTF-16BE";
        } else if (starts("<\x00?\x00"sv)) {
            encoding = "UTF-16LE";
        } else if (starts("\xEF\xBB\xBF"sv)) {
            // The mark of UTF-8 holds, whatever the declaration says.
        } else {
            encoding = DeclaredEncoding(b);
        }
        if (encoding.empty())
            return true;
        if (!m_Decoder.Open(encoding))
            return true; // unknown here: read as UTF-8
        m_Raw.erase(0, bom);
        return true;
    }

    // The encoding named by the declaration of an 8-bit file; empty for UTF-8 and its ASCII
    // part, and for 16- and 32-bit names, which an 8-bit file cannot be in.
    static std::string DeclaredEncoding(std::string_view text)
    {
        if (text.compare(0, 5, "<?xml") != 0)
            return std::string();
        const size_t close = text.find("?>");
        const std::string_view declaration = text.substr(0, close);
        const size_t at = declaration.find("encoding");
        if (at == std::string_view::npos)
            return std::string();
        size_t q = declaration.find_first_of("\"'", at);
        if (q == std::string_view::npos)
            return std::string();
        const size_t qe = declaration.find(declaration[q], q + 1);
        if (qe == std::string_view::npos)
            return std::string();
        std::string name(declaration.substr(q + 1, qe - q - 1));
        std::string lower = name;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (lower == "utf-8" || lower == "utf8" || lower == "us-ascii" || lower == "ascii" ||
            lower.rfind("utf-16", 0) == 0 || lower.rfind("utf-32", 0) == 0 || lower.rfind("ucs-", 0) == 0 ||
            lower.rfind("utf16", 0) == 0 || lower.rfind("utf32", 0) == 0)
            return std::string();
        return name;
    }

    // Up to `room` bytes of UTF-8 text at `to`: the file's bytes, converted when it is in
    // another encoding. 0 at the end of the file; throws when it cannot be read.
    size_t Read(char* to, size_t room)
    {
        if (!m_Decoder.IsOpen()) {
            size_t n = std::min(room, m_Raw.size());
            std::memcpy(to, m_Raw.data(), n);
            m_Raw.erase(0, n);
            if (n < room)
                n += ReadFile(to + n, room - n);
            return n;
        }
        if (room < 4)
            return 0;
        // A character takes at most four bytes of UTF-8 and at least one of the file.
        const size_t want = std::max<size_t>(room / 4, 4);
        bool more = m_Raw.size() < want;
        for (;;) {
            bool final = false;
            if (more) {
                const size_t old = m_Raw.size();
                m_Raw.resize(old + want);
                const size_t got = ReadFile(m_Raw.data() + old, want);
                m_Raw.resize(old + got);
                final = got == 0;
            }
            if (m_Raw.empty())
                return 0;
            std::string_view in(m_Raw);
            const size_t before = in.size();
            const size_t n = m_Decoder.Decode(in, to, room, final);
            m_Raw.erase(0, before - in.size());
            if (n > 0 || final)
                return n;
            more = true; // what is left is the start of a character
        }
    }

    size_t ReadFile(char* to, size_t room)
    {
        if (m_bFileEnded)
            return 0;
        const size_t n = std::fread(to, 1, room, m_File);
        if (n == 0) {
            if (std::ferror(m_File))
                Fail(std::string("The file cannot be read: ") + std::strerror(errno));
            m_bFileEnded = true;
        }
        return n;
    }

    bool StartsWith(const char* text)
    {
        const size_t n = std::strlen(text);
        return Ensure(n) && std::memcmp(m_Buffer.data() + m_Pos, text, n) == 0;
    }

    // Passes over everything from `skip` bytes on up to and including the end mark, keeping
    // nothing of it.
    void SkipPast(size_t skip, const char* mark, const char* what)
    {
        const size_t n = std::strlen(mark);
        size_t from = m_Pos + skip;
        for (;;) {
            const std::string_view window(m_Buffer.data() + from, m_End - from);
            const size_t found = window.find(std::string_view(mark, n));
            if (found != std::string_view::npos) {
                m_Pos = from + found + n;
                return;
            }
            // Keep only what could be the start of the mark.
            const size_t keep = std::min(n - 1, m_End - from);
            m_Pos = m_End - keep;
            if (!Refill())
                Fail(std::string("The file ends inside ") + what);
            from = m_Pos;
        }
    }

    // The document type with its internal subset in brackets, which may hold quoted texts and
    // further declarations. Its entities are never expanded.
    void SkipDoctype()
    {
        size_t i = m_Pos + 9;
        char quote = 0;
        int brackets = 0;
        for (;;) {
            for (; i < m_End; ++i) {
                const char c = m_Buffer[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++brackets;
                } else if (c == ']') {
                    --brackets;
                } else if (c == '>' && brackets <= 0) {
                    m_Pos = i + 1;
                    return;
                }
            }
            m_Pos = i; // nothing before is needed again
            if (!Refill())
                Fail("The file ends inside the document type");
            i = m_Pos;
        }
    }

    Kind ScanText()
    {
        size_t scanned = m_Pos; // no '<' before this
        for (;;) {
            const void* lt = std::memchr(m_Buffer.data() + scanned, '<', m_End - scanned);
            if (lt) {
                const size_t end = static_cast<size_t>(static_cast<const char*>(lt) - m_Buffer.data());
                SetText(m_Pos, end, false);
                m_Pos = end;
                return kText;
            }
            // A long run goes out in pieces; a reference cut by the end of the buffer waits
            // for its rest.
            if (m_End - m_Pos >= kTextPiece) {
                size_t end = m_End;
                const size_t amp = std::string_view(m_Buffer.data() + m_Pos, m_End - m_Pos).rfind('&');
                if (amp != std::string_view::npos && m_End - (m_Pos + amp) < 12 &&
                    std::memchr(m_Buffer.data() + m_Pos + amp, ';', m_End - m_Pos - amp) == nullptr)
                    end = m_Pos + amp;
                if (end > m_Pos) {
                    SetText(m_Pos, end, false);
                    m_Pos = end;
                    return kText;
                }
            }
            const size_t offset = m_End - m_Pos;
            if (!Refill()) {
                // Text after the last tag ends the file.
                SetText(m_Pos, m_End, false);
                m_Pos = m_End;
                return kText;
            }
            scanned = m_Pos + offset;
        }
    }

    Kind ContinueCData()
    {
        for (;;) {
            const std::string_view window(m_Buffer.data() + m_Pos, m_End - m_Pos);
            const size_t found = window.find("]]>");
            if (found != std::string_view::npos) {
                SetText(m_Pos, m_Pos + found, true);
                m_Pos += found + 3;
                m_bInCData = false;
                return kText;
            }
            if (window.size() > 2) {
                // All but what could be the start of the end mark.
                SetText(m_Pos, m_End - 2, true);
                m_Pos = m_End - 2;
                return kText;
            }
            if (!Refill())
                Fail("The file ends inside a CDATA section");
        }
    }

    void SetText(size_t begin, size_t end, bool cdata)
    {
        m_Text = std::string_view(m_Buffer.data() + begin, end - begin);
        m_bTextIsCData = cdata;
    }

    // A start tag in one pass; a tag that runs past the buffer is read again once more of the
    // file is in (the buffer grows with it, so that costs at most twice the tag).
    Kind ScanStartTag()
    {
        while (!ParseStartTag()) {
            CheckTagLength(m_End - m_Pos);
            if (!Refill())
                Fail("The file ends inside a tag");
        }
        return kStart;
    }

    // A tag is held whole in the buffer: one that runs on and on would take the memory with it.
    // `length` is what the tag at the position has at least.
    void CheckTagLength(size_t length) const
    {
        if (length > kMaxTag)
            Fail("A tag longer than " + std::to_string(kMaxTag >> 20) + " MB");
    }

    // False when the tag does not end within the buffer.
    bool ParseStartTag()
    {
        const char* b = m_Buffer.data();
        const size_t end = m_End;
        size_t p = m_Pos + 1;
        const size_t nameStart = p;
        while (p < end && !EndsName(b[p]))
            ++p;
        if (p >= end)
            return false;
        if (p == nameStart)
            Fail("A tag without a name");
        m_Name = std::string_view(b + nameStart, p - nameStart);
        m_Attributes.clear();
        bool selfClosing = false;
        for (;;) {
            if (p >= end)
                return false;
            const bool spaced = IsSpace(b[p]);
            while (p < end && IsSpace(b[p]))
                ++p;
            if (p >= end)
                return false;
            const char c = b[p];
            if (c == '>') {
                ++p;
                break;
            }
            if (c == '/') {
                if (p + 1 >= end)
                    return false;
                if (b[p + 1] != '>')
                    Fail("A '/' inside a tag");
                selfClosing = true;
                p += 2;
                break;
            }
            if (c == '<')
                Fail("A '<' inside a tag");
            if (!spaced)
                Fail("Attributes without space between them");
            const size_t attrStart = p;
            while (p < end && !EndsName(b[p]))
                ++p;
            if (p >= end)
                return false;
            if (p == attrStart)
                Fail("An attribute without a name");
            const std::string_view attrName(b + attrStart, p - attrStart);
            while (p < end && IsSpace(b[p]))
                ++p;
            if (p >= end)
                return false;
            if (b[p] != '=')
                Fail("An attribute without a value");
            ++p;
            while (p < end && IsSpace(b[p]))
                ++p;
            if (p >= end)
                return false;
            if (b[p] != '"' && b[p] != '\'')
                Fail("An attribute value without quotes");
            const char quote = b[p++];
            const void* close = std::memchr(b + p, quote, end - p);
            if (!close)
                return false;
            const size_t valueEnd = static_cast<size_t>(static_cast<const char*>(close) - b);
            const std::string_view value(b + p, valueEnd - p);
            if (value.find('<') != std::string_view::npos)
                Fail("A '<' inside an attribute value");
            m_Attributes.push_back(Attribute{attrName, value});
            p = valueEnd + 1;
        }
        CheckTagLength(p - m_Pos);
        PushName(m_Name);
        m_bHadElement = true;
        m_Pos = p;
        // The views stay valid until the next call: nothing moves the buffer before then.
        if (selfClosing)
            m_bPendingEnd = true;
        return true;
    }

    Kind ScanEndTag()
    {
        const void* gt;
        while ((gt = std::memchr(m_Buffer.data() + m_Pos + 2, '>', m_End - m_Pos - 2)) == nullptr) {
            CheckTagLength(m_End - m_Pos);
            if (!Refill())
                Fail("The file ends inside a tag");
        }
        const size_t end = static_cast<size_t>(static_cast<const char*>(gt) - m_Buffer.data());
        CheckTagLength(end + 1 - m_Pos);
        const char* b = m_Buffer.data();
        size_t p = m_Pos + 2;
        const size_t nameStart = p;
        while (p < end && !EndsName(b[p]))
            ++p;
        const std::string_view name(b + nameStart, p - nameStart);
        while (p < end && IsSpace(b[p]))
            ++p;
        if (p != end || name.empty())
            Fail("A malformed end tag");
        if (m_Starts.empty())
            Fail("An end tag without its start");
        if (name != Top())
            Fail("The end tag " + std::string(name) + " closes the element " + std::string(Top()));
        m_Name = name;
        m_Pos = end + 1;
        PopName();
        return kEnd;
    }

    void PushName(std::string_view name)
    {
        if (static_cast<int>(m_Starts.size()) >= kMaxGpxDepth)
            Fail("Elements nested more than " + std::to_string(kMaxGpxDepth) + " deep");
        m_Starts.push_back(m_Names.size());
        m_Names.append(name);
    }
    void PopName()
    {
        m_Names.resize(m_Starts.back());
        m_Starts.pop_back();
    }
    std::string_view Top() const { return std::string_view(m_Names).substr(m_Starts.back()); }

    static constexpr size_t kTextPiece = 64 * 1024;
    // Far beyond any real tag, even one with a great many attributes.
    static constexpr size_t kMaxTag = size_t(16) << 20;

    std::FILE* m_File = nullptr;
    bool m_bFileEnded = false;
    // Bytes of the file not yet in the buffer (the first ones, and those of a converted file
    // that wait for their conversion) and the converter of a file that is not UTF-8.
    std::string m_Raw;
    platform::CTextDecoder m_Decoder;
    std::vector<char> m_Buffer;
    size_t m_Pos = 0;
    size_t m_End = 0;
    uint64_t m_Offset = 0; // of the buffer's first byte in the file
    bool m_bEof = false;
    bool m_bInCData = false;
    bool m_bPendingEnd = false;
    bool m_bHadElement = false;
    std::string_view m_Name;
    std::vector<Attribute> m_Attributes;
    std::string_view m_Text;
    bool m_bTextIsCData = false;
    // The names of the open elements, one after the other, and where each begins.
    std::string m_Names;
    std::vector<size_t> m_Starts;
};

namespace {

// The text of the element just started at `level`, its descendants' included, as the document
// reader gives it: text pieces of white space alone are no text there, and line ends are LF.
// Consumes the element; keeps at most kMaxGpxFieldText bytes.
void CollectElementText(CXmlScanner& s, int level, std::string& text)
{
    text.clear();
    for (;;) {
        const CXmlScanner::Kind kind = s.Next();
        if (kind == CXmlScanner::kEnd && s.Depth() == level - 1) {
            // Line ends as the document reader gives them: CR LF and a lone CR become LF.
            if (text.find('\r') != std::string::npos) {
                std::string lines;
                for (size_t i = 0; i < text.size(); ++i) {
                    if (text[i] != '\r')
                        lines += text[i];
                    else if (i + 1 >= text.size() || text[i + 1] != '\n')
                        lines += '\n';
                }
                text = std::move(lines);
            }
            return;
        }
        if (kind != CXmlScanner::kText || text.size() >= kMaxGpxFieldText)
            continue;
        if (s.IsCData()) {
            text.append(s.Text().substr(0, kMaxGpxFieldText - text.size()));
        } else {
            const std::string_view piece = s.Text();
            bool blank = true;
            for (char c : piece)
                if (!IsSpace(c)) {
                    blank = false;
                    break;
                }
            if (!blank)
                AppendDecoded(piece, text, kMaxGpxFieldText);
        }
    }
}

} // namespace

namespace {

class CStreamTrack final : public CGPXTrack {
public:
    CStreamTrack(CGPXStreamReader* reader, unsigned id, std::wstring name)
        : CGPXTrack(platform::CXmlNode(), nullptr), m_pReader(reader), m_Id(id), m_Name(std::move(name))
    {
    }
    bool HasElement() const override { return m_pReader != nullptr; }
    CGPXTrackSeg* GetFirstSegment() override { return GetNextSegment(); }
    CGPXTrackSeg* GetNextSegment() override;
    std::wstring GetName() const override { return m_Name; }

private:
    CGPXStreamReader* m_pReader;
    unsigned m_Id;
    std::wstring m_Name;
};

class CStreamSegment final : public CGPXTrackSeg {
public:
    CStreamSegment(CGPXStreamReader* reader, unsigned id)
        : CGPXTrackSeg(platform::CXmlNode(), nullptr), m_pReader(reader), m_Id(id)
    {
    }
    bool HasElement() const override { return m_pReader != nullptr; }
    CGPXTrackPoint* GetFirstPoint() override { return GetNextPoint(); }
    CGPXTrackPoint* GetNextPoint() override;

private:
    CGPXStreamReader* m_pReader;
    unsigned m_Id;
};

class CStreamPoint final : public CGPXTrackPoint {
public:
    CStreamPoint() : CGPXTrackPoint(0, 0, 0, CGPXWaypoint::kNoElevation) {}
    CStreamPoint(double lon, double lat, double time, double elevation)
        : CGPXTrackPoint(lon, lat, time, elevation), m_bValid(true)
    {
    }
    bool HasElement() const override { return m_bValid; }

private:
    bool m_bValid = false;
};

CGPXTrackSeg* CStreamTrack::GetNextSegment()
{
    return m_pReader ? m_pReader->NextSegment(m_Id) : new CStreamSegment(nullptr, 0);
}

CGPXTrackPoint* CStreamSegment::GetNextPoint()
{
    return m_pReader ? m_pReader->NextPoint(m_Id) : new CStreamPoint();
}

// Levels of the elements that the track reader looks at.
constexpr int kRootLevel = 1;
constexpr int kTrackLevel = 2;
constexpr int kSegmentLevel = 3;
constexpr int kPointLevel = 4;
constexpr int kFieldLevel = 5;

} // namespace

CGPXStreamReader::CGPXStreamReader(const std::wstring& path, size_t bufferSize)
    : m_Scanner(std::make_unique<CXmlScanner>())
{
    CheckGpxFileSize(path, kMaxGpxTrackFileSize);
    std::wstring error;
    if (!m_Scanner->Open(path, bufferSize, error))
        throw Error{error};
}

CGPXStreamReader::~CGPXStreamReader() = default;

CGPXTrack* CGPXStreamReader::GetFirstTrack()
{
    return NextTrack();
}

CGPXTrack* CGPXStreamReader::GetNextTrack()
{
    return NextTrack();
}

CGPXTrack* CGPXStreamReader::NextTrack()
{
    ++m_TrackId;
    ++m_SegmentId;
    m_bInTrack = false;
    m_bInSegment = false;
    m_bSegmentPending = false;
    CXmlScanner& s = *m_Scanner;
    for (;;) {
        const CXmlScanner::Kind kind = s.Next();
        if (kind == CXmlScanner::kEndOfFile) {
            if (!m_bRootFound)
                throw Error{L"The file has no gpx element"};
            return new CStreamTrack(nullptr, 0, std::wstring());
        }
        if (kind == CXmlScanner::kEnd && s.Depth() == kRootLevel - 1) {
            m_bInGpxRoot = false;
            continue;
        }
        if (kind != CXmlScanner::kStart)
            continue;
        if (s.Depth() == kRootLevel) {
            // The first root element named gpx is the root, as the document reader takes it.
            m_bInGpxRoot = !m_bRootFound && s.Name() == "gpx";
            m_bRootFound = m_bRootFound || m_bInGpxRoot;
        } else if (s.Depth() == kTrackLevel && m_bInGpxRoot && s.Name() == "trk") {
            break;
        }
    }
    m_bInTrack = true;
    // The name comes before the segments; the first name child counts.
    std::string name;
    bool named = false;
    for (;;) {
        const CXmlScanner::Kind kind = s.Next();
        if (kind == CXmlScanner::kEnd && s.Depth() == kTrackLevel - 1) {
            m_bInTrack = false;
            break;
        }
        if (kind != CXmlScanner::kStart || s.Depth() != kSegmentLevel)
            continue;
        if (s.Name() == "trkseg") {
            m_bSegmentPending = true;
            break;
        }
        if (s.Name() == "name" && !named) {
            named = true;
            CollectText(kSegmentLevel, name);
        }
    }
    return new CStreamTrack(this, m_TrackId, platform::FromUtf8(name));
}

CGPXTrackSeg* CGPXStreamReader::NextSegment(unsigned track)
{
    ++m_SegmentId;
    m_bInSegment = false;
    if (track != m_TrackId || !m_bInTrack)
        return new CStreamSegment(nullptr, 0);
    if (m_bSegmentPending) {
        m_bSegmentPending = false;
        m_bInSegment = true;
        return new CStreamSegment(this, m_SegmentId);
    }
    CXmlScanner& s = *m_Scanner;
    for (;;) {
        const CXmlScanner::Kind kind = s.Next();
        if (kind == CXmlScanner::kEnd && s.Depth() == kTrackLevel - 1) {
            m_bInTrack = false;
            return new CStreamSegment(nullptr, 0);
        }
        if (kind == CXmlScanner::kStart && s.Depth() == kSegmentLevel && s.Name() == "trkseg") {
            m_bInSegment = true;
            return new CStreamSegment(this, m_SegmentId);
        }
    }
}

CGPXTrackPoint* CGPXStreamReader::NextPoint(unsigned segment)
{
    if (segment != m_SegmentId || !m_bInSegment)
        return new CStreamPoint();
    CXmlScanner& s = *m_Scanner;
    for (;;) {
        const CXmlScanner::Kind kind = s.Next();
        if (kind == CXmlScanner::kEnd && s.Depth() == kSegmentLevel - 1) {
            m_bInSegment = false;
            return new CStreamPoint();
        }
        if (kind == CXmlScanner::kStart && s.Depth() == kPointLevel && s.Name() == "trkpt")
            return ReadPoint();
    }
}

CGPXTrackPoint* CGPXStreamReader::ReadPoint()
{
    CXmlScanner& s = *m_Scanner;
    double lat = 0, lon = 0;
    bool haveLat = false, haveLon = false;
    std::string& decoded = m_Decoded;
    // One pass over the attributes, the first of each name counting (as a lookup by name).
    for (const CXmlScanner::Attribute& a : s.Attributes()) {
        double* target = nullptr;
        if (a.name == "lat" && !haveLat) {
            haveLat = true;
            target = &lat;
        } else if (a.name == "lon" && !haveLon) {
            haveLon = true;
            target = &lon;
        }
        if (!target)
            continue;
        std::string_view value = a.value;
        if (value.find('&') != std::string_view::npos) {
            decoded.clear();
            AppendDecoded(value, decoded, kMaxGpxFieldText);
            value = decoded;
        }
        double v = 0;
        *target = CGPXTrackPoint::ParseNumber(value, v) ? v : 0;
    }
    double time = 0;
    double elevation = CGPXWaypoint::kNoElevation;
    bool timeSeen = false, eleSeen = false;
    std::string& text = m_Text;
    for (;;) {
        const CXmlScanner::Kind kind = s.Next();
        if (kind == CXmlScanner::kEnd && s.Depth() == kPointLevel - 1)
            break;
        if (kind != CXmlScanner::kStart || s.Depth() != kFieldLevel)
            continue;
        if (s.Name() == "time" && !timeSeen) {
            timeSeen = true;
            if (m_bReadTimes) {
                CollectText(kFieldLevel, text);
                time = CGPXTrackPoint::ParseTime(std::string_view(text));
            }
        } else if (s.Name() == "ele" && !eleSeen) {
            eleSeen = true;
            if (m_bReadElevations) {
                CollectText(kFieldLevel, text);
                double v = 0;
                if (CGPXTrackPoint::ParseNumber(text, v))
                    elevation = v;
            }
        }
    }
    return new CStreamPoint(lon, lat, time, elevation);
}

void CGPXStreamReader::CollectText(int level, std::string& text)
{
    CollectElementText(*m_Scanner, level, text);
}

// ---- bounds and opening

void CheckGpxFileSize(const std::wstring& path, std::uintmax_t limit)
{
    const std::filesystem::path file(platform::ToUtf8(path));
    // The reason names the path and what it is ("...: is a folder, not a file").
    std::wstring reason;
    if (platform::CheckRegularFile(path, reason) != platform::FileCheck::Regular)
        throw CGPXFile::Error{reason};
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec)
        throw CGPXFile::Error{L"The size of the file cannot be read: " + platform::FromUtf8(ec.message())};
    if (size > limit)
        throw CGPXFile::Error{L"The file is larger than " + std::to_wstring(limit >> 20) + L" MB"};
}

void CheckGpxDepth(const platform::CXmlNode& document)
{
    // Without recursion: the nodes from the document down to the one being looked at.
    std::vector<platform::CXmlNode> path;
    platform::CXmlNode node = document.FirstChild();
    while (!node.IsNull() || !path.empty()) {
        if (!node.IsNull()) {
            if (static_cast<int>(path.size()) >= kMaxGpxDepth)
                throw CGPXFile::Error{L"Elements nested more than " + std::to_wstring(kMaxGpxDepth) + L" deep"};
            path.push_back(node);
            node = node.FirstChild();
        } else {
            node = path.back().NextSibling();
            path.pop_back();
        }
    }
}

std::unique_ptr<CGPXFile> OpenGpxTrackFile(const std::wstring& path, bool readTimes, bool readElevations)
{
    // The file's kind and the bound of a track file are checked before anything reads it.
    // Every encoding streams: the scanner converts what is not UTF-8 as it reads.
    CheckGpxFileSize(path, kMaxGpxTrackFileSize);
    auto reader = std::make_unique<CGPXStreamReader>(path);
    reader->SetReadTimes(readTimes);
    reader->SetReadElevations(readElevations);
    return reader;
}

// ---- waypoints

namespace {

// No attribute is longer than its tag may be.
constexpr size_t kMaxAttributeText = size_t(16) << 20;

// An attribute value as the document reader gives it: white space characters written in it
// become spaces (CR LF one space), then references are replaced.
std::string AttributeText(std::string_view raw)
{
    std::string spaced;
    const std::string_view* from = &raw;
    if (raw.find_first_of("\t\r\n") != std::string_view::npos) {
        spaced.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
                continue; // the LF that follows makes the one space
            spaced += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
        }
    }
    const std::string_view text = spaced.empty() ? *from : std::string_view(spaced);
    std::string out;
    AppendDecoded(text, out, kMaxAttributeText);
    return out;
}

// The first attribute of that name, as the document reader gives it; false when there is none.
bool FindAttribute(const CXmlScanner& s, std::string_view name, std::string& value)
{
    for (const CXmlScanner::Attribute& a : s.Attributes())
        if (a.name == name) {
            value = AttributeText(a.value);
            return true;
        }
    return false;
}

double Coordinate(const CXmlScanner& s, std::string_view name)
{
    std::string text;
    double value = 0;
    if (!FindAttribute(s, name, text) || !CGPXTrackPoint::ParseNumber(text, value))
        return 0;
    return value;
}

bool IsBlank(std::string_view text)
{
    for (char c : text)
        if (!IsSpace(c))
            return false;
    return true;
}

// The wpt children that the waypoint loader reads, in one pass over the element as it
// streams by. What the document reader finds by name (the first ele child, the first
// Tolmo:radius of the first extensions child) is found by name here, and the field walk
// goes as the document reader's does: from the first child node on through its siblings,
// an "extensions" element after the first node replaced by its children, up to the end of
// the nodes being walked.
class CWaypointScan {
public:
    CWaypointScan(CXmlScanner& scanner, std::string& text) : m_S(scanner), m_Text(text) {}

    void Read(CGPXStreamWaypoint& w)
    {
        const int level = m_S.Depth(); // of the wpt
        w = CGPXStreamWaypoint();
        w.latitude = Coordinate(m_S, "lat");
        w.longitude = Coordinate(m_S, "lon");
        int walkLevel = level + 1; // the depth of the nodes the walk visits
        bool walkFirst = true;     // no node visited there yet
        bool walkEnded = false;
        bool eleSeen = false, extensionsSeen = false, inFirstExtensions = false, radiusSeen = false;
        for (;;) {
            const CXmlScanner::Kind kind = m_S.Next();
            if (kind == CXmlScanner::kEnd) {
                const int depth = m_S.Depth(); // of the parent of the element that ended
                if (depth == level - 1)
                    return;
                if (depth == level)
                    inFirstExtensions = false;
                if (!walkEnded && depth == walkLevel - 2)
                    walkEnded = true; // the nodes being walked are over
                continue;
            }
            if (kind == CXmlScanner::kText) {
                // A text node among those walked; white space alone makes none.
                if (!walkEnded && m_S.Depth() == walkLevel - 1 && (m_S.IsCData() || !IsBlank(m_S.Text())))
                    walkFirst = false;
                continue;
            }
            if (kind != CXmlScanner::kStart)
                continue;
            const int depth = m_S.Depth();
            const std::string_view name = m_S.Name();
            bool visitName = false;
            if (!walkEnded && depth == walkLevel) {
                if (!walkFirst && name == "extensions") {
                    walkLevel = depth + 1;
                    walkFirst = true;
                } else {
                    walkFirst = false;
                    if (name == "name") {
                        visitName = true;
                    } else if (name == "Tolmo:osm") {
                        std::string key, value;
                        FindAttribute(m_S, "k", key);
                        FindAttribute(m_S, "v", value);
                        w.tags.emplace_back(platform::FromUtf8(key), platform::FromUtf8(value));
                    }
                }
            }
            const bool ele = depth == level + 1 && name == "ele" && !eleSeen;
            const bool radius = depth == level + 2 && inFirstExtensions && name == "Tolmo:radius" && !radiusSeen;
            if (depth == level + 1 && name == "extensions" && !extensionsSeen) {
                extensionsSeen = true;
                inFirstExtensions = true;
            }
            if (!visitName && !ele && !radius)
                continue;
            CollectElementText(m_S, depth, m_Text);
            if (visitName) {
                w.named = true;
                w.name = platform::FromUtf8(m_Text);
            }
            if (ele) {
                eleSeen = true;
                double v = 0;
                if (!m_Text.empty())
                    w.elevation = CGPXTrackPoint::ParseNumber(m_Text, v) ? v : 0;
            }
            if (radius) {
                radiusSeen = true;
                w.radius = CGPXWaypoint::ParseInteger(platform::FromUtf8(m_Text));
            }
            // The element has been read to its end: what that end closes is looked at as
            // any end is.
            if (!walkEnded && depth - 1 == walkLevel - 2)
                walkEnded = true;
        }
    }

private:
    CXmlScanner& m_S;
    std::string& m_Text;
};

} // namespace

bool ReadGpxWaypoints(const std::wstring& path, const std::function<void(const CGPXStreamWaypoint&)>& take,
                      size_t bufferSize)
{
    CheckGpxFileSize(path, kMaxGpxTrackFileSize);
    CXmlScanner s;
    std::wstring error;
    if (!s.Open(path, bufferSize, error))
        throw CGPXFile::Error{error};
    bool rootFound = false, inRoot = false, metadataSeen = false, own = false;
    std::string text;
    CGPXStreamWaypoint waypoint;
    CWaypointScan scan(s, text);
    const std::string marker = platform::ToUtf8(CGPXFileReader::kOwnFileMarker);
    for (;;) {
        const CXmlScanner::Kind kind = s.Next();
        if (kind == CXmlScanner::kEndOfFile)
            break;
        if (kind == CXmlScanner::kEnd && s.Depth() == 0) {
            inRoot = false;
            continue;
        }
        if (kind != CXmlScanner::kStart)
            continue;
        if (s.Depth() == 1) {
            // The first root element named gpx is the root, as the document reader takes it.
            inRoot = !rootFound && s.Name() == "gpx";
            rootFound = rootFound || inRoot;
            continue;
        }
        if (!inRoot || s.Depth() != 2)
            continue;
        if (s.Name() == "wpt") {
            scan.Read(waypoint);
            take(waypoint);
        } else if (s.Name() == "metadata" && !metadataSeen) {
            // Its first desc child holds the program's marker.
            metadataSeen = true;
            bool descSeen = false;
            for (;;) {
                const CXmlScanner::Kind k = s.Next();
                if (k == CXmlScanner::kEnd && s.Depth() == 1)
                    break;
                if (k == CXmlScanner::kStart && s.Depth() == 3 && s.Name() == "desc" && !descSeen) {
                    descSeen = true;
                    CollectElementText(s, 3, text);
                    own = text == marker;
                }
            }
        }
    }
    if (!rootFound)
        throw CGPXFile::Error{L"The file has no gpx element"};
    return own;
}
