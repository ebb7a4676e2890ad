// The track writer: one thread of the program that does all the file work of recordings. A
// fix reaches the recording track on the GPS thread with the global lock held; creating a
// file, writing it and above all syncing it to a memory card can take seconds, during which
// the GPS thread would drop the receiver's bytes. So a track only hands its bytes over here
// (under the lock, at once) and the writer puts them into the file, in the order handed over,
// without the lock.
#pragma once

#include <memory>
#include <string>

// One track file as the writer knows it. The track that records into it and the writes still
// waiting for it share it, so that the track may go (or start its next file) first.
class CTrackFileTarget;
using TrackFileHandle = std::shared_ptr<CTrackFileTarget>;

// A new file to write. With `automaticName` the path was made from the time: when a file of
// that name exists when the first bytes arrive (two recordings in one second, a clock set
// back), the writer takes the first free name with "-2", "-3"... before the extension.
// `header` is what the first bytes handed over begin with.
//
// A file comes into being only whole (header, points, GPX trailer) or not at all; a write
// that a full card or the file-size limit stops half-way is cut off again, and its points
// wait in memory for the next write. A file that vanishes while it grows is not made again:
// the points go on into a new file beside it (the path with the next free "-N"), or, while
// its folder is gone too, wait in memory until the folder is back. A track folder that was
// never used is made at the first write; one whose own folder is missing too (a card that is
// not there at the start) is not: the points wait in memory until that folder is there.
TrackFileHandle NewTrackFile(const std::wstring& path, bool automaticName, std::string header);

// Hands bytes over to be added to the file; never waits for the disk. A GPX file keeps its
// trailer at the end: the bytes replace it and bring it back. A file that does not exist yet
// comes into being with these first bytes in it. `sync` asks for the file to be on the disk
// after them (the end of a recording); without it the file is synced when a minute has gone by
// since its last sync. Empty bytes without `sync` only sync the file when that minute is over.
void WriteTrackFile(const TrackFileHandle& file, std::string bytes, bool gpx, bool sync);

// The file's path (with the number the writer added, if any) and the failure to create,
// write or sync it, with the reason; empty when none, or once everything handed over after it
// went in. Each failure of a file is reported once, through ReportTrackFileError, from the
// writer's thread; after one that held points back, the next is reported again once they
// went in.
std::wstring GetTrackFilePath(const TrackFileHandle& file);
std::wstring GetTrackFileError(const TrackFileHandle& file);

// Waits until everything handed over before the call is in the files (and synced where asked).
// Never with the global lock held: the writer may be waiting for the disk.
void WaitForTrackFiles();

// Makes the writer exist. The application calls it before it makes its tracks: the end of
// the program (exit, or the return from main) then comes to the writer after the tracks have
// handed over their last bytes, and writes everything out. What a track hands over after that
// is written at once. From then on the signal of the file-size limit is ignored.
void InitTrackWriter();

// Writes out everything handed over, then ends the writer's thread; the next hand-over starts
// it again. (A process that forks calls it first: the thread would not exist in the child.)
void ShutdownTrackWriter();
