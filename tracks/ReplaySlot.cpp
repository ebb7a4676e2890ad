#include "tracks/ReplaySlot.h"

#include "foundation/GlobalLock.h"
#include "platform/controls/ModalGuard.h"

void CReplaySlot::ReadPlt(const std::wstring& path)
{
    // A long track read from a memory card under the lock would stop the recording meanwhile.
    platform::AssertNoLockHeldForFile("A track read for its replay", path);
    CTrack read;
    read.ReadPlt(path);
    CGlobalLock lock;
    if (!m_Slot.HasData()) {
        m_Slot.Swap(read);
        return;
    }
    // Chosen again before the GPS thread took the last one: both are replayed, in turn.
    read.CopyPointsTo(m_Slot);
    m_Slot.SetName(path);
}

bool CReplaySlot::TakeReplay()
{
    if (!m_Slot.HasData())
        return false;
    // Exchanged, not copied: the lock is held for no longer than it takes to swap.
    m_Playing = CTrack();
    m_Playing.Swap(m_Slot);
    return true;
}

void CReplaySlot::PaintReplay(IPainter& player)
{
    if (m_Paint)
        m_Paint(m_Playing, player);
}

void CReplaySlot::EndReplay(bool stopped)
{
    // A "Replay track" chosen during the replay is newer than the one cut short: it stays.
    if (stopped && !m_Slot.HasData())
        m_Slot.Swap(m_Playing);
    m_Playing = CTrack();
}
