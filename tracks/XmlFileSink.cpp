#include "tracks/XmlFileSink.h"

#include "foundation/TextCodec.h"
#include "tracks/GPXFile.h"

void CXmlFileSink::Open(const std::wstring& path)
{
    m_bFailed = false;
    m_WriteError.clear();
    std::wstring reason;
    // Both formats hold waypoints, which tell where the person has been: a new file is the
    // person's alone.
    if (!m_File.Open(path, reason, platform::CAtomicFile::PrivateNewFile))
        throw CGPXFile::Error{L"Error while opening file: " + reason};
}

void CXmlFileSink::Write(const std::wstring& text)
{
    // After a failed write the file is given up at Finish; later writes would only fail again.
    if (m_bFailed || !m_File.IsOpen())
        return;
    if (!m_File.Write(WideToUtf8(text), m_WriteError))
        m_bFailed = true;
}

void CXmlFileSink::Finish()
{
    std::wstring reason = m_WriteError;
    if (m_bFailed)
        m_File.Discard();
    else if (m_File.Commit(reason))
        return;
    throw CGPXFile::Error{reason.empty() ? L"Error while writing file" : L"Error while writing file: " + reason};
}
