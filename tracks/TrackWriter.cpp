#include "tracks/TrackWriter.h"

#include "platform/DurableFile.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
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
// What the track writes before a point that begins a new segment.
constexpr char kGpxSegmentBreak[] = "</trkseg><trkseg>\r\n";
// Files are synced to the disk at least this often while they grow.
constexpr auto kSyncInterval = std::chrono::seconds(60);

using Clock = std::chrono::steady_clock;

} // namespace

class CTrackFileTarget {
public:
    CTrackFileTarget(std::wstring path, bool automaticName, std::string header)
        : m_Path(path), m_RequestedPath(std::move(path)), m_Header(std::move(header)), m_AutomaticName(automaticName)
    {
    }

    // Changed only by the writer's thread; read by others under the writer's mutex.
    std::wstring m_Path;
    std::wstring m_Error;
    // The writer's own, touched only by its thread.
    const std::wstring m_RequestedPath;
    std::string m_Header;       // what every file of the recording begins with
    const bool m_AutomaticName;
    bool m_Gpx = false;
    bool m_HeaderTaken = false; // the header was taken off the first bytes handed over
    // No file yet (the first one, or the next after one that vanished), or one being extended.
    bool m_Open = false;
    bool m_EverCreated = false; // a file of the recording existed: folders are never made again
    bool m_FolderCleaned = false; // what a kill left in the first file's folder is gone
    int m_NextNumber = 2;       // the next "-N" to try for a file that goes on beside a lost one
    // Handed over and not yet in the file: kept while the card is full or gone.
    std::string m_Pending;
    // Where the last whole point of the file ends (for GPX: where its trailer begins), and
    // whether bytes of a write that stopped half-way still lie behind it.
    int64_t m_Length = -1;
    bool m_Cut = false;
    bool m_Reported = false;    // the present failure was told
    bool m_HeldBack = false;    // points wait in memory (or the file was lost) since a failure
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

std::filesystem::path FsPath(const std::wstring& path)
{
    return std::filesystem::path(platform::ToUtf8(path));
}

bool Exists(const std::wstring& path)
{
    std::error_code ec;
    return std::filesystem::exists(FsPath(path), ec) || ec;
}

std::wstring FolderOf(const std::wstring& path)
{
    return platform::FromUtf8(FsPath(path).parent_path().string());
}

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
        file.m_Gpx = job.gpx;
        if (!job.bytes.empty()) {
            if (!file.m_HeaderTaken) {
                // The first bytes begin with the header; every file of the recording begins
                // with it, and the points are what the files must not lose.
                file.m_HeaderTaken = true;
                if (job.bytes.compare(0, file.m_Header.size(), file.m_Header) == 0)
                    file.m_Pending.append(job.bytes, file.m_Header.size(), std::string::npos);
                else {
                    file.m_Header.clear();
                    file.m_Pending += job.bytes;
                }
            } else {
                file.m_Pending += job.bytes;
            }
        }
        if (file.m_Pending.empty()) {
            if (file.m_Open && file.m_SyncPending &&
                (job.sync || Clock::now() - file.m_LastSync >= kSyncInterval))
                SyncOnly(file);
            return;
        }
        if (!file.m_Open)
            Create(file, job.sync);
        else
            Append(file, job.sync);
    }

    // The first free name among the path itself (when `number` is 1) and the path with "-N"
    // before the extension, N from `number` on; the number taken.
    static int FreeName(const std::wstring& path, int number, std::wstring& name)
    {
        const size_t dot = path.rfind(L'.');
        const size_t slash = path.rfind(L'/');
        const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
        const std::wstring base = hasExtension ? path.substr(0, dot) : path;
        const std::wstring extension = hasExtension ? path.substr(dot) : std::wstring();
        for (int n = number; n < 10000; ++n) {
            name = n == 1 ? path : base + L"-" + std::to_wstring(n) + extension;
            if (!Exists(name))
                return n;
        }
        return 10000;
    }

    void SetPath(CTrackFileTarget& file, const std::wstring& path)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        file.m_Path = path;
    }

    bool PrepareFolder(CTrackFileTarget& file)
    {
        const std::filesystem::path folder = FsPath(file.m_Path).parent_path();
        if (folder.empty())
            return true;
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec))
            return true;
        // Only the track folder itself is made, one that was never used. A folder above it
        // that is missing is a card that is not there: folders made now would stand in for
        // the card's (and take its mount point), so the points wait in memory for it.
        const std::filesystem::path parent = folder.parent_path();
        const bool parentThere = parent.empty() || std::filesystem::exists(parent, ec) || ec;
        if (!parentThere) {
            Fail(file, L"Cannot write the track file " + file.m_Path + L": the folder " +
                           platform::FromUtf8(parent.string()) +
                           L" does not exist; the track is kept in memory until it is there");
            return false;
        }
        std::filesystem::create_directory(folder, ec);
        if (ec || !std::filesystem::is_directory(folder)) {
            Fail(file, L"Cannot create the track folder " + platform::FromUtf8(folder.string()) + L": " +
                           platform::FromUtf8(ec ? ec.message() : std::string("not a folder")));
            return false;
        }
        return true;
    }

    // A file comes into being only whole: its header, every point not yet in a file and (GPX)
    // the trailer, or not at all. A kill at any moment leaves either no file or one that
    // readers accept; a full card leaves nothing, and the points wait for the next try.
    void Create(CTrackFileTarget& file, bool sync)
    {
        // The "-N" the name takes; it is used up only by a file that came into being, so that
        // the tries on a full card do not count up.
        int number = file.m_NextNumber - 1;
        if (!file.m_EverCreated) {
            // The recording's first file: its folder is made when missing (a track folder
            // that was never used) and the folder it belongs in is there.
            if (!PrepareFolder(file))
                return;
            if (file.m_AutomaticName) {
                std::wstring name;
                number = FreeName(file.m_RequestedPath, 1, name);
                SetPath(file, name);
            } else if (Exists(file.m_Path)) {
                // A file the user named that exists (a route saved over an old file): it is
                // extended as it stands.
                file.m_Pending.insert(0, file.m_Header);
                file.m_Open = true;
                file.m_EverCreated = true;
                file.m_Length = -1;
                Append(file, sync);
                return;
            }
        } else {
            // The file vanished: a folder that vanished with it (a card pulled) is not made
            // again behind the user's back, the points wait in memory until it is back.
            if (!platform::FolderOfFileExists(file.m_Path)) {
                Fail(file, L"Cannot write the track file " + file.m_Path + L": the folder " +
                               FolderOf(file.m_Path) + L" is gone; the track is kept in memory until it is back");
                return;
            }
            std::wstring name;
            number = FreeName(file.m_RequestedPath, file.m_NextNumber, name);
            SetPath(file, name);
        }
        // What a kill left of an earlier recording's creation on a card without unnamed files
        // goes when a recording starts there (once, not at every try on a full card).
        if (!file.m_FolderCleaned) {
            file.m_FolderCleaned = true;
            platform::CDurableFile::RemoveAbandonedTemporaries(FolderOf(file.m_Path));
        }

        std::string data = file.m_Header;
        // The header opens a segment: a break at the start of the points would leave it empty.
        const size_t skip = file.m_Gpx && file.m_Pending.compare(0, sizeof kGpxSegmentBreak - 1, kGpxSegmentBreak) == 0
                                ? sizeof kGpxSegmentBreak - 1
                                : 0;
        data.append(file.m_Pending, skip, std::string::npos);
        const int64_t length = static_cast<int64_t>(data.size());
        if (file.m_Gpx)
            data += kGpxTrailer;
        platform::CDurableFile out;
        std::wstring error;
        if (!out.CreateWith(file.m_Path, data.data(), data.size(), error)) {
            Fail(file, L"Cannot create the track file " + file.m_Path + L": " + error);
            return;
        }
        file.m_Open = true;
        file.m_EverCreated = true;
        file.m_NextNumber = number + 1;
        file.m_Length = length;
        file.m_Cut = false;
        file.m_Pending.clear();
        file.m_LastSync = Clock::now();
        file.m_SyncPending = false;
        Succeeded(file);
    }

    // The file is gone (deleted, or its card pulled): it is not brought back. The points go
    // on into a new file beside it, or wait in memory while its folder is gone too.
    void Vanished(CTrackFileTarget& file, const std::wstring& reason)
    {
        const bool folder = platform::FolderOfFileExists(file.m_Path);
        Fail(file, L"Cannot write the track file " + file.m_Path + L": " + reason +
                       (folder ? L"; the track goes on in a new file beside it"
                               : L"; its folder is gone too, the track is kept in memory until it is back"));
        file.m_Open = false;
        file.m_Length = -1;
        file.m_Cut = false;
        file.m_SyncPending = false;
    }

    void Append(CTrackFileTarget& file, bool sync)
    {
        platform::CDurableFile out;
        std::wstring error;
        if (!out.Open(file.m_Path, error, false)) {
            if (!Exists(file.m_Path)) {
                Vanished(file, error);
                if (platform::FolderOfFileExists(file.m_Path))
                    Create(file, sync);
                return;
            }
            Fail(file, L"Cannot open the track file " + file.m_Path + L": " + error);
            return;
        }
        int64_t size = out.Size();
        if (size < 0) {
            Fail(file, L"Cannot read the size of the track file " + file.m_Path);
            return;
        }
        if (file.m_Cut && !Undo(file, out, file.m_Length))
            return;
        if (file.m_Cut) {
            file.m_Cut = false;
            size = out.Size();
        }
        int64_t offset = size;
        std::string data = file.m_Pending;
        if (file.m_Gpx) {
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
            // A full card, or the file-size limit: what got in is cut off again, so that the
            // file ends with its last whole point (and trailer) and the points wait for the
            // next write, which puts them in whole.
            file.m_Length = offset;
            file.m_Cut = true;
            Fail(file, L"Cannot write the track file " + file.m_Path + L": " + error);
            if (Undo(file, out, offset))
                file.m_Cut = false;
            return;
        }
        file.m_Length = offset + static_cast<int64_t>(file.m_Pending.size());
        file.m_Pending.clear();
        file.m_SyncPending = true;
        const auto now = Clock::now();
        if (sync || now - file.m_LastSync >= kSyncInterval) {
            if (!out.Sync(error)) {
                Fail(file, L"Cannot write the track file " + file.m_Path + L": " + error, false);
                return;
            }
            file.m_LastSync = now;
            file.m_SyncPending = false;
        }
        Succeeded(file);
    }

    // Cuts the file back to `length`, the end of its last whole point, with the trailer after
    // it for GPX. The trailer goes where the cut bytes lay, so it needs no new space on a full
    // card. Told when it fails; the next write tries again before anything is added.
    bool Undo(CTrackFileTarget& file, platform::CDurableFile& out, int64_t length)
    {
        std::wstring error;
        bool done;
        if (file.m_Gpx)
            done = out.WriteAt(length, kGpxTrailer, kGpxTrailerLength, error) &&
                   out.Truncate(length + static_cast<int64_t>(kGpxTrailerLength), error);
        else
            done = out.Truncate(length, error);
        if (!done)
            Fail(file, L"Cannot repair the track file " + file.m_Path + L" after a failed write: " + error);
        return done;
    }

    void SyncOnly(CTrackFileTarget& file)
    {
        platform::CDurableFile out;
        std::wstring error;
        // Only what is there is synced: a file removed meanwhile does not come back empty.
        if (!out.Open(file.m_Path, error, false)) {
            if (!Exists(file.m_Path))
                Vanished(file, error);
            else
                Fail(file, L"Cannot write the track file " + file.m_Path + L": " + error, false);
            return;
        }
        if (!out.Sync(error)) {
            Fail(file, L"Cannot write the track file " + file.m_Path + L": " + error, false);
            return;
        }
        file.m_LastSync = Clock::now();
        file.m_SyncPending = false;
    }

    // The failure is kept with the file; the first one is also reported, by this thread
    // without the writer's mutex (the report takes the global lock). A card that stays full
    // or gone is told once, not at every point. A failure that held points back ends when they
    // went in, and the next one is told again; one of a sync alone (a card that fails to sync
    // every minute) is told only once.
    void Fail(CTrackFileTarget& file, const std::wstring& message, bool heldBack = true)
    {
        if (heldBack)
            file.m_HeldBack = true;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            file.m_Error = message;
        }
        if (!file.m_Reported) {
            file.m_Reported = true;
            ReportTrackFileError(file.m_Path, message);
        }
    }

    // Everything handed over is in the file: the failure that held points back is over.
    void Succeeded(CTrackFileTarget& file)
    {
        if (!file.m_HeldBack)
            return;
        file.m_HeldBack = false;
        file.m_Reported = false;
        std::lock_guard<std::mutex> lock(m_Mutex);
        file.m_Error.clear();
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

TrackFileHandle NewTrackFile(const std::wstring& path, bool automaticName, std::string header)
{
    return std::make_shared<CTrackFileTarget>(path, automaticName, std::move(header));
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
    // From the start on, a file that reaches the file-size limit fails its write (and is cut
    // back) instead of ending the program.
    platform::CDurableFile::IgnoreFileSizeSignal();
    Writer();
}

void ShutdownTrackWriter()
{
    Writer().Shutdown();
}
