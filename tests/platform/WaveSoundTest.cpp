/*
 * Builds RIFF/WAVE images in memory, well-formed and broken, checks which of them ParseWave
 * accepts, and then starts and stops sounds on devices that fail, may be absent or need no
 * hardware. A Shape describes an image, MakeWave turns it into bytes through Chunk, Put16 and
 * Put32, and Write puts bytes on disk for PlaySoundFile. The playing tests share one device name
 * and one player for the process. They therefore choose the device before starting a sound, wait
 * for the player to go idle before the next round, and set "default" again at the end.
 */
#include "platform/sound/WaveSound.h"

#include "platform/Paths.h"
#include "platform/resources/Resources.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using platform::ParseWave;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as RIFF wants it: 0x1234 is stored as 34 12. Higher bits of v are dropped.
void Put16(Bytes& b, unsigned v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// The size is given apart from the body so that a header can claim more than follows it. A body of
// odd length gets a zero byte that the size does not count: the 5-byte LIST body takes 8 + 5 + 1 =
// 14 bytes. The id must have four characters.
void Chunk(Bytes& b, const char* id, const Bytes& body, std::uint32_t size)
{
    b.insert(b.end(), id, id + 4);
    Put32(b, size);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1)
        b.push_back(0);
}

// The defaults describe a playable wave, so a test changes only the field it is about.
struct Shape {
    unsigned tag = 1, channels = 1, rate = 8000, bits = 16;
    int blockAlign = -1;             // -1: the right one
    std::uint32_t dataBytes = 64;
    int dataSize = -1;               // the size written in the data header; -1: dataBytes
    bool fmt = true, data = true, listBeforeData = false;
    unsigned fmtSize = 16;
};

// The RIFF size leaves out its own 8-byte header. With the defaults it is 4 for "WAVE", 24 for the
// fmt chunk and 72 for the data chunk, 100 in all, in an image of 108 bytes.
Bytes MakeWave(const Shape& s)
{
    Bytes body = {'W', 'A', 'V', 'E'};
    if (s.fmt) {
        Bytes f;
        Put16(f, s.tag);
        Put16(f, s.channels);
        Put32(f, s.rate);
        Put32(f, s.rate * s.channels * s.bits / 8);
        Put16(f, s.blockAlign >= 0 ? unsigned(s.blockAlign) : s.channels * s.bits / 8);
        Put16(f, s.bits);
        // The fields above make 16 bytes. A fmtSize of 18 adds two zeros; 14 cuts off the bits
        // field, which comes last.
        while (f.size() < s.fmtSize)
            f.push_back(0);
        if (f.size() > s.fmtSize)
            f.erase(f.begin() + s.fmtSize, f.end());
        Chunk(body, "fmt ", f, std::uint32_t(f.size()));
    }
    if (s.listBeforeData)
        Chunk(body, "LIST", Bytes{'I', 'N', 'F', 'O', 'x'}, 5); // odd size: padded
    if (s.data) {
        Bytes d(s.dataBytes);
        // A pattern that starts 0, 7, 14 lets a test tell the samples from header or padding
        // bytes.
        for (std::size_t i = 0; i < d.size(); ++i)
            d[i] = std::uint8_t(i * 7);
        Chunk(body, "data", d, s.dataSize >= 0 ? std::uint32_t(s.dataSize) : s.dataBytes);
    }
    Bytes out = {'R', 'I', 'F', 'F'};
    Put32(out, std::uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void Write(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

} // namespace

TEST(WaveSound, BuiltInChimeIsAShortMonoPcmWave)
{
    const auto res = platform::FindResource("ProximitySound");
    ASSERT_TRUE(res);
    const auto& b = *res;
    // 44 bytes are the RIFF header (12), a plain fmt chunk (24) and a data header (8). The
    // assertion stops the test before the indexing below could run past the end.
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WAVE");
    // The top byte is widened before the shift, since as an int a value of 128 or more would not
    // fit after moving up 24 bits.
    const std::uint32_t riff = b[4] | b[5] << 8 | b[6] << 16 | std::uint32_t(b[7]) << 24;
    EXPECT_EQ(riff + 8u, b.size());

    const auto wave = ParseWave(b);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->channels, 1u);
    EXPECT_EQ(wave->bitsPerSample, 16u);
    EXPECT_EQ(wave->sampleRate, 22050u);
    // A chime, not a tune: between a tenth of a second and two seconds.
    const double seconds = double(wave->samples.size()) / 2 / wave->sampleRate;
    // At 22050 samples of two bytes a second, the bounds mean about 4410 and 88200 bytes.
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 2.0);
    EXPECT_LT(b.size(), 128u * 1024);
}

TEST(WaveSound, CutBuiltInChimeIsRefusedAtEveryLength)
{
    const auto res = platform::FindResource("ProximitySound");
    ASSERT_TRUE(res);
    // Every length up to 80 is tried, then one in 997 to keep the run short. The full size is
    // never reached, as that one does parse.
    for (std::size_t n = 0; n < res->size(); n += (n < 80 ? 1 : 997))
        EXPECT_FALSE(ParseWave(res->first(n))) << n;
}

TEST(WaveSound, ParsesPlayablePcmVariants)
{
    struct Case {
        const char* what;
        Shape shape;
        unsigned frameBytes;
    };
    Shape stereo8;
    stereo8.channels = 2;
    stereo8.bits = 8;
    stereo8.rate = 11025;
    Shape padded;
    padded.listBeforeData = true;
    Shape longFmt;
    longFmt.fmtSize = 18;
    Shape partialFrame;
    partialFrame.dataBytes = 65; // the odd byte is no whole frame
    const Case cases[] = {
        {"mono 16", Shape{}, 2},
        {"stereo 8", stereo8, 2},
        {"odd chunk before data", padded, 2},
        {"fmt with extra bytes", longFmt, 2},
        {"partial frame dropped", partialFrame, 2},
    };
    for (const auto& c : cases) {
        const Bytes bytes = MakeWave(c.shape);
        const auto wave = ParseWave(bytes);
        ASSERT_TRUE(wave) << c.what;
        EXPECT_EQ(wave->channels, c.shape.channels) << c.what;
        EXPECT_EQ(wave->bitsPerSample, c.shape.bits) << c.what;
        EXPECT_EQ(wave->sampleRate, c.shape.rate) << c.what;
        // Dividing and multiplying back rounds down to whole frames: 65 / 2 * 2 = 64.
        EXPECT_EQ(wave->samples.size(), c.shape.dataBytes / c.frameBytes * c.frameBytes) << c.what;
        // The second byte of the pattern is 1 * 7, so the samples must start right behind the data
        // header, also after a LIST chunk or a longer fmt.
        EXPECT_EQ(wave->samples[1], 7) << c.what;
    }
}

TEST(WaveSound, RefusesWhatIsNoPlayableWave)
{
    // Each change works on a fresh default Shape, so a refusal can be put down to that one change.
    auto with = [](auto change) {
        Shape s;
        change(s);
        return MakeWave(s);
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes notRiff = MakeWave(Shape{});
    notRiff[0] = 'X';
    Bytes notWave = MakeWave(Shape{});
    notWave[8] = 'A';
    Bytes riffOnly = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const Case cases[] = {
        {"empty", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}},
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"no chunks", riffOnly},
        {"data larger than file", with([](Shape& s) { s.dataSize = 1000; })},
        {"data size huge", with([](Shape& s) { s.dataSize = 0x7FFFFFFF; })},
        {"compressed", with([](Shape& s) { s.tag = 2; })},
        {"float", with([](Shape& s) { s.tag = 3; })},
        {"three channels", with([](Shape& s) { s.channels = 3; })},
        {"no channels", with([](Shape& s) { s.channels = 0; })},
        {"24 bits", with([](Shape& s) { s.bits = 24; })},
        {"rate zero", with([](Shape& s) { s.rate = 0; })},
        {"rate absurd", with([](Shape& s) { s.rate = 5000000; })},
        {"block align wrong", with([](Shape& s) { s.blockAlign = 7; })},
        {"short fmt", with([](Shape& s) { s.fmtSize = 14; })},
        {"no fmt", with([](Shape& s) { s.fmt = false; })},
        {"no data", with([](Shape& s) { s.data = false; })},
        {"empty data", with([](Shape& s) { s.dataBytes = 0; })},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ParseWave(c.bytes)) << c.what;
}

TEST(WaveSound, UnreadableFilesAreSilent)
{
    TempDir dir;
    // The data header still claims 64 bytes, but only 54 are left.
    Write(dir / "cut.wav", [] {
        Bytes b = MakeWave(Shape{});
        b.erase(b.end() - 10, b.end());
        return b;
    }());
    Write(dir / "text.wav", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'});
    Write(dir / "empty.wav", {});
    std::filesystem::create_directory(dir / "folder.wav");
    // Opening a pipe that has no writer for plain reading blocks, so the player must turn it down
    // without waiting, or this test would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);

    for (const char* name : {"missing.wav", "cut.wav", "text.wav", "empty.wav", "folder.wav", "fifo.wav"})
        EXPECT_FALSE(platform::PlaySoundFile(platform::FromUtf8((dir / name).string()))) << name;
    EXPECT_FALSE(platform::PlaySoundResource("NoSuchSound"));
    // With no time to wait, this holds only if the player is idle already: the refused sounds have
    // started nothing.
    EXPECT_TRUE(platform::WaitSoundIdle(std::chrono::milliseconds(0)));
}

TEST(WaveSound, PlayingWithoutADeviceReturnsAtOnce)
{
    TempDir dir;
    Write(dir / "good.wav", MakeWave(Shape{}));
    using Clock = std::chrono::steady_clock;
    // A device that cannot open, then whatever "default" is here (CI has no sound card).
    for (const char* device : {"tolmo_no_such_device", "default"}) {
        platform::SetSoundDevice(device);
        const auto start = Clock::now();
        // True means the sound was accepted, not that it is heard; a device that does not open
        // leaves the result unchanged.
        EXPECT_TRUE(platform::PlaySoundResource("ProximitySound")) << device;
        EXPECT_TRUE(platform::PlaySoundFile(platform::FromUtf8((dir / "good.wav").string()))) << device;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << device;
        platform::StopSound();
        // Stopped (or never started for want of a device), the player goes idle promptly.
        EXPECT_TRUE(platform::WaitSoundIdle(std::chrono::seconds(5))) << device;
    }
    platform::SetSoundDevice("default");
}

TEST(WaveSound, PlaysThroughADeviceAndCanBeStopped)
{
    // ALSA's "null" device takes samples like a sound card would, without one.
    platform::SetSoundDevice("null");
    // The first round lets the chime run out, the second cuts it short. A chime lasts under two
    // seconds, so ten are ample for both.
    for (bool stop : {false, true}) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(platform::PlaySoundResource("ProximitySound"));
        ASSERT_TRUE(platform::PlaySoundResource("ProximitySound")); // replaces the first
        if (stop)
            platform::StopSound();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_TRUE(platform::WaitSoundIdle(std::chrono::seconds(10))) << stop;
    }
    platform::SetSoundDevice("default");
}
