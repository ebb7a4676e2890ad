// The replay slot: the track that "Replay track" reads from a .plt file for the GPS thread to
// replay. The GPS thread takes the track out for the replay, so that the slot is never read
// and filled at the same time; a replay cut short by the end of the thread leaves its points
// in the slot.
#pragma once

#include "gps/GPSPortThread.h"
#include "tracks/Track.h"

#include <functional>
#include <string>

class CReplaySlot : public ITrackReplaySlot {
public:
    // How a track is painted into the player (object type 0, the whole track).
    using TrackPainter = std::function<void(CTrack& track, IPainter& painter)>;

    // Set before the GPS thread starts. Without one, a replay paints nothing.
    void SetTrackPainter(TrackPainter painter) { m_Paint = std::move(painter); }

    // Without g_GlobalLock: reads the .plt file whole, then takes the lock only to put the
    // track into the slot (after the points of a track still waiting there).
    void ReadPlt(const std::wstring& path);
    // Under the lock: the track waiting for its replay.
    CTrack& GetTrack() { return m_Slot; }
    bool HasData() const { return m_Slot.HasData(); }

    bool TakeReplay() override;
    void PaintReplay(IPainter& player) override;
    void EndReplay(bool stopped) override;

private:
    CTrack m_Slot;
    CTrack m_Playing; // the track being replayed, touched only by the GPS thread
    TrackPainter m_Paint;
};
