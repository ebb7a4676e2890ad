// Wave sound playback for alerts: PCM .wav files and built-in wave resources, played in the
// background on the ALSA default device. Where no device opens (no sound card, a headless
// machine) playing is silent; nothing here ever blocks the caller.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A parsed PCM wave: its format and its sample bytes (pointing into the parsed buffer).
struct WaveFormat {
    unsigned channels = 0;      // 1 or 2
    unsigned sampleRate = 0;    // frames per second
    unsigned bitsPerSample = 0; // 8 (unsigned) or 16 (signed little-endian)
    std::span<const std::uint8_t> samples; // whole frames only
};

// Wave files larger than this are not played.
constexpr std::size_t kMaxWaveBytes = 16u << 20;

// The format of a RIFF "WAVE" image holding uncompressed PCM; nullopt when it is no wave, is
// compressed or cut short, or its sizes do not fit the bytes given.
std::optional<WaveFormat> ParseWave(std::span<const std::uint8_t> bytes);

// Starts playing the wave file at `path` in the background, stopping any sound still playing.
// False (and silence) when the file cannot be read or is not a playable wave.
bool PlaySoundFile(const std::wstring& path);

// The bytes of a sound file, to be played later from memory: the whole file when it is a
// regular file of at most kMaxWaveBytes (opened without blocking), nullopt otherwise.
std::optional<std::vector<std::uint8_t>> ReadSoundFile(const std::wstring& path);

// Starts playing a wave image held in memory, as PlaySoundFile does with a file's bytes.
bool PlaySoundData(std::span<const std::uint8_t> bytes);

// Likewise for the built-in wave resource `name` (platform::FindResource).
bool PlaySoundResource(std::string_view name);

// Stops the sound being played, if any.
void StopSound();

// Waits up to `timeout` until nothing is being played or waiting to be; true when idle.
bool WaitSoundIdle(std::chrono::milliseconds timeout);

// The ALSA device sounds are played on ("default" unless changed here).
void SetSoundDevice(const std::string& device);

} // namespace platform
