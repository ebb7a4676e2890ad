#include "tracks/Sounds.h"

#include "platform/Paths.h"
#include "platform/sound/WaveSound.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Records what would be heard instead of playing it.
class CRecordingSounds : public CSounds {
public:
    std::vector<std::wstring> heard;

protected:
    void PlayFile(const std::wstring& path) override { heard.push_back(path); }
    // Goes into the same list as the file paths, so a test sees the order of both kinds and can
    // tell this sound from silence.
    void PlayBuiltIn() override { heard.push_back(L"built-in"); }
};

class SoundsTest : public ::testing::Test {
protected:
    // Ends in a slash because File() simply joins the folder and the name.
    std::wstring Folder() const { return platform::FromUtf8(dir.path().string()) + L"/"; }
    std::wstring File(const std::string& name) const { return Folder() + platform::FromUtf8(name); }
    void Write(const std::string& name, const std::string& text) const
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anything reads it.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // Loads `ini` as Sounds.ini, with sound files a.wav, b.wav and snd/c.wav present.
    void Load(const std::string& ini)
    {
        Write("a.wav", "a");
        Write("b.wav", "b");
        // Does nothing if the folder already exists, which lets a test call Load repeatedly.
        std::filesystem::create_directory(dir / "snd");
        Write("snd/c.wav", "c");
        Write("Sounds.ini", ini);
        sounds.Load(Folder());
    }
    // Clears only the log. The last altitude step stays in sounds, so the first height of a call
    // is judged against the last one of the call before.
    std::vector<std::wstring> Climb(std::initializer_list<double> heights)
    {
        sounds.heard.clear();
        for (double h : heights)
            sounds.OnAltitude(h);
        return sounds.heard;
    }

    TempDir dir;
    CRecordingSounds sounds;
};

using Heard = std::vector<std::wstring>;

} // namespace

TEST_F(SoundsTest, WithoutIniEverySoundIsTheBuiltInOne)
{
    sounds.Load(Folder());
    EXPECT_EQ(sounds.GetGPSSound(), L"DEFAULT");
    EXPECT_EQ(sounds.GetProximitySound(), L"DEFAULT");
    EXPECT_FALSE(sounds.AltitudeSoundsOn());
    sounds.PlayGPSSound();
    sounds.PlayProximitySound();
    EXPECT_EQ(sounds.heard, (Heard{L"built-in", L"built-in"}));
    EXPECT_EQ(Climb({0, 100, 200}), Heard{});
}

TEST_F(SoundsTest, IniChoosesTheSoundOfEachEvent)
{
    // Also covers spaces around the equals sign, a comment line and a backslash in a path, which
    // is heard below as snd/c.wav.
    Load("; sounds\n[System]\nGPS = a.wav\nProximity=snd\\c.wav\nGPS=b.wav\n"
         "[Altitude]\nX000=b.wav\nX300 = a.wav\nX500=missing.wav\n");
    EXPECT_EQ(sounds.GetGPSSound(), L"a.wav"); // the first of repeated keys
    EXPECT_TRUE(sounds.AltitudeSoundsOn());
    // The index is the hundreds digit: 0 reads X000, and 1 reads X100, which is not in the ini and
    // so stays empty.
    EXPECT_EQ(sounds.GetAltitudeSound(0), L"b.wav");
    EXPECT_EQ(sounds.GetAltitudeSound(1), L"");
    sounds.PlayGPSSound();
    sounds.PlayProximitySound();
    EXPECT_EQ(sounds.heard, (Heard{File("a.wav"), File("snd/c.wav")}));

    // The first altitude: 1260 m is step 1250 (silent), 1276 m is no new step, 1310 m is 1300.
    EXPECT_EQ(Climb({1260, 1276, 1310}), Heard{File("a.wav")});
    // 2000 has the hundreds digit 0, so it plays the file of X000.
    EXPECT_EQ(Climb({2000}), Heard{File("b.wav")});       // the thousands are not announced
    EXPECT_EQ(Climb({1500.4}), Heard{L"built-in"});       // its file is missing
    // -300 stays silent although X300 has a file; 1400 and 1100 are silent because X400 and X100
    // are empty.
    EXPECT_EQ(Climb({1400, -100, -300, 1100}), Heard{}); // empty names and negative steps
}

TEST_F(SoundsTest, SteadyClimbAnnouncesEveryHundredMetres)
{
    std::string ini = "[Altitude]\n";
    for (char digit = '0'; digit <= '9'; ++digit) {
        ini += 'X';
        ini += digit;
        ini += "00=snd/c.wav\n";
    }
    Load(ini);
    int plays = 0;
    // Steps of 5 are exact in a double, so the test for a full hundred is exact too. A sound at 95
    // or a repeat at 105 would fail. From 0 to 1000 there are 11 hundreds, and 1000 uses X000
    // again.
    for (double h = 0; h <= 1000; h += 5) {
        sounds.heard.clear();
        sounds.OnAltitude(h);
        const bool hundred = int(h) % 100 == 0;
        EXPECT_EQ(sounds.heard.size(), hundred ? 1u : 0u) << h;
        plays += int(sounds.heard.size());
    }
    EXPECT_EQ(plays, 11);
}

TEST_F(SoundsTest, AltitudeNeedsKeysInItsSection)
{
    struct Case {
        const char* ini;
        bool on;
    };
    const Case cases[] = {
        {"[System]\nGPS=a.wav\n", false},
        {"[Altitude]\n[System]\nGPS=a.wav\n", false},
        {"[Altitude]\nOther=a.wav\n", true},
    };
    for (const auto& c : cases) {
        // A new object for each ini, so that neither settings nor an altitude step carry over from
        // the case before.
        CRecordingSounds fresh;
        Write("Sounds.ini", c.ini);
        fresh.Load(Folder());
        EXPECT_EQ(fresh.AltitudeSoundsOn(), c.on) << c.ini;
        fresh.OnAltitude(0);
        fresh.OnAltitude(100);
        // Keys other than X000..X900 leave the names empty: silent either way.
        EXPECT_TRUE(fresh.heard.empty()) << c.ini;
    }
}

TEST_F(SoundsTest, OddAltitudesAreIgnored)
{
    Load("[Altitude]\nX000=a.wav\n");
    // None of these values fits an integer, and converting such a double is undefined in C++, so
    // they must be refused before that. They must not count as a step either: the 0 that follows
    // still sounds as the first altitude.
    EXPECT_EQ(Climb({std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity()}), Heard{});
    EXPECT_EQ(Climb({0}), Heard{File("a.wav")});
}

TEST_F(SoundsTest, NamesThatLeaveTheProgramFolderAreRefused)
{
    // A wave beside the program folder that a name could reach by climbing out of it.
    std::ofstream(dir.path().parent_path() / (dir.path().filename().string() + "-out.wav")) << "x";
    // This file exists, so the built-in sound shows that the name was refused and not merely that
    // nothing was found. The second name starts inside the folder and climbs out later, so
    // checking only its beginning would not do.
    const std::string outside = "../" + dir.path().filename().string() + "-out.wav";
    for (const std::string& name :
         {outside, "snd/../../" + dir.path().filename().string() + "-out.wav", std::string("..\\x.wav"),
          (dir / "a.wav").string(), std::string("\\a.wav"), std::string("C:a.wav")}) {
        sounds.heard.clear();
        Load("[System]\nGPS=" + name + "\n");
        sounds.PlayGPSSound();
        EXPECT_EQ(sounds.heard, Heard{L"built-in"}) << name;
    }
    // The file lies beside the temporary folder, not in it, so it is removed by hand.
    std::filesystem::remove(dir.path().parent_path() / (dir.path().filename().string() + "-out.wav"));
    sounds.heard.clear();
    // An empty name means silence, unlike a refused one, which gives the built-in sound.
    sounds.Play(L"");
    EXPECT_TRUE(sounds.heard.empty());
}

TEST_F(SoundsTest, UnreadableIniLeavesTheDefaults)
{
    // A folder of that name exists but cannot be read as a file. It is removed below so that a
    // real file can take its place.
    std::filesystem::create_directory(dir / "Sounds.ini");
    sounds.Load(Folder());
    EXPECT_EQ(sounds.GetGPSSound(), L"DEFAULT");
    std::filesystem::remove(dir / "Sounds.ini");

    // Binary rubbish: no section, so the defaults too, and no crash.
    std::string junk;
    // 37 is odd, so the bytes run through all 256 values, 16 times over, including zeros, line
    // ends and brackets.
    for (int i = 0; i < 4096; ++i)
        junk += char(i * 37 + 11);
    Write("Sounds.ini", junk);
    CRecordingSounds fresh;
    fresh.Load(Folder());
    EXPECT_EQ(fresh.GetProximitySound(), L"DEFAULT");
    fresh.PlayProximitySound();
    EXPECT_EQ(fresh.heard, Heard{L"built-in"});
}

TEST_F(SoundsTest, BrokenWaveFilesPlayNothingAndNeverBlock)
{
    platform::SetSoundDevice("tolmo_no_such_device");
    // The length is given because the text contains zero bytes. The header announces 64 bytes, but
    // the file ends after 16, before any format data.
    Write("cut.wav", std::string("RIFF\x40\0\0\0WAVEfmt ", 16));
    Write("text.wav", "these are not the samples you are looking for");
    Write("Sounds.ini", "[System]\nGPS=cut.wav\nProximity=text.wav\n[Altitude]\nX000=missing.wav\n");
    CSounds real;
    real.Load(Folder());
    const auto start = std::chrono::steady_clock::now();
    real.PlayGPSSound();
    real.PlayProximitySound();
    real.OnAltitude(0); // missing: the built-in chime, on a device that does not open
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Waits for outstanding sound work before the device is set back. The device is not part of
    // the fixture, so without the reset later tests would inherit it.
    EXPECT_TRUE(platform::WaitSoundIdle(std::chrono::seconds(5)));
    platform::SetSoundDevice("default");
}

TEST_F(SoundsTest, SoundFilesAreReadOnceWhenLoaded)
{
    Load("[System]\nGPS=a.wav\nProximity=late.wav\n");
    // Gone after the start, the sound was read by then and is still heard; one that appears
    // later is not looked for (the GPS thread never waits on the card for it).
    std::filesystem::remove(dir / "a.wav");
    Write("late.wav", "l");
    sounds.PlayGPSSound();
    sounds.PlayProximitySound();
    EXPECT_EQ(sounds.heard, (Heard{File("a.wav"), L"built-in"}));

    // A second load reads afresh.
    sounds.heard.clear();
    sounds.Load(Folder());
    sounds.PlayGPSSound();
    sounds.PlayProximitySound();
    EXPECT_EQ(sounds.heard, (Heard{L"built-in", File("late.wav")}));
}
