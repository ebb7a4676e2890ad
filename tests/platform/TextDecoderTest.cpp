// Text of other encodings into UTF-8, piece by piece: characters cut between pieces wait for
// their rest, invalid ones become U+FFFD, and a small output room is filled and then resumed.
#include "platform/TextDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using platform::CTextDecoder;

// Feeds the input in pieces of `piece` bytes (the last one final), with `room` bytes of output
// at a time, as a streaming reader does.
std::string DecodeInPieces(CTextDecoder& d, const std::string& input, size_t piece, size_t room)
{
    std::string out, pending;
    size_t at = 0;
    for (;;) {
        const size_t take = std::min(piece, input.size() - at);
        pending.append(input, at, take);
        at += take;
        const bool final = at == input.size();
        std::string_view in(pending);
        for (;;) {
            char buffer[64];
            const size_t n = d.Decode(in, buffer, std::min(room, sizeof buffer), final);
            out.append(buffer, n);
            if (n == 0)
                break;
        }
        pending.erase(0, pending.size() - in.size());
        if (final)
            return out;
    }
}

} // namespace

TEST(TextDecoder, ConvertsPieceByPiece)
{
    struct Case {
        const char* encoding;
        std::string input;
        std::string utf8;
    } cases[] = {
        {"ISO-8859-1", "Stra\xDF" "e \xE9t\xE9", "Stra\xC3\x9F" "e \xC3\xA9t\xC3\xA9"},
        {"latin1", "\xFC", "\xC3\xBC"},
        {"windows-1252", "\x80 \x93q\x94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"UTF-16LE", std::string("A\0\xE9\0\x3D\xD8\x00\xDE", 8), "A\xC3\xA9\xF0\x9F\x98\x80"},
        {"UTF-16BE", std::string("\0A\xD8\x3D\xDE\x00", 6), "A\xF0\x9F\x98\x80"},
        // A lone surrogate and a cut last unit: each replaced, the text between them in step.
        {"UTF-16LE", std::string("\x00\xDC" "B\0" "C", 5), "\xEF\xBF\xBD" "B\xEF\xBF\xBD"},
        {"UTF-16BE", std::string("\xDC\x00\0B", 4), "\xEF\xBF\xBD" "B"},
        {"UTF-8", "ok \xFF!", "ok \xEF\xBF\xBD!"},
    };
    for (const Case& c : cases) {
        for (size_t piece : {1, 2, 3, 100}) {
            for (size_t room : {4, 5, 64}) {
                CTextDecoder d;
                ASSERT_TRUE(d.Open(c.encoding)) << c.encoding;
                const std::string out = DecodeInPieces(d, c.input, piece, room);
                EXPECT_EQ(out, c.utf8) << c.encoding << " piece " << piece << " room " << room;
            }
        }
    }
}

TEST(TextDecoder, AnUnknownEncodingDoesNotOpen)
{
    CTextDecoder d;
    EXPECT_FALSE(d.Open("x-no-such-encoding"));
    EXPECT_FALSE(d.Open(""));
    EXPECT_FALSE(d.IsOpen());
    std::string_view in("abc");
    char out[8];
    EXPECT_EQ(d.Decode(in, out, sizeof out, true), 0u);
}
