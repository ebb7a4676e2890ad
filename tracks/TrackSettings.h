// The settings that recording reads, and whom it tells when a track file cannot be written.
// They live here, below the application object, which binds them to its settings key during
// its initialisation, with its other settings:
//     GetTrackSettings().TrackFolder.Init(key, L"TrackFolder");
//     GetTrackSettings().TrackStep.Init(key, L"TrackStep", 1);
//     GetTrackSettings().TrackFormat.Init(key, L"TrackFormat", 0);
// and uses these same objects wherever it reads or changes them (settings dialog, track format
// and track folder commands). Until then they hold 0 and empty: only repeated positions are
// dropped, recordings are .plt, and files go to the documents folder.
#pragma once

#include "foundation/RegBase.h"

#include <functional>
#include <string>

struct CTrackSettings {
    CRegScalar<int, 3> TrackStep;   // minimum distance in metres between two recorded points
    CRegScalar<int, 3> TrackFormat; // newly started recordings: 0 .plt, 1 GPX
    CRegString TrackFolder;         // folder of automatically named track files; empty: documents
};

CTrackSettings& GetTrackSettings();

// Called when a recording's file, or its folder, cannot be created or written: at most once per
// file, with the path and a message saying what failed. It runs on the track writer's thread
// (tracks/TrackWriter.h) with the global lock held: the application hands the message to its
// user-interface thread, which shows it in a message box. No handler: the failure is only kept
// by the track (CTrack::GetFileError).
using TrackFileErrorHandler = std::function<void(const std::wstring& path, const std::wstring& message)>;
void SetTrackFileErrorHandler(TrackFileErrorHandler handler);
void ReportTrackFileError(const std::wstring& path, const std::wstring& message);
