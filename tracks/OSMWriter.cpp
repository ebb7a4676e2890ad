#include "tracks/OSMWriter.h"

#include "foundation/Formatting.h"
#include "foundation/TextCodec.h"
#include "tracks/GPXFile.h"
#include "tracks/GPXWriter.h"

void COSMWriter::Open(const std::wstring& path, const std::wstring& generator)
{
    std::wstring reason;
    m_Node.clear();
    m_bHasNode = false;
    m_iCounter = 0;
    m_bFailed = false;
    m_WriteError.clear();
    if (!m_File.Open(path, reason))
        throw CGPXFile::Error{L"Error while opening file"};
    Write(L"<?xml version='1.0' encoding='UTF-8'?>\n");
    // The generator stands between single quotes here.
    std::wstring quoted;
    for (wchar_t c : EscapeXmlText(generator))
        quoted += c == L'\'' ? std::wstring(L"&apos;") : std::wstring(1, c);
    Write(L"<osm version='0.5' generator='" + quoted + L"'>\n");
}

void COSMWriter::BeginNode(double latitude, double longitude)
{
    if (m_bHasNode)
        Write(m_Node + L"</node>\n");
    --m_iCounter;
    m_Node = L"<node id=\"" + std::to_wstring(m_iCounter) + L"\" lat=\"" + FormatDouble(latitude, 12) + L"\" lon=\"" +
             FormatDouble(longitude, 12) + L"\" visible=\"true\">";
    m_bHasNode = true;
}

void COSMWriter::AddTag(const std::wstring& key, const std::wstring& value)
{
    m_Node += L"<tag k=\"" + EscapeXmlText(key) + L"\" v=\"" + EscapeXmlText(value) + L"\"/>";
}

void COSMWriter::Close()
{
    if (!m_File.IsOpen())
        return;
    if (m_bHasNode) {
        Write(m_Node + L"</node>\n");
        m_Node.clear();
        m_bHasNode = false;
    }
    Write(L"</osm>\n");
    std::wstring reason = m_WriteError;
    if (m_bFailed)
        m_File.Discard();
    else if (m_File.Commit(reason))
        return;
    throw CGPXFile::Error{reason.empty() ? L"Error while writing file" : L"Error while writing file: " + reason};
}

void COSMWriter::Write(const std::wstring& text)
{
    if (m_bFailed || !m_File.IsOpen())
        return;
    if (!m_File.Write(WideToUtf8(text), m_WriteError))
        m_bFailed = true;
}
