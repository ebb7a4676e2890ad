// Zidi DER's request and the encoding of typed texts in requests.
#include "online/TeamGPS.h"
#include "online/UrlText.h"

#include <gtest/gtest.h>

TEST(UrlTextTest, OnlyDigitsAndAsciiLettersPassUnchanged)
{
    struct Case {
        std::wstring text;
        std::string encoded;
    };
    const Case cases[] = {
        {L"K\u00F6ln", "K%C3%B6ln"},
        {L"New York", "New%20York"},
        {L"azAZ09", "azAZ09"},
        {L"-._", "%2D%2E%5F"},
        {L"a&b=c#d\r\n", "a%26b%3Dc%23d%0D%0A"},
        {L"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentEncodeWide(c.text), c.encoded);
    EXPECT_EQ(PercentEncode(std::string("\xFF\x00", 2)), "%FF%00");
}

TEST(TeamGPSTest, NoRequestUntilTheUserAsksThenTheRequestCarriesTheLastPosition)
{
    CTeamGPS team;
    team.SetServerHost([] { return std::string("team.test:8080"); });
    team.SetChannel(L"hikers");
    team.SetUserName(L"Ann Lee");
    team.SetPosition(GeoPoint{640, -100}, 1234);
    EXPECT_EQ(team.GetRequestUrl(), ""); // sharing not started

    team.RequestUpdate();
    // Units of 2^24 per 360 degrees: shifted right by 6, negative values rounding down.
    EXPECT_EQ(team.GetRequestUrl(), "http://team.test:8080/TeamGPS.php?name=Ann%20Lee&channel=hikers&lat=-2&lng=10");
    EXPECT_EQ(team.GetRequestUrl(), team.GetRequestUrl()); // not sent: still due

    // A typed name cannot add or replace a parameter.
    team.SetUserName(L"x&channel=other");
    team.SetChannel(L"");
    team.SetPosition(GeoPoint{-64, 128}, 1300);
    EXPECT_EQ(team.GetRequestUrl(), "http://team.test:8080/TeamGPS.php?name=x%26channel%3Dother&channel=&lat=2&lng=-1");
    EXPECT_EQ(team.GetPositionTick(), 1300u);
}

// Once sharing is on, the position goes out at once, then once for each new fix and never
// twice within the pause, so that the worker's other requests get the rounds between.
TEST(TeamGPSTest, SharingIsPacedByNewFixesAndAPause)
{
    uint32_t now = 0xFFFFF000u; // the pause is measured across the wrap of the tick
    CTeamGPS team;
    team.SetClock([&] { return now; });
    team.SetServerHost([] { return std::string("team.test"); });
    team.SetPosition(GeoPoint{640, 640}, 1);
    team.RequestUpdate();

    enum Answer { NotSent, Failed, Delivered };
    struct Step {
        const char* what;
        uint32_t wait;   // ms passed before the step
        bool fix;        // a new fix arrives first
        bool update;     // "Update now" is chosen first
        bool due;        // a request is given out
        Answer answer;   // and what became of it
    } const steps[] = {
        {"Update now sends at once", 0, false, false, true, Delivered},
        {"nothing new", 2000, false, false, false, NotSent},
        {"a new fix within the pause", 1000, true, false, false, NotSent},
        {"the pause is over", 2100, false, false, true, NotSent},
        {"a round that sent nothing leaves it due", 10, false, false, true, Delivered},
        {"two fixes in the pause", 2000, true, false, false, NotSent},
        {"...", 1000, true, false, false, NotSent},
        {"one request for both", 2100, false, false, true, Failed},
        {"a failed one waits for the pause", 100, false, false, false, NotSent},
        {"and is tried again", 5000, false, false, true, Delivered},
        {"Update now within the pause waits too", 1000, false, true, false, NotSent},
        {"then sends without a new fix", 4100, false, false, true, Delivered},
        {"delivered: nothing more", 6000, false, false, false, NotSent},
    };
    for (const Step& step : steps) {
        now += step.wait;
        if (step.fix)
            team.SetPosition(GeoPoint{640, 640}, now);
        if (step.update)
            team.RequestUpdate();
        const std::string url = team.GetRequestUrl();
        EXPECT_EQ(!url.empty(), step.due) << step.what;
        if (step.answer != NotSent)
            team.OnRequestDone(step.answer == Delivered);
    }
}
