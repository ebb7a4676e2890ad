// Navigation: straight to a target point or along the route. The mode and the target are two
// settings, so both survive a restart; every direct target is also remembered among the recent
// points.
#include "app/CommandIds.h"
#include "app/MapApp.h"

#include "foundation/GlobalLock.h"

namespace {

// The recent-points menu's choices, carried out by the application.
class CRecentPointsHost : public CMRUPoints::IHost {
public:
    explicit CRecentPointsHost(CMapApp& app) : m_App(app) {}
    void NavigateToPoint(const GeoPoint& point, const std::wstring& name) override { m_App.NavigateToPoint(point, name); }
    // "Full list ...": the waypoints dialog, through its command.
    void ShowWaypointsDialog() override { m_App.OnCommand(cmdWaypointsList); }

private:
    CMapApp& m_App;
};

} // namespace

void CMapApp::SetNavigateMode(enumNavigateMode mode)
{
    {
        CGlobalLock lock;
        m_Navigate.Set(mode);
    }
    m_Painter.Redraw();
    UpdateMenu();
}

CMapApp::enumNavigateMode CMapApp::GetNavigateMode()
{
    CGlobalLock lock;
    return static_cast<enumNavigateMode>(m_Navigate.Get());
}

GeoPoint CMapApp::GetNavigatePoint()
{
    CGlobalLock lock;
    return m_NavigatePoint.Get();
}

void CMapApp::NavigateToPoint(const GeoPoint& target, const std::wstring& name)
{
    {
        CGlobalLock lock;
        m_Navigate.Set(navPoint);
    }
    {
        CGlobalLock lock;
        m_NavigatePoint.Set(target);
    }
    m_Painter.Redraw();
    {
        CGlobalLock lock;
        m_MRUPoints.Add(target, name);
    }
    UpdateMenu();
}

void CMapApp::NavigateToScreenPoint(platform::gdi::Point point, const std::wstring& name)
{
    NavigateToPoint(m_Painter.ScreenToGeo(point), name);
}

void CMapApp::NavigateAlongRoute()
{
    SetNavigateMode(navRoute);
}

void CMapApp::StopNavigation()
{
    SetNavigateMode(navNone);
}

void CMapApp::StopRouteNavigation()
{
    if (GetNavigateMode() == navRoute)
        SetNavigateMode(navNone);
}

bool CMapApp::FollowTrack(int index)
{
    // Asks before a modified route is dropped; a refusal leaves everything as it was.
    if (!m_TrackList.SetRouteFromTrack(index, true))
        return false;
    SaveCurrentRoute();
    SetNavigateMode(navRoute);
    return true;
}

void CMapApp::CloseRoute()
{
    StopEditingRoute();
    if (!m_TrackList.ClearRoute())
        return;
    StopRouteNavigation();
    SaveCurrentRoute();
    m_Painter.Redraw();
}

void CMapApp::CenterRouteTarget()
{
    GeoPoint last;
    {
        CGlobalLock lock;
        const CTrack& route = m_TrackList.GetRoute();
        if (route.GetPointCount() == 0)
            return;
        last = route.GetLastPosition();
    }
    m_Painter.SetCenter(last, true);
    m_Painter.Redraw();
}

void CMapApp::ShowRecentPoints()
{
    CRecentPointsHost host(*this);
    m_MRUPoints.ShowMenu(20, 20, GetDialogOwner(), host);
}

bool CMapApp::RunNavigationCommand(int id)
{
    switch (id) {
    case cmdNavigateRecent: ShowRecentPoints(); return true;
    case cmdNavigateOff: StopNavigation(); return true;
    case cmdNavigatePoint: SetNavigateMode(navPoint); return true;
    case cmdNavigateRoute: NavigateAlongRoute(); return true;
    case cmdCloseRoute: CloseRoute(); return true;
    case cmdCenterRouteTarget: CenterRouteTarget(); return true;
    default: return false;
    }
}
