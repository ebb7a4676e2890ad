/*
 * Streams nodes to the file sink one behind the caller: a node's text stays in m_Node until the
 * next BeginNode or Close adds its end tag and writes it. AddTag therefore needs a BeginNode
 * before it.
 */
#include "tracks/OSMWriter.h"

#include "foundation/Formatting.h"
#include "foundation/TextCodec.h"
#include "tracks/GPXFile.h"
#include "tracks/GPXWriter.h"

void COSMWriter::Open(const std::wstring& path, const std::wstring& generator)
{
    m_Node.clear();
    m_bHasNode = false;
    m_iCounter = 0;
    m_File.Open(path);
    Write(L"<?xml version='1.0' encoding='UTF-8'?>\n");
    // The generator stands between single quotes here.
    std::wstring quoted;
    // The apostrophe is replaced after the escaping, which would otherwise turn the ampersand of
    // its entity into another entity.
    for (wchar_t c : EscapeXmlText(generator))
        quoted += c == L'\'' ? std::wstring(L"&apos;") : std::wstring(1, c);
    Write(L"<osm version='0.5' generator='" + quoted + L"'>\n");
}

void COSMWriter::BeginNode(double latitude, double longitude)
{
    if (m_bHasNode)
        Write(m_Node + L"</node>\n");
    // Counting down before use gives the first node -1 and the second -2.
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
    m_File.Finish();
}

void COSMWriter::Write(const std::wstring& text)
{
    m_File.Write(text);
}
