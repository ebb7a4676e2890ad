/*
 * Turns text of a named encoding into UTF-8 through an iconv descriptor. Open must succeed before
 * Decode yields anything, and it also sets the unit size by which Decode skips bad input. Between
 * calls the caller keeps the unconverted bytes, and the descriptor keeps any shift state.
 */
#include "platform/TextDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace platform {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

iconv_t HandleOf(void* handle)
{
    return static_cast<iconv_t>(handle);
}

} // namespace

CTextDecoder::~CTextDecoder()
{
    if (m_Handle)
        iconv_close(HandleOf(m_Handle));
}

bool CTextDecoder::Open(const std::string& encoding)
{
    // The old converter goes first, so a failed reopening leaves the decoder closed.
    if (m_Handle) {
        iconv_close(HandleOf(m_Handle));
        m_Handle = nullptr;
    }
    if (encoding.empty())
        return false;
    const iconv_t handle = iconv_open("UTF-8", encoding.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1))
        return false;
    m_Handle = handle;
    std::string lower = encoding;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Only the start counts: "UTF-16LE" gives 2, "latin1" gives 1.
    auto begins = [&lower](const char* prefix) { return lower.rfind(prefix, 0) == 0; };
    m_Unit = begins("utf-16") || begins("utf16") || begins("ucs-2") || begins("ucs2")   ? 2
             : begins("utf-32") || begins("utf32") || begins("ucs-4") || begins("ucs4") ? 4
                                                                                       : 1;
    return true;
}

size_t CTextDecoder::Decode(std::string_view& in, char* out, size_t room, bool final)
{
    if (!m_Handle)
        return 0;
    char* to = out;
    size_t left = room;
    while (!in.empty() && left >= 4) {
        char* from = const_cast<char*>(in.data());
        size_t fromLeft = in.size();
        const size_t result = iconv(HandleOf(m_Handle), &from, &fromLeft, &to, &left);
        const int error = errno;
        // Even on an error iconv has moved past what it converted, so the offending sequence is
        // now in front.
        in.remove_prefix(in.size() - fromLeft);
        if (result != static_cast<size_t>(-1))
            break;
        if (error == E2BIG)
            break;
        if (error == EINVAL && !final)
            break; // the rest of the character comes with the next piece
        // The bad sequence stays in front for the next call to replace.
        if (left < 4)
            break;
        // An invalid (or, at the end, a cut) sequence: one code unit of it is passed over.
        std::memcpy(to, kReplacement, 3);
        to += 3;
        left -= 3;
        // A lone last byte of UTF-16 gives min(2, 1) = 1, never more than remains.
        in.remove_prefix(std::min(m_Unit, in.size()));
    }
    return room - left;
}

} // namespace platform
