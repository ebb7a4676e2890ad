#include "tracks/Sounds.h"

#include "foundation/Formatting.h"
#include "platform/Paths.h"
#include "platform/sound/WaveSound.h"

#include "foundation/IniFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// An ini file larger than this is not a sound list; it is left unread.
constexpr long kMaxIniBytes = 1 << 20;

constexpr const char* kAltitudeKeys[10] = {"X000", "X100", "X200", "X300", "X400",
                                           "X500", "X600", "X700", "X800", "X900"};

// A sound name is a path below the program folder: it may use either slash, but may neither
// be absolute (or carry a drive) nor climb out with "..".
bool StaysInFolder(const std::wstring& name)
{
    if (name.empty() || name[0] == L'/' || name[0] == L'\\' || name.find(L':') != std::wstring::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of(L"/\\", start);
        if (end == std::wstring::npos)
            end = name.size();
        if (name.compare(start, end - start, L"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

CSounds::CSounds()
    : m_GPSSound(L"DEFAULT"), m_ProximitySound(L"DEFAULT"), m_AltitudeSounds(false),
      m_LastAltitudeStep(-777)
{
}

void CSounds::Load(const std::wstring& folder)
{
    m_Folder = folder;
    m_Files.clear();
    ReadIni();
    // Every sound named is read now, at start, away from the GPS thread and its lock.
    std::vector<const std::wstring*> names{&m_GPSSound, &m_ProximitySound};
    if (m_AltitudeSounds)
        for (const std::wstring& n : m_AltitudeSound)
            names.push_back(&n);
    for (const std::wstring* name : names) {
        const std::wstring path = PathOf(*name);
        if (!path.empty() && !m_Files.contains(path) && FileExists(path))
            m_Files.emplace(path, platform::ReadSoundFile(path));
    }
}

void CSounds::ReadIni()
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(
        std::fopen(platform::ToUtf8(m_Folder + L"Sounds.ini").c_str(), "rb"), &std::fclose);
    if (!file)
        return;
    // SimpleIni reads the whole file; a bound keeps a stray huge file from taking the memory.
    if (std::fseek(file.get(), 0, SEEK_END) != 0 || std::ftell(file.get()) > kMaxIniBytes ||
        std::fseek(file.get(), 0, SEEK_SET) != 0)
        return;
    CSimpleIniA ini(false, true, true);
    if (ini.LoadFile(file.get()) < 0)
        return;
    auto value = [&ini](const char* section, const char* key, const char* def) {
        return platform::FromUtf8(ini.GetValue(section, key, def));
    };
    m_GPSSound = value("System", "GPS", "DEFAULT");
    m_ProximitySound = value("System", "Proximity", "DEFAULT");
    if (ini.GetSectionSize("Altitude") > 0) {
        m_AltitudeSounds = true;
        for (int i = 0; i < 10; ++i)
            m_AltitudeSound[i] = value("Altitude", kAltitudeKeys[i], "");
    }
}

std::wstring CSounds::PathOf(const std::wstring& name) const
{
    if (!StaysInFolder(name))
        return std::wstring();
    std::wstring path = m_Folder + name;
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    return path;
}

void CSounds::Play(const std::wstring& name)
{
    if (name.empty())
        return;
    const std::wstring path = PathOf(name);
    if (!path.empty() && m_Files.contains(path)) {
        PlayFile(path);
        return;
    }
    PlayBuiltIn();
}

void CSounds::PlayGPSSound()
{
    Play(m_GPSSound);
}

void CSounds::PlayProximitySound()
{
    Play(m_ProximitySound);
}

void CSounds::OnAltitude(double altitude)
{
    if (!m_AltitudeSounds)
        return;
    // No receiver reports an altitude beyond this; anything else (NaN included) would not
    // convert to an int.
    if (!(std::fabs(altitude) < 1e7))
        return;
    const int a = static_cast<int>(altitude + 0.5);
    if (std::abs(a - m_LastAltitudeStep) < 50)
        return;
    const int step = (a + 25) / 50 * 50;
    m_LastAltitudeStep = step;
    const int k = step % 1000;
    if (k >= 0 && k % 100 == 0)
        Play(m_AltitudeSound[k / 100]);
}

void CSounds::PlayFile(const std::wstring& path)
{
    const auto found = m_Files.find(path);
    if (found != m_Files.end() && found->second)
        platform::PlaySoundData(*found->second);
}

void CSounds::PlayBuiltIn()
{
    platform::PlaySoundResource("ProximitySound");
}
