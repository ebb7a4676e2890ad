// The program's alert sounds: a sound for changes of the GPS state, one for entering a
// waypoint's proximity radius, and altitude announcements every 100 m. The wave files are
// named in "Sounds.ini" in the program folder; a sound whose file is missing plays the
// built-in wave "ProximitySound".
#pragma once

#include <array>
#include <string>

class CSounds {
public:
    CSounds();
    virtual ~CSounds() = default;

    // Reads folder + "Sounds.ini"; `folder` is the program folder ending in a slash. A missing
    // or unreadable file leaves the defaults.
    void Load(const std::wstring& folder);

    // Plays folder + name, or the built-in sound when that file does not exist; an empty name
    // is silent.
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
    // The playback itself; replaced by tests to see which sound would be heard.
    virtual void PlayFile(const std::wstring& path);
    virtual void PlayBuiltIn();

private:
    std::wstring m_Folder;
    std::wstring m_GPSSound;
    std::wstring m_ProximitySound;
    bool m_AltitudeSounds;
    std::array<std::wstring, 10> m_AltitudeSound;
    int m_LastAltitudeStep;
};
