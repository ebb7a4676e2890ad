#include "platform/sound/WaveSound.h"

#include "platform/controls/ModalGuard.h"

#include "platform/Paths.h"
#include "platform/resources/Resources.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// The caller makes sure that four bytes exist at `at`. Each byte is widened before the shift, so a
// top byte of 0x80 or more does not run into a sign bit. The bytes 44 AC 00 00 give 0xAC44, which
// is 44100.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

// Compares exactly four bytes, hence the trailing space in "fmt "; the caller checks that they
// exist.
bool Tag(std::span<const std::uint8_t> b, std::size_t at, const char* tag)
{
    return std::memcmp(b.data() + at, tag, 4) == 0;
}

// A sound handed to the player thread: its own copy of the samples.
struct Job {
    unsigned channels = 0, sampleRate = 0, bitsPerSample = 0;
    std::vector<std::uint8_t> samples;
};

// Takes the place of ALSA's own handler, which prints its messages to stderr.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// One background thread plays one sound at a time; a new sound replaces the one playing, as
// an alert should. Every wait on the device is bounded and looks at the stop flag, so the
// thread can always be stopped (at the latest at program exit).
class Player {
public:
    // Sets both flags: m_Stop ends a sound in progress, m_Quit then ends the loop in Run. ALSA's
    // global configuration is freed only after the join, when the thread can no longer be using
    // it.
    ~Player()
    {
        {
            std::lock_guard lock(m_Mutex);
            m_Quit = true;
            m_Stop = true;
        }
        m_Wake.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_AlsaUsed)
            snd_config_update_free_global();
    }

    // Holds one pending sound, not a queue: if B and then C arrive while A plays, A is cut short
    // and B is dropped unless the thread has already taken it.
    void Start(Job job)
    {
        {
            std::lock_guard lock(m_Mutex);
            m_Pending = std::move(job);
            m_HasPending = true;
            m_Stop = true;
            if (!m_Thread.joinable())
                m_Thread = std::thread(&Player::Run, this);
        }
        m_Wake.notify_all();
    }

    // Drops the waiting sound and tells the running one to end, but returns without waiting for
    // that; WaitIdle does the waiting.
    void Stop()
    {
        std::lock_guard lock(m_Mutex);
        m_HasPending = false;
        m_Stop = true;
    }

    // False when the time runs out first; true at once if nothing is pending or playing.
    bool WaitIdle(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_Mutex);
        return m_Idle.wait_for(lock, timeout, [this] { return !m_HasPending && !m_Busy; });
    }

    void SetDevice(const std::string& device)
    {
        std::lock_guard lock(m_Mutex);
        m_Device = device;
    }

private:
    void Run()
    {
        for (;;) {
            Job job;
            std::string device;
            {
                std::unique_lock lock(m_Mutex);
                m_Wake.wait(lock, [this] { return m_Quit || m_HasPending; });
                if (m_Quit)
                    return;
                // Taking the job, setting m_Busy and clearing m_Stop happen under one lock.
                // WaitIdle thus sees no idle gap between pending and busy, and a Start or Stop
                // that comes later sets m_Stop again without being overwritten.
                job = std::move(m_Pending);
                m_HasPending = false;
                m_Busy = true;
                m_Stop = false;
                m_AlsaUsed = true;
                // Copied under the lock, so a SetDevice during playback counts from the next sound
                // on.
                device = m_Device;
            }
            Play(job, device);
            {
                std::lock_guard lock(m_Mutex);
                m_Busy = false;
            }
            m_Idle.notify_all();
        }
    }

    void Play(const Job& job, const std::string& device)
    {
        static std::once_flag quiet;
        std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsa); });

        snd_pcm_t* pcm = nullptr;
        // Opened non-blocking, so that a device in use fails at once instead of holding up the
        // thread.
        if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            return;
        const snd_pcm_format_t format = job.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        // The last two arguments allow ALSA to resample in software and ask for a latency of
        // 200000 microseconds, or 0.2 s.
        if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, job.channels, job.sampleRate,
                               1, 200000) < 0) {
            snd_pcm_close(pcm);
            return;
        }
        // Not zero, because ParseWave lets through only 1 or 2 channels of 8 or 16 bits; 16-bit
        // stereo gives 4. For 44100 such frames at 44100 Hz the deadline is 1000 + 2000 ms away.
        const std::size_t frameBytes = job.channels * job.bitsPerSample / 8;
        const std::size_t frames = job.samples.size() / frameBytes;
        // However the device behaves, give up a little after the sound should have ended.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(frames * 1000 / job.sampleRate + 2000);
        auto inTime = [&] { return !m_Stop && std::chrono::steady_clock::now() < deadline; };

        std::size_t done = 0;
        while (done < frames && inTime()) {
            const auto count = std::min<std::size_t>(frames - done, 1024);
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm, job.samples.data() + done * frameBytes, count);
            // The device buffer is full. The wait ends after 100 ms at the latest, so that
            // inTime() soon sees a stop.
            if (n == -EAGAIN) {
                snd_pcm_wait(pcm, 100);
                continue;
            }
            if (n < 0) {
                // Gets the stream going again after an underrun or a suspend; the frames from
                // `done` on are then offered again.
                if (snd_pcm_recover(pcm, int(n), 1) < 0)
                    break;
                continue;
            }
            // ALSA counts frames, not bytes, and may take fewer than were offered.
            done += std::size_t(n);
        }
        // A sound shorter than the buffer has not started by itself.
        if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
            snd_pcm_start(pcm);
        // The last frames are still in the device buffer after the write loop. This waits until
        // none are left or the stream stops running, looking at the stop flag every 20 ms.
        while (inTime()) {
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm, &delay) < 0 || delay <= 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Throws away what is still buffered, so a stopped sound falls silent at once.
        snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
    }

    // Guards the pending job, the four plain flags and m_Device. m_Stop is atomic because Play
    // reads it without the lock.
    std::mutex m_Mutex;
    std::condition_variable m_Wake, m_Idle;
    Job m_Pending;
    bool m_HasPending = false, m_Busy = false, m_Quit = false, m_AlsaUsed = false;
    std::atomic<bool> m_Stop{false};
    std::string m_Device = "default";
    std::thread m_Thread;
};

// Created on first use and destroyed at program exit, where the destructor joins the thread.
Player& ThePlayer()
{
    static Player player;
    return player;
}

bool Start(std::span<const std::uint8_t> bytes)
{
    const auto wave = ParseWave(bytes);
    if (!wave)
        return false;
    Job job;
    job.channels = wave->channels;
    job.sampleRate = wave->sampleRate;
    job.bitsPerSample = wave->bitsPerSample;
    // A copy, because the caller's bytes may be gone before the thread plays them: PlaySoundFile's
    // buffer ends with that call.
    job.samples.assign(wave->samples.begin(), wave->samples.end());
    ThePlayer().Start(std::move(job));
    return true;
}

// The whole file, when it is a regular file of at most kMaxWaveBytes. Opened without
// blocking, so that a FIFO or a device named as a sound cannot stall the caller.
std::optional<std::vector<std::uint8_t>> ReadSmallFile(const std::wstring& path)
{
    const int fd = ::open(ToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> result;
    struct stat st {};
    // Asks about the open descriptor and not the path, so the file checked is the file read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        std::uint64_t(st.st_size) <= kMaxWaveBytes) {
        std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            // End of file or an error: the bytes got so far are kept, and ParseWave judges them.
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        bytes.resize(got);
        result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

} // namespace

// Walks the chunks and accepts plain PCM only, with "fmt " and "data" in either order. The samples
// returned are a view into `bytes`, which must outlive them.
std::optional<WaveFormat> ParseWave(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 12 || !Tag(bytes, 0, "RIFF") || !Tag(bytes, 8, "WAVE"))
        return std::nullopt;
    // The chunks end where the RIFF size says, or at the end of the bytes if that comes first
    // (writers that stream often leave the RIFF size wrong); a chunk running past it is cut.
    const std::uint64_t end = std::min<std::uint64_t>(8ull + Le32(bytes, 4), bytes.size());
    std::optional<WaveFormat> format;
    std::optional<std::span<const std::uint8_t>> data;
    // Skips "RIFF", the size and "WAVE". Positions are 64 bits wide, so adding a 32-bit chunk size
    // cannot wrap.
    std::uint64_t pos = 12;
    while (pos + 8 <= end) {
        const std::uint64_t size = Le32(bytes, std::size_t(pos + 4));
        const std::uint64_t body = pos + 8;
        if (size > end - body)
            return std::nullopt;
        if (Tag(bytes, std::size_t(pos), "fmt ")) {
            if (size < 16)
                return std::nullopt;
            const auto at = std::size_t(body);
            unsigned tag = Le16(bytes, at);
            // WAVE_FORMAT_EXTENSIBLE names its real format in the first bytes of a GUID.
            if (tag == 0xFFFE && size >= 40)
                tag = Le16(bytes, at + 24);
            WaveFormat f;
            f.channels = Le16(bytes, at + 2);
            f.sampleRate = Le32(bytes, at + 4);
            f.bitsPerSample = Le16(bytes, at + 14);
            const unsigned blockAlign = Le16(bytes, at + 12);
            // Tag 1 is PCM. The block size must agree with the other fields: 2 channels of 16 bits
            // need 4. These limits also keep later divisions by the frame size and the sample rate
            // away from zero.
            if (tag != 1 || f.channels < 1 || f.channels > 2 || f.sampleRate < 1000 || f.sampleRate > 192000 ||
                (f.bitsPerSample != 8 && f.bitsPerSample != 16) || blockAlign != f.channels * f.bitsPerSample / 8)
                return std::nullopt;
            format = f;
        } else if (Tag(bytes, std::size_t(pos), "data") && !data) {
            data = bytes.subspan(std::size_t(body), std::size_t(size));
        }
        // Chunks start at even offsets, so one of 5 bytes is followed by a pad byte and the next
        // begins at body + 6.
        pos = body + size + (size & 1);
    }
    if (!format || !data)
        return std::nullopt;
    const std::size_t frameBytes = format->channels * format->bitsPerSample / 8;
    // Cuts a partial frame off the end: 10 bytes with 4-byte frames leave 8. Done after the loop,
    // as the format may come after the data.
    const std::size_t whole = data->size() / frameBytes * frameBytes;
    if (whole == 0)
        return std::nullopt;
    format->samples = data->first(whole);
    return format;
}

// True means that the sound was handed to the player, not that it was heard. An unreadable or
// oversized file gives false, as do bytes that ParseWave turns down.
bool PlaySoundFile(const std::wstring& path)
{
    const auto bytes = ReadSmallFile(path);
    return bytes && Start(*bytes);
}

std::optional<std::vector<std::uint8_t>> ReadSoundFile(const std::wstring& path)
{
    // Read to be played later from the GPS thread, which must never wait on the card for it.
    AssertNoLockHeldForFile("A sound file read", path);
    return ReadSmallFile(path);
}

bool PlaySoundData(std::span<const std::uint8_t> bytes)
{
    return Start(bytes);
}

bool PlaySoundResource(std::string_view name)
{
    const auto bytes = FindResource(name);
    return bytes && Start(*bytes);
}

void StopSound()
{
    ThePlayer().Stop();
}

bool WaitSoundIdle(std::chrono::milliseconds timeout)
{
    return ThePlayer().WaitIdle(timeout);
}

void SetSoundDevice(const std::string& device)
{
    ThePlayer().SetDevice(device);
}

} // namespace platform
