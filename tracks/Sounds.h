// The program's alert sounds: a sound for changes of the GPS state, one for entering a
// waypoint's proximity radius, and altitude announcements every 100 m. The wave files are
// named in "Sounds.ini" in the program folder; a sound whose file is missing plays the
// built-in wave "ProximitySound".
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CSounds {
public:
    CSounds();
    virtual ~CSounds() = default;

    // Reads folder + "Sounds.ini"; `folder` is the program folder ending in a slash. A missing
    // or unreadable file leaves the defaults. The sound files it names are read here, once:
    // the sounds are played from the GPS thread with the global lock held, where a read from
    // a slow card would hold up the receiver.
    void Load(const std::wstring& folder);

    // Plays folder + name as it was read by Load, or the built-in sound when that file did not
    // exist then (or was never named); an empty name is silent.
    void Play(const std::wstring& name);
    void PlayGPSSound();
    void PlayProximitySound();
    // Announces each new 100 m step of `altitude` (metres) while altitude sounds are on.
    void OnAltitude(double altitude);

    const std::wstring& GetGPSSound() const { return m_GPSSound; }
    const std::wstring& GetProximitySound() const { return m_ProximitySound; }
    bool AltitudeSoundsOn() const { return m_AltitudeSounds; }
    const std::wstring& GetAltitudeSound(int index) const { return m_AltitudeSound.at(index); }

protected:
    // The playback itself; replaced by tests to see which sound would be heard. PlayFile is
    // called only for a path that Load read (or found existing but unplayable).
    virtual void PlayFile(const std::wstring& path);
    virtual void PlayBuiltIn();

private:
    // folder + name with forward slashes, or empty when the name may not be played as a file.
    std::wstring PathOf(const std::wstring& name) const;
    void ReadIni();

    std::wstring m_Folder;
    // The sound files that existed at Load, by path: their bytes, or nullopt for a file that
    // could not be read whole (too large, not a regular file), which plays nothing.
    std::map<std::wstring, std::optional<std::vector<std::uint8_t>>> m_Files;
    std::wstring m_GPSSound;
    std::wstring m_ProximitySound;
    bool m_AltitudeSounds;
    std::array<std::wstring, 10> m_AltitudeSound;
    int m_LastAltitudeStep;
};
