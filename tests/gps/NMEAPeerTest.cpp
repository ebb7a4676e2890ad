// The parser on real streams: our own drive fixture against gpsdecode, which decodes the
// same bytes independently, and every capture of real receivers in the shared test data
// against the fixes that gpsd's own test suite recorded for it.
#include "gps/NMEAParser.h"

#include "foundation/OleDate.h"
#include "gps/Geoid.h"
#include "tests/gps/NMEATestSupport.h"
#include "tests/support/RunTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the "\r\n" of the sentences as they are. A file that can't be opened gives an
// empty string, so a caller that needs the data has to check for that.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The number after "key": in a JSON line, or NaN.
double JsonNumber(const std::string& line, const std::string& key)
{
    const size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos)
        return NAN;
    // Skips the key, its two quotes and the colon: for "lat": that is 3 + 3 = 6 characters. strtod
    // stops by itself at the comma or brace behind the number.
    return std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

// The text up to the next quote, or an empty string if the key is missing. Escaped quotes aren't
// handled, so it suits plain values such as times and class names.
std::string JsonText(const std::string& line, const std::string& key)
{
    const size_t at = line.find("\"" + key + "\":\"");
    if (at == std::string::npos)
        return {};
    // One more than for a number, for the quote that opens the value.
    const size_t start = at + key.size() + 4;
    return line.substr(start, line.find('"', start) - start);
}

// "2026-01-01T00:00:01.000Z" as an OLE date.
double IsoToOle(const std::string& iso)
{
    platform::SystemTime t;
    double seconds = 0;
    // Six counts the converted fields; the closing Z isn't among them. An empty or shortened time
    // gives fewer and so becomes NaN, which callers use to skip the line.
    if (std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%lfZ", &t.year, &t.month, &t.day, &t.hour, &t.minute, &seconds) != 6)
        return NAN;
    t.second = static_cast<int>(seconds);
    // Rounded and not cut, because a fraction such as .001 may come out slightly too small in
    // binary and would then turn into 0 milliseconds.
    t.milliseconds = static_cast<int>(std::lround((seconds - t.second) * 1000));
    return SystemTimeToVariantTime(t);
}

// Records with each fix the receiver's speed shown at that moment.
struct DriveClient : RecordingClient {
    // Must be set before the first block is fed, since Fix reads the monitors through it.
    CNMEAParser* parser = nullptr;
    std::vector<double> speeds;
    std::vector<int> inView;
    void Fix(const GeoPoint& point, double time, double hdop) override
    {
        // The base class stores the fix first, then speed and satellites are added once each, so
        // the same index in all three lists means the same fix.
        RecordingClient::Fix(point, time, hdop);
        speeds.push_back(parser->GetSpeedMonitor().GetValue());
        inView.push_back(parser->GetSatellitesInView());
    }
};

} // namespace

// Feeds one recorded drive to both decoders and pairs their results by time. The peer's output is
// read line by line, remembering the latest satellite count until a position report needs it.
TEST(NMEAPeer, DriveAgreesWithGpsdecode)
{
    if (!ToolExists("gpsdecode"))
        GTEST_SKIP() << "gpsdecode (gpsd-clients) is not installed";
    const std::string stream = ReadFile(fs::path(TOLMO_TEST_DATA) / "nmea" / "drive.nmea");
    ASSERT_FALSE(stream.empty());
    const auto peer = RunTool("gpsdecode -j", stream);
    ASSERT_TRUE(peer.has_value());

    ParseGeoidMode(L"Never");
    CNMEAParser parser;
    DriveClient client;
    client.parser = &parser;
    parser.SetClient(&client);
    // The port's way of reading: blocks of any size.
    std::mt19937 random(3);
    for (size_t at = 0; at < stream.size();) {
        // Blocks of 1 to 300 bytes, the last one cut to what is left. At least one byte is taken
        // each time, so the loop ends, and the fixed seed repeats the same cuts.
        const size_t n = std::min<size_t>(1 + random() % 300, stream.size() - at);
        parser.Feed(stream.data() + at, n);
        at += n;
    }
    ParseGeoidMode(L"Auto");
    ASSERT_EQ(client.fixes.size(), 24u);

    int compared = 0, satellitesCompared = 0;
    // -1 means that no satellite report has been seen yet; reports without nSat leave the value as
    // it was.
    int lastSky = -1;
    for (const std::string& line : *peer) {
        if (line.find("\"class\":\"SKY\"") != std::string::npos && !std::isnan(JsonNumber(line, "nSat")))
            lastSky = static_cast<int>(JsonNumber(line, "nSat"));
        if (line.find("\"class\":\"TPV\"") == std::string::npos)
            continue;
        const double time = IsoToOle(JsonText(line, "time"));
        if (std::isnan(time))
            continue;
        for (size_t i = 0; i < client.fixes.size(); ++i) {
            // Times are in days, so the difference is multiplied by 86400 to allow one
            // millisecond. Pairing by time and not by position lets the peer leave out an epoch.
            if (std::fabs(client.fixes[i].time - time) * 86400 > 0.001)
                continue;
            ++compared;
            EXPECT_NEAR(UnitsToDegrees(client.fixes[i].point.lat), JsonNumber(line, "lat"), 1e-6) << line;
            EXPECT_NEAR(UnitsToDegrees(client.fixes[i].point.lon), JsonNumber(line, "lon"), 1e-6) << line;
            // gpsd gives metres per second and the monitor km/h, hence the 3.6: 10 m/s is 36 km/h.
            EXPECT_NEAR(client.speeds[i], JsonNumber(line, "speed") * 3.6, 0.01) << line;
            // The first fix has no satellite cycle before it, so there is nothing to compare.
            if (lastSky >= 0 && i > 0) {
                // Both see the satellites of the cycle before this fix's epoch.
                EXPECT_EQ(client.inView[i], lastSky) << line;
                ++satellitesCompared;
            }
        }
    }
    EXPECT_GE(compared, 22); // every epoch but the first, which gpsd holds back
    EXPECT_GE(satellitesCompared, 20);
    // The day changes with the fixes themselves at midnight.
    platform::SystemTime last;
    ASSERT_TRUE(VariantTimeToSystemTime(client.fixes.back().time, last));
    EXPECT_EQ((std::vector<int>{last.year, last.month, last.day}), (std::vector<int>{2026, 1, 1}));
}

// Each capture is first fed whole, as a test of robustness. Those with a recorded result are then
// fed again sentence by sentence, so that each fix can be set against the report that follows its
// sentence.
TEST(NMEAPeer, RealCapturesParseAndAgreeWithGpsd)
{
    const fs::path folder = fs::path(TOLMO_SHARED_TESTDATA) / "nmea";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no shared test data";
    ParseGeoidMode(L"Never");
    int files = 0, compared = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".log")
            continue;
        ++files;
        // The whole capture in random blocks: it must parse without a fault.
        const std::string bytes = ReadFile(entry.path());
        {
            CNMEAParser parser;
            RecordingClient client;
            parser.SetClient(&client);
            // Seeded with the file size, so that each capture is cut at the same places on every
            // run.
            std::mt19937 random(static_cast<unsigned>(bytes.size()));
            for (size_t at = 0; at < bytes.size();) {
                const size_t n = std::min<size_t>(1 + random() % 4096, bytes.size() - at);
                parser.Feed(bytes.data() + at, n);
                at += n;
            }
            EXPECT_LE(parser.GetSentenceKindCount(), CNMEAParser::kMaxSentenceKinds);
        }

        // gpsd's record: each sentence followed by what gpsd made of it.
        std::string name = entry.path().filename().string();
        if (name.rfind("gpsd_", 0) != 0)
            continue;
        // Cuts the five characters of "gpsd_" and adds the ending: gpsd_a.log is looked up as
        // expected/a.log.chk. Captures without such a file count only for the first part.
        const fs::path expected = folder / "expected" / (name.substr(5) + ".chk");
        std::ifstream in(expected);
        if (!in)
            continue;
        // A new parser, so that no time or open sentence from the block run affects the
        // comparison.
        CNMEAParser parser;
        RecordingClient client;
        parser.SetClient(&client);
        // True while the last sentence has given a fix that hasn't yet been compared.
        bool pending = false;
        size_t fixIndex = 0;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] == '$') {
                const size_t before = client.fixes.size();
                // getline has removed the newline, and the parser needs a line end to close the
                // sentence.
                const std::string sentence = line + "\r\n";
                parser.Feed(sentence.data(), sentence.size());
                pending = client.fixes.size() > before;
                // Before the first fix this wraps round to a huge index, but it is read only while
                // pending is true, and that takes at least one fix.
                fixIndex = client.fixes.size() - 1;
                continue;
            }
            if (!pending || line.find("\"class\":\"TPV\"") == std::string::npos)
                continue;
            const double lat = JsonNumber(line, "lat"), lon = JsonNumber(line, "lon");
            // A report without a position leaves pending set, so a later report for the same
            // sentence can still be compared.
            if (std::isnan(lat) || std::isnan(lon))
                continue;
            pending = false;
            ++compared;
            EXPECT_NEAR(UnitsToDegrees(client.fixes[fixIndex].point.lat), lat, 1e-6) << name << ": " << line;
            EXPECT_NEAR(UnitsToDegrees(client.fixes[fixIndex].point.lon), lon, 1e-6) << name << ": " << line;
        }
    }
    ParseGeoidMode(L"Auto");
    // Lower bounds, so that the test can't pass by finding no files or pairing no fixes.
    EXPECT_GT(files, 10);
    EXPECT_GT(compared, 50);
}
