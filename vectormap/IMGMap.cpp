/*
 * Finds a map's subfiles by type and has each part read its header from them.
 */
#include "vectormap/IMGMap.h"

const CIMGSubfile& CIMGMap::GetSubfile(const std::string& type) const
{
    auto it = m_subfiles.find(type);
    // Must be a member, not a temporary: CLBLSubfile keeps the returned address.
    return it == m_subfiles.end() ? m_empty : it->second;
}

void CIMGMap::OpenSubfiles()
{
    m_lbl.ReadHeader(GetSubfile("LBL"));
    if (HasSubfile("NET")) {
        m_net = std::make_unique<CNETSubfile>();
        m_net->ReadHeader(GetSubfile("NET"), &m_lbl);
    }
    m_rgn.ReadHeader(GetSubfile("RGN"));
    m_tre.ReadHeader(GetSubfile("TRE"));
    // Without a NET subfile the last pointer is null.
    m_tre.SetParts(&m_rgn, &m_lbl, m_net.get());
}
