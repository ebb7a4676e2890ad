// The place-search reply scanner: which "named" elements become results, with what texts, and
// that broken or cut replies give what they hold and nothing else.
#include "online/SearchReply.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Results = std::vector<std::string>; // "name|lat|lon"

// Gathers what the callback is handed, in call order, so a test can compare a whole reply with one
// list. Joining the three texts with bars shows at once if two were swapped or one came from a
// neighbouring element.
Results Scan(const std::string& reply)
{
    Results out;
    ScanSearchReply(reply.data(), static_cast<int>(reply.size()),
                    [&](const std::string& name, const std::string& lat, const std::string& lon) {
                        out.push_back(name + "|" + lat + "|" + lon);
                    });
    return out;
}

} // namespace

TEST(SearchReplyTest, NamedChildrenOfTheRootBecomeResults)
{
    struct Case {
        const char* what;
        std::string reply;
        Results expected;
    };
    // In the cut reply, A is complete and stays, while B has its name and lat but breaks off
    // inside lon, so it gives nothing rather than a result with a gap.
    const Case cases[] = {
        {"a reply as the service writes it",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<searchresults find=\"koeln\">\n"
         "<named type=\"city\" name=\"K\xC3\xB6ln\" lat=\"50.94\" lon=\"6.96\" zoom=\"10\"/>\n"
         "<named type=\"suburb\" name=\"Deutz\" lat=\"50.93\" lon=\"6.97\"></named>\n</searchresults>\n",
         {"K\xC3\xB6ln|50.94|6.96", "Deutz|50.93|6.97"}},
        {"attributes in any order", "<r><named lon=\"2\" lat=\"1\" name=\"A\"/></r>", {"A|1|2"}},
        {"single quotes", "<r><named name='A' lat='1' lon='2'/></r>", {"A|1|2"}},
        {"a double quote inside single quotes", "<r><named name='A \"x\"' lat='1' lon='2'/></r>", {"A \"x\"|1|2"}},
        {"a nested named element is not a result",
         "<r><named name=\"A\" lat=\"1\" lon=\"2\"><named name=\"N\" lat=\"3\" lon=\"4\"/></named>"
         "<named name=\"B\" lat=\"5\" lon=\"6\"/></r>",
         {"A|1|2", "B|5|6"}},
        {"places deeper down are not results", "<r><place><named name=\"A\" lat=\"1\" lon=\"2\"/></place></r>", {}},
        {"the root itself is not a result", "<named name=\"A\" lat=\"1\" lon=\"2\"></named>", {}},
        {"a space before = loses the element",
         "<r><named name =\"A\" lat=\"1\" lon=\"2\"/><named name=\"B\" lat=\"3\" lon=\"4\"/></r>", {"B|3|4"}},
        {"a space after = loses the element", "<r><named name= \"A\" lat=\"1\" lon=\"2\"/></r>", {}},
        {"an attribute missing", "<r><named name=\"A\" lat=\"1\"/></r>", {}},
        {"an empty attribute", "<r><named name=\"\" lat=\"1\" lon=\"2\"/></r>", {}},
        {"other elements", "<r><place name=\"A\" lat=\"1\" lon=\"2\"/></r>", {}},
        {"a reply cut short keeps the places before the cut",
         "<r><named name=\"A\" lat=\"1\" lon=\"2\"/><named name=\"B\" lat=\"3\" lo", {"A|1|2"}},
        {"an unterminated value", "<r><named name=\"A lat=\"1\" lon=\"2\"/></r>", {}},
        {"not XML at all", "Service unavailable, try later", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.reply), c.expected) << c.what;
}

TEST(SearchReplyTest, NoBodyAndRandomBytesGiveNothingAndDoNotFail)
{
    int calls = 0;
    // The length claims 100 bytes behind a null pointer, so nothing may be read here. The next
    // call has real text, and there the negative length alone must stop the scan.
    ScanSearchReply(nullptr, 100, [&](const std::string&, const std::string&, const std::string&) { ++calls; });
    ScanSearchReply("<r>", -5, [&](const std::string&, const std::string&, const std::string&) { ++calls; });
    EXPECT_EQ(calls, 0);

    // The fixed seed gives the same replies on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const std::string alphabet = "<>/=\"' named lat lon name _x1.";
    // Even rounds draw from the alphabet above, rich in tag and quote characters; odd rounds use
    // any byte value, zero included.
    for (int round = 0; round < 200; ++round) {
        std::string reply;
        for (int i = 0; i < 300; ++i)
            reply += round % 2 ? static_cast<char>(random() & 0xFF) : alphabet[random() % alphabet.size()];
        // The limit leaves room for the two bars Scan adds, because the quotes around three
        // attribute values take more characters than that.
        for (const std::string& r : Scan(reply))
            EXPECT_LE(r.size(), reply.size());
    }
}
