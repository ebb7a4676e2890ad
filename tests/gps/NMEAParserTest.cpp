// The NMEA parser: framing across blocks, the three sentence types and their edge cases,
// checksums, bounds on garbage input, the dump file, the sentence list and the clock.
#include "gps/NMEAParser.h"

#include "foundation/OleDate.h"
#include "gps/Geoid.h"
#include "tests/display/MonitorTestSupport.h"
#include "tests/gps/NMEATestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

using platform::SystemTime;

namespace {

// This one sentence is the base of many tests: latitude 48 degrees 7.038 minutes, altitude 545.4,
// separation 46.9. Nmea() puts "$" in front and the checksum and a two-character line end behind,
// so code that cuts the text counts on those lengths.
const std::string kGGA = Nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");

// The client is declared before the parser, so it is destroyed after it and the pointer given to
// SetClient stays valid for the parser's whole life.
class Parser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The geoid mode belongs to no parser object. With "Never" the altitude and separation of
        // a sentence reach the client unchanged, which the expected numbers below rely on.
        ParseGeoidMode(L"Never");
        parser.SetClient(&client);
    }
    // Puts the mode back, as a test may have left "Never" or a fixed number behind for whatever
    // runs next.
    void TearDown() override { ParseGeoidMode(L"Auto"); }
    // The length is passed along, so zero bytes in the garbage test reach the parser instead of
    // ending the block.
    void Feed(const std::string& bytes) { parser.Feed(bytes.data(), bytes.size()); }
    // Reads the sentence list through the menu the parser fills. The texts come without "$" and
    // line end.
    std::vector<std::wstring> Sentences()
    {
        RecordingMenu list;
        parser.ListSentences(list);
        std::vector<std::wstring> texts;
        for (const auto& item : list.items)
            texts.push_back(item.first);
        return texts;
    }
    static SystemTime DateOf(double oleDate)
    {
        SystemTime t;
        EXPECT_TRUE(VariantTimeToSystemTime(oleDate, t));
        return t;
    }

    RecordingClient client;
    CNMEAParser parser;
};

double Degrees(int32_t units)
{
    return UnitsToDegrees(units);
}

} // namespace

// The stream parsed in one block gives the reference. Each split then gets its own parser and
// client, so nothing left over from an earlier split can hide a lost or doubled sentence.
TEST_F(Parser, ASentenceSplitAtAnyByteIsParsedOnce)
{
    const std::string stream = kGGA + Nmea("GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    Feed(stream);
    const std::vector<std::string> whole = client.calls;
    const auto wholeFix = client.fixes.at(0);
    // GGA alone makes these three calls, altitude before fix before status. RMC makes none, so its
    // parsing has to be checked through the speed monitor.
    ASSERT_EQ(whole, (std::vector<std::string>{"Altitude", "Fix", "Status3"}));
    // Running from 1 to size - 1 keeps both parts non-empty and also cuts inside the checksum and
    // between the two line-end characters.
    for (size_t split = 1; split < stream.size(); ++split) {
        CNMEAParser p;
        RecordingClient c;
        p.SetClient(&c);
        p.Feed(stream.data(), split);
        p.Feed(stream.data() + split, stream.size() - split);
        ASSERT_EQ(c.calls, whole) << "split at " << split;
        EXPECT_EQ(c.fixes.at(0).point, wholeFix.point);
        // RMC gives knots and the monitor holds km/h: 22.4 * 1.852 = 41.4848.
        EXPECT_NEAR(p.GetSpeedMonitor().GetValue(), 22.4 * 1.852, 1e-9);
    }
}

TEST_F(Parser, OpenSentencesLongerThan100AreAbandonedClosedOnesAreNot)
{
    // The sentence stays open over two blocks and passes 100 characters without an end. The "\r"
    // that follows must not close and store it.
    Feed("$GP");
    Feed(std::string(120, 'A'));
    Feed("\r");
    EXPECT_EQ(parser.GetSentenceKindCount(), 0u); // abandoned; nothing until the next "$"
    Feed("GPGGA,junk after the abandoned sentence\r\n");
    EXPECT_EQ(parser.GetSentenceKindCount(), 0u);

    const std::string longOne = "$GPTXT," + std::string(144, 'x') + "\r\n"; // 150 characters
    Feed(longOne);
    // Start and end arrive in the same block, so the sentence is kept although it is longer than
    // 100. The list text lacks the "$": 6 + 144 = 150.
    ASSERT_EQ(Sentences().size(), 1u);
    EXPECT_EQ(Sentences()[0].size(), 150u);

    // Beyond any receiver's length, even inside one block: dropped, never stored.
    Feed("$GPZZZ," + std::string(CNMEAParser::kMaxSentenceLength + 10, 'y') + "\r\n");
    EXPECT_EQ(parser.GetSentenceKindCount(), 1u);
}

TEST_F(Parser, ASpaceEndsASentence)
{
    // What follows the space is outside any sentence and is skipped until the next "$". The first
    // part has no checksum to fail, so it is still listed.
    Feed("$GPRMC,1235 19,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W\r\n");
    EXPECT_FALSE(parser.GetSpeedMonitor().HasValue()); // "GPRMC,1235" has too few fields
    EXPECT_EQ(Sentences(), std::vector<std::wstring>{L"GPRMC,1235"});
}

TEST_F(Parser, FixesFromAnyTalkerButOnlyInUpperCase)
{
    Feed(Nmea("GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    EXPECT_EQ(client.fixes.size(), 1u);
    // The two letters before GGA do not matter as long as they are upper case: one fix from GN and
    // four here make 5.
    for (const char* talker : {"GL", "GA", "GB", "BD"})
        Feed(Nmea(std::string(talker) + "GGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    EXPECT_EQ(client.fixes.size(), 5u);
    // Lower case and a one-letter talker give no fix, yet both sentences have good checksums and
    // so enter the list: 5 + 2 = 7 kinds.
    Feed(Nmea("gpgga,123521,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    Feed(Nmea("PGGA,123521,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    EXPECT_EQ(client.fixes.size(), 5u);
    const auto list = Sentences();
    EXPECT_EQ(list.size(), 7u);
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const std::wstring& s) { return s.rfind(L"gpgga,", 0) == 0; }));
}

TEST_F(Parser, QualityZeroIsNoFixAndAnEmptyAltitudeIsNoAltitude)
{
    // Both monitors are filled first, so that the checks below show the loss of the fix clearing
    // them.
    parser.GetCalcSpeedMonitor().SetValue(5);
    parser.GetTimeMonitor().SetTime(SystemTime{2011, 12, 31, 12, 0, 0, 0});
    Feed(Nmea("GPGGA,123519,4807.038,N,01131.000,E,0,00,,,M,,M,,"));
    EXPECT_EQ(client.calls, (std::vector<std::string>{"NoFix", "Status2"}));
    EXPECT_EQ(parser.GetConnectionMonitor().GetText(), L"No fix");
    EXPECT_FALSE(parser.GetTimeMonitor().IsValid());
    EXPECT_FALSE(parser.GetCalcSpeedMonitor().HasValue());
    // The time field 123519 was present, but a sentence without a fix does not hand it to the raw
    // time monitor.
    EXPECT_EQ(parser.GetRawTimeMonitor().GetText(), L"-");

    client.Clear();
    Feed(Nmea("GPGGA,123519,4807,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")); // short latitude
    // A latitude that is too short counts as a lost fix and is reported. A full-length but
    // malformed one makes no call at all, as CoordinatesOutsideTheirRangesAreRejected shows.
    EXPECT_EQ(client.calls, (std::vector<std::string>{"NoFix", "Status2"}));

    client.Clear();
    Feed(Nmea("GPGGA,123519,4807.038,S,01131.000,E,1,08,0.9,,M,,M,,"));
    // The missing altitude is reported in the place where Altitude would come, and the position is
    // still delivered.
    EXPECT_EQ(client.calls, (std::vector<std::string>{"NoAltitude", "Fix", "Status3"}));
    EXPECT_EQ(parser.GetConnectionMonitor().GetText(), L"Fix");
    const auto& fix = client.fixes.at(0);
    // South turns the sign: -(48 + 7.038 / 60) = -48.1173. The tolerance leaves room for the
    // rounding to whole units.
    EXPECT_NEAR(Degrees(fix.point.lat), -(48 + 7.038 / 60), 1e-6);
    EXPECT_NEAR(Degrees(fix.point.lon), 11.516666, 1e-6);
    EXPECT_DOUBLE_EQ(fix.hdop, 0.9);
}

TEST_F(Parser, AltitudeAndSeparationPassThroughTheGeoidCorrection)
{
    Feed(kGGA);
    ASSERT_EQ(client.altitudes.size(), 1u);
    EXPECT_DOUBLE_EQ(client.altitudes[0].first, 545.4);
    EXPECT_DOUBLE_EQ(client.altitudes[0].second, 46.9);
    ParseGeoidMode(L"12");
    Feed(kGGA);
    // Altitude plus the receiver's separation is the height above the ellipsoid, 592.3. Taking off
    // the fixed separation 12 gives 580.3, and 12 is reported in place of 46.9.
    EXPECT_NEAR(client.altitudes[1].first, 545.4 + 46.9 - 12, 1e-9);
    EXPECT_DOUBLE_EQ(client.altitudes[1].second, 12);
    ParseGeoidMode(L"Never");
    Feed(Nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M")); // 11 fields: no separation
    EXPECT_DOUBLE_EQ(client.altitudes[2].second, 0);
}

// GGA carries a time but no date, so the parser picks the day that brings the time closest to the
// last GPS time. At 23:59:59, "000001" is 2 seconds ahead on the next day, but almost 24 hours
// back on the same day.
TEST_F(Parser, TheFixTakesTheDayNearestToGpsTime)
{
    struct Case {
        SystemTime gpsTime;
        const char* ggaTime;
        SystemTime expected;
    } cases[] = {
        {{2011, 12, 31, 23, 59, 59, 0}, "000001", {2012, 1, 1, 0, 0, 1, 0}},
        {{2012, 1, 1, 0, 0, 1, 0}, "235959", {2011, 12, 31, 23, 59, 59, 0}},
        {{2012, 3, 1, 11, 0, 0, 0}, "110005.25", {2012, 3, 1, 11, 0, 5, 250}},
    };
    for (const Case& c : cases) {
        parser.GetTimeMonitor().SetTime(c.gpsTime);
        // Clearing the client makes fixes[0] the fix of this case.
        client.Clear();
        Feed(Nmea(std::string("GPGGA,") + c.ggaTime + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
        ASSERT_EQ(client.fixes.size(), 1u);
        const SystemTime t = DateOf(client.fixes[0].time);
        EXPECT_EQ(t.year, c.expected.year) << c.ggaTime;
        EXPECT_EQ(t.month, c.expected.month) << c.ggaTime;
        EXPECT_EQ(t.day, c.expected.day) << c.ggaTime;
        // Compared as seconds of the day, so one check covers hour, minute and second.
        EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, c.expected.hour * 3600 + c.expected.minute * 60 + c.expected.second);
        EXPECT_EQ(t.milliseconds, c.expected.milliseconds);
    }

    // Without GPS time the system clock gives the day.
    parser.GetTimeMonitor().Reset();
    CTimeMonitor none;
    const SystemTime now = platform::GetSystemTimeUtc();
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", now.hour, now.minute, now.second);
    const double date = CNMEAParser::NMEATimeToVariantTime(text, none);
    // OLE dates count days, so 2.0 / 86400 allows two seconds between the expected and the
    // computed time.
    EXPECT_NEAR(date, SystemTimeToVariantTime(SystemTime{now.year, now.month, now.day, now.hour, now.minute, now.second, 0}), 2.0 / 86400);

    // A time field too short or not a time gives no time at all.
    for (const char* bad : {"", "1235", "12a519", "996000", "1260x0"})
        EXPECT_EQ(CNMEAParser::NMEATimeToVariantTime(bad, none), 0.0) << bad;
}

TEST_F(Parser, RmcSpeedMaximumAndGpsTime)
{
    SettingsKey key;
    // The empty callback means no monitor is collected. The call is needed for the key, which
    // holds the stored maximum.
    parser.RegisterMonitors({}, key.get(), false);
    Feed(Nmea("GPRMC,235959.50,A,4807.038,N,01131.000,E,10.0,084.4,311211,003.1,W"));
    // 10 knots are 18.52 km/h.
    EXPECT_NEAR(parser.GetSpeedMonitor().GetValue(), 18.52, 1e-9);
    EXPECT_NEAR(parser.GetMaxSpeedMonitor().GetValue(), 18.52, 1e-9);
    SystemTime t;
    ASSERT_TRUE(parser.GetTimeMonitor().GetTime(t));
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{2011, 12, 31, 23, 59, 59}));
    // The raw monitor keeps the field as text, with its fraction, and not a time formatted anew.
    EXPECT_EQ(parser.GetRawTimeMonitor().GetText(), L"235959.50");
    // The new maximum is in the key right after the sentence, without a separate save. It is
    // stored as the 8 raw bytes of a double, hence the memcpy.
    const std::vector<uint8_t> stored = key.Stored(L"MaxSpeed");
    ASSERT_EQ(stored.size(), 8u);
    double max = 0;
    std::memcpy(&max, stored.data(), 8);
    EXPECT_NEAR(max, 18.52, 1e-9);

    Feed(Nmea("GPRMC,000001,A,4807.038,N,01131.000,E,5.0,084.4,01012,003.1,W")); // 5-character date
    // A bad date spoils only the time. The speed is still taken, 5 * 1.852 = 9.26, while the GPS
    // time and the raw time keep their earlier values.
    EXPECT_NEAR(parser.GetSpeedMonitor().GetValue(), 9.26, 1e-9);
    EXPECT_NEAR(parser.GetMaxSpeedMonitor().GetValue(), 18.52, 1e-9);
    ASSERT_TRUE(parser.GetTimeMonitor().GetTime(t));
    EXPECT_EQ(t.day, 31);
    EXPECT_EQ(parser.GetRawTimeMonitor().GetText(), L"235959.50");

    CNMEAParser again; // the maximum is shown from the start
    again.RegisterMonitors({}, key.get(), false);
    EXPECT_NEAR(again.GetMaxSpeedMonitor().GetValue(), 18.52, 1e-9);
    EXPECT_TRUE(again.GetMaxSpeedMonitor().HasValue());
}

TEST_F(Parser, GsvCyclesOfFourAndConstellationsSideBySide)
{
    // Each full message carries four satellites of four fields, the last being the signal
    // strength. Message n fills places (n - 1) * 4 to (n - 1) * 4 + 3.
    Feed(Nmea("GPGSV,3,1,09,05,01,047,11,10,29,224,12,13,22,062,13,15,40,094,14"));
    Feed(Nmea("GPGSV,3,2,09,16,01,047,21,17,29,224,22,18,22,062,23,19,40,094,24"));
    Feed(Nmea("GPGSV,3,3,09,20,01,047,31"));
    EXPECT_EQ(parser.GetSatellitesInView(), 9);
    std::vector<int> snr;
    for (int i = 0; i < 9; ++i)
        snr.push_back(parser.GetSignalStrength(i));
    EXPECT_EQ(snr, (std::vector<int>{11, 12, 13, 14, 21, 22, 23, 24, 0})); // the short message is not read

    // A second constellation's cycle adds its satellites after the first one's.
    Feed(Nmea("GLGSV,2,1,05,66,09,027,41,67,56,054,42,68,55,168,43,69,08,194,44"));
    // 9 + 5 = 14. The second constellation starts at index 9, so its four values lie at 9 to 12,
    // and 13 stays 0 because its second message has not come.
    EXPECT_EQ(parser.GetSatellitesInView(), 14);
    EXPECT_EQ(parser.GetSignalStrength(9), 41);
    EXPECT_EQ(parser.GetSignalStrength(12), 44);
    EXPECT_EQ(parser.GetSignalStrength(13), 0);
    EXPECT_EQ(parser.GetSignalStrength(3), 14);

    // Garbage counts and message numbers stay inside their bounds.
    Feed(Nmea("GPGSV,9,99999,99999,05,01,047,11,10,29,224,12,13,22,062,13,15,40,094,14"));
    Feed(Nmea("GPGSV,9,-3,12,05,01,047,11,10,29,224,12,13,22,062,13,15,40,094,14"));
    // Message numbers 99999 and -3 are refused with the whole message, so even the count beside
    // them changes nothing.
    EXPECT_EQ(parser.GetSatellitesInView(), 14);
    // Message 25 is accepted and fills places 96 to 99. Its count is cut to kMaxSatellites, the
    // other constellation still adds 5, and the strength 999 becomes 99.
    Feed(Nmea("GPGSV,9,25,99999,05,01,047,999,10,29,224,12,13,22,062,13,15,40,094,14"));
    EXPECT_EQ(parser.GetSatellitesInView(), CNMEAParser::kMaxSatellites + 5);
    EXPECT_EQ(parser.GetSignalStrength(96), 99);
}

TEST_F(Parser, ChecksumsAreCheckedWhenPresent)
{
    std::string corrupted = kGGA;
    // The old checksum stays on the changed text. A mismatch keeps the sentence out of the list as
    // well as away from the client.
    corrupted.replace(corrupted.find("4807"), 4, "1807"); // one digit changed in transit
    Feed(corrupted);
    EXPECT_TRUE(client.fixes.empty());
    EXPECT_EQ(parser.GetSentenceKindCount(), 0u);
    // A "*" with anything but two hex digits after it counts as a wrong checksum, not as a missing
    // one.
    Feed("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4\r\n");   // one digit
    Feed("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*ZZ\r\n");  // not hex
    EXPECT_TRUE(client.fixes.empty());

    Feed("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n"); // no checksum
    EXPECT_EQ(client.fixes.size(), 1u);
    // The extra comma is there to get a letter into the checksum: 47 xor 2C = 6B. The text ends in
    // "6B" and two line-end characters, so size - 3 is the "B".
    std::string lower = Nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,,");
    ASSERT_EQ(lower.substr(lower.size() - 4, 2), "6B");
    lower[lower.size() - 3] = 'b';
    Feed(lower); // lower-case hex digits count too
    EXPECT_EQ(client.fixes.size(), 2u);
}

TEST_F(Parser, CoordinatesOutsideTheirRangesAreRejected)
{
    // In order: 91 degrees of latitude, 181 of longitude, 75 minutes, a letter, a second point and
    // a sign. The checksums are correct, so the coordinate alone causes the refusal.
    for (const char* body : {"GPGGA,123519,9107.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
                             "GPGGA,123519,4807.038,N,18131.000,E,1,08,0.9,545.4,M,46.9,M,,",
                             "GPGGA,123519,4875.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
                             "GPGGA,123519,48x7.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
                             "GPGGA,123519,4807.0.8,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
                             "GPGGA,123519,-4807.03,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"})
        Feed(Nmea(body));
    // Not even NoFix is called: the whole sentence is dropped and the client keeps its last state.
    EXPECT_TRUE(client.calls.empty());
    Feed(Nmea("GPGGA,123519,9000.000,N,18000.000,W,1,08,0.9,545.4,M,46.9,M,,")); // the edges are valid
    ASSERT_EQ(client.fixes.size(), 1u);
}

TEST_F(Parser, GarbageNeitherCrashesNorGrowsTheSentenceList)
{
    // The fixed seed repeats the same bytes on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::string block;
    for (int i = 0; i < 20000; ++i) {
        block.clear();
        const int n = static_cast<int>(random() % 200);
        for (int j = 0; j < n; ++j) {
            const unsigned r = random() % 100;
            // About 5 in 100 bytes are "$", 10 commas, 3 line ends and 2 stars, and the rest are
            // any byte. Purely random bytes would seldom get past the framing.
            block += r < 5 ? '$' : r < 15 ? ',' : r < 18 ? '\n' : r < 20 ? '*' : static_cast<char>(random() % 256);
        }
        // This gives 2858 different kinds with correct checksums, which would each take a place in
        // the list if it had no limit.
        if (i % 7 == 0) // kinds that look real, thousands of them
            block += Nmea("X" + std::to_string(i) + ",1,2,3");
        Feed(block);
    }
    EXPECT_LE(parser.GetSentenceKindCount(), CNMEAParser::kMaxSentenceKinds);
    // The bound allows sixteen constellations, each with a full count.
    EXPECT_LE(parser.GetSatellitesInView(), 16 * CNMEAParser::kMaxSatellites);
}

TEST_F(Parser, ResetPauseAndDisableTellTheClient)
{
    parser.GetTimeMonitor().SetTime(SystemTime{2012, 1, 1, 0, 0, 0, 0});
    parser.GetSpeedMonitor().SetValue(3);
    parser.Reset();
    // The numbers follow the connection text: 1 "No", 2 "No fix", 3 "Fix", 4 "Paused", 5
    // "Disabled".
    EXPECT_EQ(client.calls, (std::vector<std::string>{"NoFix", "NoAltitude", "Status1"}));
    EXPECT_EQ(parser.GetConnectionMonitor().GetText(), L"No");
    EXPECT_FALSE(parser.GetTimeMonitor().IsValid());
    EXPECT_FALSE(parser.GetSpeedMonitor().HasValue());

    client.Clear();
    Feed("$GPGGA,123519,4807.0"); // cut by the pause
    parser.SetPaused();
    EXPECT_EQ(client.calls, std::vector<std::string>{"Status4"});
    EXPECT_EQ(parser.GetConnectionMonitor().GetText(), L"Paused");
    // Joined to the part before the pause this would be a complete sentence without a checksum,
    // which the parser accepts. No fix therefore means the two parts were not joined.
    Feed("38,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n");
    EXPECT_EQ(client.fixes.size(), 0u);
    parser.SetDisabled();
    EXPECT_EQ(client.statuses.back(), 5);
    EXPECT_EQ(parser.GetConnectionMonitor().GetText(), L"Disabled");
}

TEST_F(Parser, MonitorsAreRegisteredInBarOrder)
{
    SettingsKey key;
    std::vector<std::wstring> ids;
    // The callback sees the monitors one after another, so the collected ids record the order
    // itself.
    parser.RegisterMonitors([&](IMonitor& m) { ids.push_back(m.GetId()); }, key.get(), true);
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"Speed", L"CalcSpeed", L"Max speed", L"Connection", L"GPS time",
                                              L"GPS data", L"Raw GPS time"}));
    Feed(kGGA);
    Feed(kGGA);
    // Every byte fed is counted, including "$", checksum and line end.
    EXPECT_EQ(parser.GetDataMonitor().GetValue(), 2 * kGGA.size());
    CNMEAParser quiet;
    ids.clear();
    quiet.RegisterMonitors([&](IMonitor& m) { ids.push_back(m.GetId()); }, key.get(), false);
    // With false as the last argument one monitor fewer is offered. The connection text is "-"
    // until the parser has a state to show, unlike the "No" after Reset.
    EXPECT_EQ(ids.size(), 6u);
    EXPECT_EQ(quiet.GetConnectionMonitor().GetText(), L"-");
}

TEST_F(Parser, DumpWritesWholeBlocksOnly)
{
    TempDir dir;
    const std::filesystem::path file = dir / "dump.nmea";
    parser.SetDumpFile(file.wstring());
    EXPECT_EQ(parser.GetDumpFile(), file.wstring());
    std::string bytes(5000, 'a');
    // The pattern repeats every 26 bytes, which does not divide 4096, so a shifted or misplaced
    // block would not compare equal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    Feed(bytes.substr(0, 4000));
    // The file is created by the first write and not by SetDumpFile, so 4000 waiting bytes leave
    // no trace on disk.
    EXPECT_FALSE(std::filesystem::exists(file));
    Feed(bytes.substr(4000)); // reaches 4096: one block written, 904 bytes wait
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 4096u);
    std::ifstream in(file, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, bytes.substr(0, 4096));
    // Every position the receiver sent is in it: the file is the person's alone.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    parser.SetDumpFile(L""); // stopping drops what waits
    Feed(std::string(5000, 'z'));
    // The size would be 5000 had the 904 waiting bytes been written on stopping.
    EXPECT_EQ(std::filesystem::file_size(file), 4096u);

    parser.SetDumpFile((dir / "missing" / "dump.nmea").wstring()); // cannot be opened: lost, no harm
    // 8192 bytes are two whole blocks, so a write really is attempted.
    Feed(std::string(8192, 'q'));
    // A FIFO without a reader would hold the receiver for good: refused at once, lost, no harm.
    const std::filesystem::path fifo = dir / "fifo.nmea";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    parser.SetDumpFile(fifo.wstring());
    Feed(std::string(8192, 'f'));
    // Parsing goes on after the failed dumps. The filler blocks held no "$", so this is the only
    // fix.
    Feed(kGGA);
    EXPECT_EQ(client.fixes.size(), 1u);
}

TEST_F(Parser, SentencesAreListedAndSavedInKindOrder)
{
    Feed(kGGA + Nmea("GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") + "$PGRME,15.0,M,45.0,M,25.0,M\r\n");
    const auto list = Sentences();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].substr(0, 6), L"GPGGA,");
    EXPECT_EQ(list[1].substr(0, 6), L"GPRMC,");
    EXPECT_EQ(list[2], L"PGRME,15.0,M,45.0,M,25.0,M");
    TempDir dir;
    std::wstring error;
    // This mask would let a file created with the usual mode be read by everyone, so the 0600
    // below must come from SaveSentences itself.
    const mode_t old = ::umask(022);
    ASSERT_TRUE(parser.SaveSentences((dir / "sentences.txt").wstring(), error));
    ::umask(old);
    // The word struct is needed because stat is also the name of the function.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "sentences.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the sentences tell where the person is";
    std::ifstream in(dir / "sentences.txt");
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    // Taking size - 3 characters from index 1 removes "$" and the line end. The checksum is saved
    // with the sentence.
    EXPECT_EQ(lines[0], kGGA.substr(1, kGGA.size() - 3));
    // A missing folder, a folder and a FIFO are refused with the path and the reason; the
    // FIFO is never opened (the open would wait for a reader for good).
    namespace fs = std::filesystem;
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& bad : {dir / "no" / "such.txt", fs::path(dir.path()), fifo}) {
        error.clear();
        EXPECT_FALSE(parser.SaveSentences(bad.wstring(), error)) << bad;
        EXPECT_NE(error.find(bad.wstring()), std::wstring::npos) << bad;
    }
    struct stat fifoStat {};
    ASSERT_EQ(::stat(fifo.c_str(), &fifoStat), 0);
    // The path must still be a FIFO, so the refused save has not replaced it with an ordinary
    // file.
    EXPECT_TRUE(S_ISFIFO(fifoStat.st_mode));
}

namespace {

SystemTime g_SetTo;
int g_Calls = 0;
// Stands in for the system's clock setter, so the test leaves the machine's time alone. It is a
// plain function without an object, so what it records lies in the two globals above.
platform::SetTimeResult Refuse(const SystemTime& t)
{
    g_SetTo = t;
    ++g_Calls;
    return platform::SetTimeResult::NotPermitted;
}

} // namespace

TEST_F(Parser, TheClockIsSetFromGpsTimeOnlyWhenThereIsOne)
{
    platform::SetClockSetterForTesting(&Refuse);
    g_Calls = 0;
    // Without GPS time the result is Failed and the setter is not reached at all, as the count of
    // 0 shows.
    EXPECT_EQ(parser.SetSystemTimeFromGPS(), platform::SetTimeResult::Failed);
    EXPECT_EQ(g_Calls, 0);
    Feed(Nmea("GPRMC,081500.75,A,4807.038,N,01131.000,E,0.0,084.4,150312,003.1,W"));
    EXPECT_EQ(parser.SetSystemTimeFromGPS(), platform::SetTimeResult::NotPermitted);
    EXPECT_EQ(g_Calls, 1);
    // The date 150312 reads day, month, year. The fraction .75 is not passed on: the clock is set
    // to the whole second.
    EXPECT_EQ((std::vector<int>{g_SetTo.year, g_SetTo.month, g_SetTo.day, g_SetTo.hour, g_SetTo.minute, g_SetTo.second,
                                g_SetTo.milliseconds}),
              (std::vector<int>{2012, 3, 15, 8, 15, 0, 0}));
    platform::SetClockSetterForTesting(nullptr);

    parser.GetTimeMonitor().Reset();
    parser.SetGPSTimeFromSystem();
    EXPECT_TRUE(parser.GetTimeMonitor().IsValid());
}
