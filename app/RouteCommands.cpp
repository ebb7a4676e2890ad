// The application's route commands, the drawing of tracks and the route in the main paint
// routine, and the route's part in navigation.
#include "app/MapApp.h"

#include "foundation/Formatting.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "foundation/TranslationDictionary.h"
#include "platform/Paths.h"
#include "platform/controls/MessageBox.h"
#include "tracks/TrackSettings.h"
#include "tracks/TrackTime.h"
#include "ui/FileDlg.h"

#include <cmath>
#include <cwchar>
#include <cwctype>

namespace {

const wchar_t* Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& end)
{
    if (text.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::towlower(static_cast<wint_t>(text[text.size() - end.size() + i])) !=
            std::towlower(static_cast<wint_t>(end[i])))
            return false;
    return true;
}

} // namespace

bool CMapApp::IsEditingRoute()
{
    CGlobalLock lock;
    return m_TrackList.GetRouteEditor().GetMode() != CRouteEditor::modeOff;
}

void CMapApp::StartEditingRoute()
{
    {
        CGlobalLock lock;
        m_TrackList.GetRouteEditor().SetMode(CRouteEditor::modeNearestSegment, GeoPoint{0, 0});
    }
    m_Painter.Redraw();
    MenuChanged();
}

void CMapApp::StopEditingRoute()
{
    {
        CGlobalLock lock;
        m_TrackList.GetRouteEditor().SetMode(CRouteEditor::modeOff, GeoPoint{0, 0});
    }
    m_Painter.Redraw();
    SaveCurrentRoute();
    MenuChanged();
}

void CMapApp::ImportRouteFromTrack()
{
    const std::wstring file = ChooseFile(GetDialogOwner(), FileChoice::OpenExisting, Tr(L"Track files"), L"*.plt;*.gpx");
    if (file.empty())
        return;
    std::wstring problem;
    if (!CheckFileToOpen(file, problem)) {
        ReportFileToOpen(problem);
        return;
    }
    StopEditingRoute();
    // Loading may report a broken file in a message box, so the lock is not held around it;
    // the loaded tracks are only ever touched by this thread.
    const int index = m_TrackList.LoadTrackFile(file);
    if (index == -1)
        return;
    const int set = m_TrackList.SetRouteFromTrack(index, true);
    GeoPoint last;
    {
        CGlobalLock lock;
        m_TrackList.RemoveTrack(index);
        last = m_TrackList.GetRoute().GetLastPosition();
    }
    if (!set)
        return;
    SaveCurrentRoute();
    m_Painter.SetCenter(last, true);
    m_Painter.Redraw();
    NavigateAlongRoute();
}

int CMapApp::ExportRouteAsTrack()
{
    const bool gpx = GetTrackSettings().TrackFormat.Get() == CTrack::kFormatGpx;
    const std::wstring extension = gpx ? L".gpx" : L".plt";

    const double utc = CurrentUtcOleDate();
    double local = 0.0;
    if (!UTCToLocalTime(utc, local))
        local = utc;
    const CCivilTime c = OleDateToCivil(std::floor(local * 86400.0 + 0.001) / 86400.0);
    wchar_t file[kFileDlgBufferLength] = {};
    std::swprintf(file, kFileDlgBufferLength, L"Route-%04d-%02d-%02d-%02d-%02d%ls", c.year, c.month, c.day, c.hour,
                  c.minute, extension.c_str());

    std::wstring path = ChooseFile(GetDialogOwner(), FileChoice::Save, Tr(L"Track files"), gpx ? L"*.gpx" : L"*.plt", file);
    if (path.empty())
        return 0;

    if (path.size() >= 4 && !EndsWithNoCase(path, extension)) {
        path += extension;
        // The chooser asked about the name as typed; saving replaces the file under the name
        // with its extension, which may be another track that must not go without a question.
        if (FileExists(path) &&
            platform::MessageBox(GetDialogOwner(), Tr(L"File exists. Overwrite?"),
                                 Tr(L"Warning"), platform::MB_ICONQUESTION | platform::MB_YESNO) != platform::IDYES)
            return 0;
    }
    StopEditingRoute();
    // Takes the lock itself, only while it hands the route over to the track writer.
    m_TrackList.SaveRoute(path, true, true);
    m_Painter.Redraw();
    return 1;
}

void CMapApp::PaintTracksAndRoute()
{
    CGlobalLock lock;
    m_TrackList.GetRouteEditor().SetCursor(m_Painter.GetCursorGeo());
    if (m_Competition.IsTiming())
        m_TrackList.PaintWithCompetition(m_Painter, m_Competition.GetStartPoint(),
                                         static_cast<unsigned>(m_Competition.GetElapsedSeconds()));
    else
        m_TrackList.Paint(m_Painter);
}

void CMapApp::PaintCurrentTrack()
{
    CGlobalLock lock;
    CTrack& track = m_TrackList.GetCurrentTrack();
    if (m_Competition.IsTiming())
        track.UpdateCompetitionMarks(m_Competition.GetStartPoint(),
                                     static_cast<unsigned>(m_Competition.GetElapsedSeconds()));
    else
        track.UpdateCompetitionMarks(GeoPoint{0, 0}, 0);
    track.Paint(m_Painter, CTrackList::kTypeCurrentTrack);
}

void CMapApp::UpdateRouteNavigation(int mode)
{
    // Called by UpdateMonitors with the lock held and a fix shown.
    CRouteEditor& editor = m_TrackList.GetRouteEditor();
    if (mode == navRoute && editor.GetPointCount() > 0) {
        double distance = 0.0;
        GeoPoint next;
        editor.GetRemainingDistance(m_LastFix, distance, next);
        m_RouteDistance.SetValue(distance);
        m_NavigatePoint.Set(next);
    } else {
        editor.SelectNothing();
        m_RouteDistance.Reset();
    }
}
