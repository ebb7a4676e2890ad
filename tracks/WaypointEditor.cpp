#include "tracks/WaypointEditor.h"

#include "foundation/Formatting.h"
#include "foundation/Geodesy.h"
#include "foundation/TranslationDictionary.h"

#include <climits>
#include <optional>

namespace {

std::wstring Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

// A base-10 integer (white space, a sign, digits) that takes the whole text; an empty text is
// 0. Anything left over, or a value beyond the range of int, gives none.
std::optional<int> WholeInteger(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    if (i == text.size())
        return text.empty() ? std::optional<int>(0) : std::nullopt;
    bool negative = false;
    if (text[i] == L'-' || text[i] == L'+')
        negative = text[i++] == L'-';
    const size_t digits = i;
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (i == digits || i != text.size())
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

int CWaypoints::CPointEditor::GetPropertyCount() const
{
    return kFixedProperties + static_cast<int>(m_pPoint->m_Tags.size());
}

std::unique_ptr<CWaypoints::CPointProp> CWaypoints::CPointEditor::CreateProperty(int number)
{
    switch (number) {
    case 0: return std::make_unique<CNameProp>(m_pPoint);
    case 1: return std::make_unique<CLatitudeProp>(m_pPoint, this);
    case 2: return std::make_unique<CLongitudeProp>(m_pPoint, this);
    case 3: return std::make_unique<CRadiusProp>(m_pPoint);
    case 4: return std::make_unique<CAltitudeProp>(m_pPoint);
    default: break;
    }
    if (number < kFixedProperties || number >= GetPropertyCount())
        return nullptr;
    return std::make_unique<CPropProxy>(&m_pPoint->m_Tags[static_cast<size_t>(number - kFixedProperties)]);
}

void CWaypoints::CPointEditor::ApplyCoordinates()
{
    // The two texts are read together: a UTM easting means nothing without its northing.
    if (m_LonText.empty() || m_LatText.empty())
        return;
    double lon = 0, lat = 0;
    ParseCoordinates(m_LonText, m_LatText, lon, lat);
    m_pPoint->SetDegrees(lon, lat);
}

bool CWaypoints::CPointEditor::DeleteProperty(int number)
{
    if (number < kFixedProperties || number >= GetPropertyCount())
        return false;
    auto it = m_pPoint->m_Tags.begin() + (number - kFixedProperties);
    if (!it->IsDeletable())
        return false;
    m_pPoint->m_Tags.erase(it);
    return true;
}

CWaypoints::CPointProp* CWaypoints::CPointEditor::AddTag()
{
    m_pPoint->m_Tags.emplace_back(CStringProp::kTag, std::wstring(), std::wstring());
    return &m_pPoint->m_Tags.back();
}

std::wstring CWaypoints::CPointEditor::CNameProp::GetName() const
{
    return Tr(L"Label:");
}

std::wstring CWaypoints::CPointEditor::CLatitudeProp::GetName() const
{
    return GetLatitudeCaption() + L":";
}

std::wstring CWaypoints::CPointEditor::CLatitudeProp::GetValue() const
{
    std::wstring lon, lat;
    FormatCoordinates(m_pPoint->m_dLon, m_pPoint->m_dLat, lon, lat);
    return lat;
}

std::wstring CWaypoints::CPointEditor::CLongitudeProp::GetName() const
{
    return GetLongitudeCaption() + L":";
}

std::wstring CWaypoints::CPointEditor::CLongitudeProp::GetValue() const
{
    std::wstring lon, lat;
    FormatCoordinates(m_pPoint->m_dLon, m_pPoint->m_dLat, lon, lat);
    return lon;
}

std::wstring CWaypoints::CPointEditor::CRadiusProp::GetName() const
{
    return Tr(L"Radius:");
}

std::wstring CWaypoints::CPointEditor::CRadiusProp::GetValue() const
{
    return FormatInt(m_pPoint->m_iRadius);
}

void CWaypoints::CPointEditor::CRadiusProp::SetValue(const std::wstring& value)
{
    if (auto v = WholeInteger(value))
        m_pPoint->m_iRadius = *v;
}

std::wstring CWaypoints::CPointEditor::CAltitudeProp::GetName() const
{
    return Tr(L"Altitude:");
}

std::wstring CWaypoints::CPointEditor::CAltitudeProp::GetValue() const
{
    return FormatInt(m_pPoint->m_iAltitude);
}

void CWaypoints::CPointEditor::CAltitudeProp::SetValue(const std::wstring& value)
{
    if (auto v = WholeInteger(value))
        m_pPoint->m_iAltitude = *v;
}
