#include "tracks/TrackWriter.h"

#include "platform/DurableFile.h"
#include "platform/Paths.h"
#include "platform/controls/ModalGuard.h"
#include "tracks/TrackSettings.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr char kGpxTrailer[] = "</trkseg></trk></gpx>";
constexpr size_t kGpxTrailerLength = sizeof kGpxTrailer - 1;
// Files are synced to the disk at least this often while they grow.
constexpr auto kSyncInterval = std::chrono::seconds(60);

using Clock = std::chrono::steady_clock;

} // namespace

class CTrackFileTarget {
public:
    CTrackFileTarget(std::wstring path, bool automaticName) : m_Path(std::move(path)), m_AutomaticName(automaticName)
    {
    }

    // Changed only by the writer's thread; read by others under the writer's mutex.
    std::wstring m_Path;
    std::wstring m_Error;
    // The writer's own, touched only by its thread.
    bool m_AutomaticName;
    bool m_Started = false;    // the first bytes went to the file (or were tried)
    bool m_SyncPending = false; // written to and not synced since
    Clock::time_point m_LastSync;
};

namespace {

struct CJob {
    TrackFileHandle file;
    std::string bytes;
    bool gpx = false;
    bool sync = false;
};

class CWriter {
public:
    void Add(CJob job)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (m_Ended) {
            // The program is ending and its writer thread has ended: what a track hands over
            // now (one that lives to the very end) is written at once, by its own thread.
            lock.unlock();
            Perform(job);
            return;
        }
        if (!m_Running) {
            // A thread that ended has let go of the mutex and returns: the join is at once.
            if (m_Thread.joinable())
                m_Thread.join();
            m_Thread = std::thread([this] { Run(); });
            m_Running = true;
        }
        m_Jobs.push_back(std::move(job));
        ++m_Queued;
        m_Wake.notify_one();
    }

    void Wait()
    {
        platform::AssertNoLockHeldForFile("A wait for the track writer", L"");
        std::unique_lock<std::mutex> lock(m_Mutex);
        const uint64_t until = m_Queued;
        m_Idle.wait(lock, [&] { return m_Done >= until; });
    }

    void Shutdown()
    {
        std::thread thread;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Stop = true;
            m_Wake.notify_one();
            m_Idle.wait(lock, [&] { return !m_Running; });
            thread = std::move(m_Thread);
            m_Stop = false;
        }
        if (thread.joinable())
            thread.join();
    }

    // At the end of the program: writes out everything handed over, and from then on writes
    // at once.
    void End()
    {
        Shutdown();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Ended = true;
    }

    std::wstring PathOf(const CTrackFileTarget& file)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return file.m_Path;
    }

    std::wstring ErrorOf(const CTrackFileTarget& file)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return file.m_Error;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;) {
            m_Wake.wait(lock, [&] { return m_Stop || !m_Jobs.empty(); });
            if (m_Jobs.empty()) {
                // Stopping, and everything handed over is written.
                m_Running = false;
                m_Idle.notify_all();
                return;
            }
            // What was handed over for the same file meanwhile goes in the same write: the
            // writer keeps up with any rate of fixes, however slow the card.
            CJob job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
            uint64_t taken = 1;
            while (!m_Jobs.empty() && m_Jobs.front().file == job.file && m_Jobs.front().gpx == job.gpx) {
                job.bytes += m_Jobs.front().bytes;
                job.sync = job.sync || m_Jobs.front().sync;
                m_Jobs.pop_front();
                ++taken;
            }
            lock.unlock();
            Perform(job);
            // The job's handle may be the file's last one: it goes before the count says done.
            job = CJob();
            lock.lock();
            m_Done += taken;
            m_Idle.notify_all();
        }
    }

    void Perform(const CJob& job)
    {
        CTrackFileTarget& file = *job.file;
        if (job.bytes.empty()) {
            if (file.m_SyncPending && (job.sync || Clock::now() - file.m_LastSync >= kSyncInterval))
                SyncOnly(file);
            return;
        }
        if (!file.m_Started) {
            file.m_Started = true;
            if (!PrepareFolder(file))
                return;
            if (file.m_AutomaticName)
                ChooseFreeName(file);
        } else if (!PrepareFolder(file)) {
            return;
        }
        Write(file, job);
    }

    // A file of that name from an earlier recording must not be extended with a second header.
    void ChooseFreeName(CTrackFileTarget& file)
    {
        const std::wstring path = file.m_Path;
        const size_t dot = path.rfind(L'.');
        const size_t slash = path.rfind(L'/');
        const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
        const std::wstring base = hasExtension ? path.substr(0, dot) : path;
        const std::wstring extension = hasExtension ? path.substr(dot) : std::wstring();
        std::wstring name = path;
        std::error_code ec;
        for (int n = 2; std::filesystem::exists(std::filesystem::path(platform::ToUtf8(name)), ec) && n < 1000; ++n)
            name = base + L"-" + std::to_wstring(n) + extension;
        if (name != path) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            file.m_Path = name;
        }
    }

    bool PrepareFolder(CTrackFileTarget& file)
    {
        const std::filesystem::path folder = std::filesystem::path(platform::ToUtf8(file.m_Path)).parent_path();
        if (folder.empty())
            return true;
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec))
            return true;
        std::filesystem::create_directories(folder, ec);
        if (ec || !std::filesystem::is_directory(folder)) {
            Fail(file, L"Cannot create the track folder " + platform::FromUtf8(folder.string()) + L": " +
                           platform::FromUtf8(ec ? ec.message() : std::string("not a folder")));
            return false;
        }
        return true;
    }

    void Write(CTrackFileTarget& file, const CJob& job)
    {
        const std::wstring& path = file.m_Path;
        platform::CDurableFile out;
        std::wstring error;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(platform::ToUtf8(path)), ec) && !ec) {
            // A new file comes into being with its header and first points in it: a kill at any
            // moment leaves either no file or one that readers accept, never an empty one.
            std::string data = job.bytes;
            if (job.gpx)
                data += kGpxTrailer;
            if (out.CreateWith(path, data.data(), data.size(), error)) {
                file.m_LastSync = Clock::now();
                file.m_SyncPending = false;
                return;
            }
            // Someone else created it in between, or the folder refuses it: the plain way says which.
            error.clear();
        }
        if (!out.Open(path, error)) {
            Fail(file, L"Cannot open the track file " + path + L": " + error);
            return;
        }
        const int64_t size = out.Size();
        if (size < 0) {
            Fail(file, L"Cannot read the size of the track file " + path);
            return;
        }
        int64_t offset = size;
        std::string data = job.bytes;
        if (job.gpx) {
            // The new points replace the trailer and bring their own, in one write, so that the
            // file on disk always ends as a complete document. A file that does not end with our
            // trailer (edited by hand) is only appended to: nothing of it is overwritten.
            if (size < static_cast<int64_t>(kGpxTrailerLength)) {
                offset = 0;
            } else {
                char tail[kGpxTrailerLength];
                if (out.ReadAt(size - static_cast<int64_t>(kGpxTrailerLength), tail, kGpxTrailerLength) &&
                    std::memcmp(tail, kGpxTrailer, kGpxTrailerLength) == 0)
                    offset = size - static_cast<int64_t>(kGpxTrailerLength);
            }
            data += kGpxTrailer;
        }
        if (!out.WriteAt(offset, data.data(), data.size(), error)) {
            Fail(file, L"Cannot write the track file " + path + L": " + error);
            return;
        }
        file.m_SyncPending = true;
        const auto now = Clock::now();
        if (job.sync || now - file.m_LastSync >= kSyncInterval) {
            if (!out.Sync(error)) {
                Fail(file, L"Cannot write the track file " + path + L": " + error);
                return;
            }
            file.m_LastSync = now;
            file.m_SyncPending = false;
        }
    }

    void SyncOnly(CTrackFileTarget& file)
    {
        platform::CDurableFile out;
        std::wstring error;
        // Only what is there is synced: a file removed meanwhile does not come back empty.
        if (!out.Open(file.m_Path, error, false) || !out.Sync(error)) {
            Fail(file, L"Cannot write the track file " + file.m_Path + L": " + error);
            return;
        }
        file.m_LastSync = Clock::now();
        file.m_SyncPending = false;
    }

    // The failure is kept with the file; the first one of a file is also reported, by this
    // thread without the writer's mutex (the report takes the global lock).
    void Fail(CTrackFileTarget& file, const std::wstring& message)
    {
        bool first;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            first = file.m_Error.empty();
            file.m_Error = message;
        }
        if (first)
            ReportTrackFileError(file.m_Path, message);
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    std::deque<CJob> m_Jobs;
    uint64_t m_Queued = 0;
    uint64_t m_Done = 0;
    bool m_Stop = false;
    bool m_Running = false;
    bool m_Ended = false;
    std::thread m_Thread;
};

void EndAtExit();

// Never destroyed: tracks that live as long as the program (made before the writer, or after
// it) hand over their last bytes while the program's static objects go, in any order. The end
// of the program writes everything out.
CWriter& Writer()
{
    static CWriter* writer = [] {
        auto* w = new CWriter;
        std::atexit(&EndAtExit);
        return w;
    }();
    return *writer;
}

void EndAtExit()
{
    Writer().End();
}

} // namespace

TrackFileHandle NewTrackFile(const std::wstring& path, bool automaticName)
{
    return std::make_shared<CTrackFileTarget>(path, automaticName);
}

void WriteTrackFile(const TrackFileHandle& file, std::string bytes, bool gpx, bool sync)
{
    if (!file)
        return;
    Writer().Add(CJob{file, std::move(bytes), gpx, sync});
}

std::wstring GetTrackFilePath(const TrackFileHandle& file)
{
    return file ? Writer().PathOf(*file) : std::wstring();
}

std::wstring GetTrackFileError(const TrackFileHandle& file)
{
    return file ? Writer().ErrorOf(*file) : std::wstring();
}

void WaitForTrackFiles()
{
    Writer().Wait();
}

void InitTrackWriter()
{
    Writer();
}

void ShutdownTrackWriter()
{
    Writer().Shutdown();
}
