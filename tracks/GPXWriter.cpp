/*
 * Builds waypoint XML as wide strings and passes it to the file sink piece by piece. Open writes
 * the head, BeginWaypoint flushes the previous element and hands out a fresh one, and Close
 * flushes the last element before the end tag. Between those calls the caller fills the element,
 * whose text grows in call order.
 */
#include "tracks/GPXWriter.h"

#include "foundation/AppVersion.h"
#include "foundation/Formatting.h"
#include "foundation/TextCodec.h"
#include "tracks/GPXFile.h"

namespace {

constexpr double kNoElevation = -777;

bool AllowedInXml(wchar_t c)
{
    // Where wchar_t is signed, a negative value becomes a huge one here and fails the last
    // comparison.
    const auto u = static_cast<unsigned long>(c);
    if (u < 0x20)
        return u == 0x09 || u == 0x0A || u == 0x0D;
    if (u >= 0xD800 && u <= 0xDFFF)
        return false;
    if (u == 0xFFFE || u == 0xFFFF)
        return false;
    return u <= 0x10FFFF;
}

} // namespace

std::wstring EscapeXmlText(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    // The output is not scanned again, so R&B becomes R&amp;B and no more. The apostrophe passes
    // unchanged: the result suits attributes in double quotes, not in single ones.
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out += AllowedInXml(c) ? c : L'\xFFFD'; break;
        }
    }
    return out;
}

std::wstring WaypointFileCreator()
{
    return Utf8ToWide(GetAppVersion().FormatUserAgent());
}

CGPXWriter::CWaypointElement::CWaypointElement(double latitude, double longitude)
{
    m_Text = L"<wpt lat=\"" + FormatDouble(latitude, 12) + L"\" lon=\"" + FormatDouble(longitude, 12) + L"\">";
}

void CGPXWriter::CWaypointElement::AddField(const std::wstring& name, const std::wstring& text)
{
    // The name goes in unescaped, so it must be a valid element name. Once OpenExtensions has run,
    // fields land inside extensions; SetRadius relies on that, and plain children of wpt have to
    // be added earlier.
    m_Text += L"<" + name + L">" + EscapeXmlText(text) + L"</" + name + L">";
}

void CGPXWriter::CWaypointElement::SetElevation(double elevation)
{
    if (elevation != kNoElevation)
        AddField(L"ele", FormatDouble(elevation, 0));
}

void CGPXWriter::CWaypointElement::OpenExtensions()
{
    if (!m_bExtensionsOpened) {
        m_Text += L"<extensions>";
        m_bExtensionsOpened = true;
    }
}

void CGPXWriter::CWaypointElement::SetRadius(int radius)
{
    if (radius == 0)
        return;
    OpenExtensions();
    AddField(L"Tolmo:radius", std::to_wstring(radius));
}

void CGPXWriter::CWaypointElement::AddOsmTag(const std::wstring& key, const std::wstring& value)
{
    if (key.empty())
        return;
    OpenExtensions();
    m_Text += L"<Tolmo:osm k=\"" + EscapeXmlText(key) + L"\" v=\"" + EscapeXmlText(value) + L"\"/>";
}

std::wstring CGPXWriter::CWaypointElement::Finish() const
{
    std::wstring text = m_Text;
    if (m_bExtensionsOpened)
        text += L"</extensions>";
    text += L"</wpt>\n";
    return text;
}

void CGPXWriter::Open(const std::wstring& path, const std::wstring& creator)
{
    // An element left over from a file that was not closed would otherwise be written into the new
    // one.
    m_Element.reset();
    m_File.Open(path);
    Write(L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    Write(L"<gpx version=\"1.1\" creator=\"" + EscapeXmlText(creator) +
          L"\" xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:Tolmo=\"" + kTolmoNamespace + L"\">\n");
    Write(std::wstring(L"<metadata><desc>") + CGPXFileReader::kOwnFileMarker + L"</desc></metadata>\n");
}

CGPXWriter::CWaypointElement& CGPXWriter::BeginWaypoint(double latitude, double longitude)
{
    if (m_Element)
        Write(m_Element->Finish());
    m_Element.emplace(latitude, longitude);
    return *m_Element;
}

void CGPXWriter::Close()
{
    if (!m_File.IsOpen())
        return;
    if (m_Element) {
        Write(m_Element->Finish());
        m_Element.reset();
    }
    Write(L"</gpx>\n");
    m_File.Finish();
}

void CGPXWriter::Write(const std::wstring& text)
{
    m_File.Write(text);
}
