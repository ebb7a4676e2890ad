// What a track needs of the application that owns it: the settings it reads while recording
// ("TrackStep", "TrackFormat", "TrackFolder") and someone to tell when a track file cannot be
// written. The application installs its own host at start-up; until then the built-in defaults
// apply (step 1 m, .plt, the documents folder) and failures are only remembered by the track.
#pragma once

#include <string>

class ITrackHost {
public:
    // Minimum distance in metres between two recorded points.
    virtual int GetTrackStep() = 0;
    // Format of newly started recordings: 0 .plt, 1 GPX.
    virtual int GetTrackFormat() = 0;
    // Folder of automatically named track files; empty means the documents folder.
    virtual std::wstring GetTrackFolder() = 0;
    // A recording's file (or its folder) cannot be created or written. Called at most once per
    // file, from whichever thread records (the GPS thread too): the application shows the message
    // on its user-interface thread.
    virtual void OnTrackFileError(const std::wstring& path, const std::wstring& message) = 0;

protected:
    ~ITrackHost() = default;
};

// The host every track uses; nullptr restores the built-in defaults. Not owned.
void SetTrackHost(ITrackHost* host);
ITrackHost& GetTrackHost();
