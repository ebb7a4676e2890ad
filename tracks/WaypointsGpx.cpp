// Waypoints read from GPX files: position, name, elevation, the proximity radius and the
// OpenStreetMap tags of the program's extension elements.
#include "tracks/Waypoints.h"

#include "foundation/TranslationDictionary.h"
#include "platform/controls/MessageBox.h"
#include "tracks/GPXFile.h"
#include "tracks/WaypointEditor.h"

#include <climits>
#include <cmath>
#include <memory>

namespace {

std::wstring Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

// Truncated toward zero; beyond the range of int it stops at the limits.
int ElevationToAltitude(double elevation)
{
    if (!(elevation > static_cast<double>(INT_MIN) - 1.0))
        return INT_MIN;
    if (!(elevation < static_cast<double>(INT_MAX) + 1.0))
        return INT_MAX;
    return static_cast<int>(std::trunc(elevation));
}

} // namespace

bool CWaypoints::LoadGpx(const std::wstring& path)
{
    try {
        CGPXFileReader reader(path);
        CGPXWaypointIterator it = reader.GetWaypoints();
        for (CDOMGPXWaypoint* wpt = &it.Current(); wpt->HasElement(); it.Next(), wpt = &it.Current()) {
            const double lat = wpt->GetLatitude();
            const double lon = wpt->GetLongitude();
            const int radius = wpt->GetRadius();
            const int altitude = ElevationToAltitude(wpt->GetElevation());
            const int id = InsertPoint(CPoint(lon, lat, altitude, std::wstring()));
            CPoint* point = GetPointForEdit(id);
            if (!point)
                continue;
            point->m_iRadius = radius;
            MarkModified();
            CPointEditor editor(point);
            std::unique_ptr<CGPXField> field(wpt->GetFirstField());
            for (; !field->IsEnd(); field.reset(wpt->GetNextField())) {
                const std::wstring name = field->GetName();
                if (name == L"name") {
                    point->SetName(field->GetText());
                } else if (name == L"Tolmo:osm") {
                    CPointProp* tag = editor.AddTag();
                    tag->SetName(field->GetKey());
                    tag->SetValue(field->GetValue());
                }
            }
        }
        m_bOwnFile = reader.IsOwnWaypointFile();
        return true;
    } catch (const CGPXFile::Error& error) {
        platform::MessageBox(nullptr, Tr(L"Error while reading waypoints: ") + error.m_Message, Tr(L"GPX read error"),
                             platform::MB_ICONWARNING);
    }
    m_Points.clear();
    return false;
}
