// Text of another encoding turned into UTF-8 as it is read, piece by piece, through the C
// library's converters: files that declare ISO-8859-1, windows-1252, UTF-16 and the like are
// read as they stream, without holding them whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class CTextDecoder {
public:
    CTextDecoder() = default;
    ~CTextDecoder();
    CTextDecoder(const CTextDecoder&) = delete;
    CTextDecoder& operator=(const CTextDecoder&) = delete;

    // False when the system knows no such encoding (the name as a file declares it, in any
    // case: "ISO-8859-1", "latin1", "UTF-16LE", ...).
    bool Open(const std::string& encoding);
    bool IsOpen() const { return m_Handle != nullptr; }

    // Converts from the front of `in` into UTF-8 at `out`, at most `room` bytes, and returns
    // the number written; `in` loses what was converted. A sequence that is invalid in the
    // encoding becomes U+FFFD. A character cut by the end of `in` stays in it for the next call,
    // unless `final` says that no more comes (it becomes U+FFFD then). `room` must be at least 4.
    size_t Decode(std::string_view& in, char* out, size_t room, bool final);

private:
    void* m_Handle = nullptr;
    // The bytes of one code unit: what is passed over of an invalid sequence, so that the
    // text after it stays in step.
    size_t m_Unit = 1;
};

} // namespace platform
