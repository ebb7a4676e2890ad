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

TEST(TeamGPSTest, NoRequestUntilTheUserAsksThenEveryRoundCarriesTheLastPosition)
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
    EXPECT_EQ(team.GetRequestUrl(), team.GetRequestUrl()); // the flag stays set

    // A typed name cannot add or replace a parameter.
    team.SetUserName(L"x&channel=other");
    team.SetChannel(L"");
    team.SetPosition(GeoPoint{-64, 128}, 1300);
    EXPECT_EQ(team.GetRequestUrl(), "http://team.test:8080/TeamGPS.php?name=x%26channel%3Dother&channel=&lat=2&lng=-1");
    EXPECT_EQ(team.GetPositionTick(), 1300u);
}
