// CIMGMap: one map inside an IMG file, made of its subfiles TRE, RGN, LBL and optionally NET.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "vectormap/IMGSubfile.h"
#include "vectormap/LBLSubfile.h"
#include "vectormap/NETSubfile.h"
#include "vectormap/RGNSubfile.h"
#include "vectormap/TRESubfile.h"

class CIMGFile;

class CIMGMap {
public:
    explicit CIMGMap(CIMGFile* file) : m_file(file) {}
    CIMGMap(const CIMGMap&) = delete;
    CIMGMap& operator=(const CIMGMap&) = delete;

    // Reads the LBL header, the NET header when there is a NET subfile, the RGN header and the
    // TRE header, and tells the TRE part where the other parts are.
    void OpenSubfiles();

    bool HasSubfile(const std::string& type) const { return m_subfiles.count(type) != 0; }
    // The subfile of that type; an empty subfile (all reads fail) when the map has none.
    const CIMGSubfile& GetSubfile(const std::string& type) const;
    CIMGSubfile& AddSubfile(const std::string& type) { return m_subfiles[type]; }
    const std::map<std::string, CIMGSubfile>& GetSubfiles() const { return m_subfiles; }

    CTRESubfile& GetTRE() { return m_tre; }
    const CTRESubfile& GetTRE() const { return m_tre; }
    CRGNSubfile& GetRGN() { return m_rgn; }
    CLBLSubfile& GetLBL() { return m_lbl; }
    CNETSubfile* GetNET() { return m_net.get(); }
    CIMGFile* GetFile() const { return m_file; }

private:
    std::map<std::string, CIMGSubfile> m_subfiles;
    CIMGSubfile m_empty;
    CTRESubfile m_tre;
    CRGNSubfile m_rgn;
    CLBLSubfile m_lbl;
    std::unique_ptr<CNETSubfile> m_net;
    CIMGFile* m_file;
};
