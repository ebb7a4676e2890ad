#include "tracks/ReplaySlot.h"

bool CReplaySlot::TakeReplay()
{
    if (!m_Slot.HasData())
        return false;
    m_Playing = m_Slot;
    m_Slot = CTrack();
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
        m_Slot = m_Playing;
    m_Playing = CTrack();
}
