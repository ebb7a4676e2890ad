// The pointer on the map: what a finger, a stylus or the mouse does to the view. The main
// window turns touch and mouse events into taps, holds, drags and wheel steps; here they
// become the view's moves and the tap dispatch of the commands.
#include "app/MapApp.h"

#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "ui/Menu.h"

namespace {

bool MonitorsMode()
{
    return GetOptions().Get(optMonitorsMode);
}

// The scale limits of the view (ScaleD): a wheel step past them would only pan the map.
constexpr int kMinScaleD = 256;
constexpr int kMaxScaleD = 25600000;

} // namespace

void CMapApp::OnPointerTap(platform::gdi::Point point)
{
    if (!MonitorsMode()) {
        const int button = m_Painter.HitTestScreenButton(point);
        if (button >= 0) {
            // A greyed button is shown, not pressed: its command cannot run now.
            const auto& buttons = g_MainMenu.GetRootCommandList().GetButtons();
            const auto it = buttons.find(button);
            if (it != buttons.end() && g_MainMenu.IsItemEnabled(it->second.m_nId))
                OnCommand(it->second.m_nId);
            return;
        }
        // The cells of the monitor bar take their own taps, also while the route is edited:
        // a route point under the bar would be one the user never saw.
        if (!m_Painter.IsOnScreen(point)) {
            OnTapAndHold(point);
            return;
        }
    }
    OnTap(point);
}

void CMapApp::OnPointerHold(platform::gdi::Point point)
{
    OnTapAndHold(point);
}

void CMapApp::OnPointerDrag(platform::gdi::Point origin, platform::gdi::Point offset)
{
    // The map moves under a finger that went down on it; a drag over the cells moves nothing.
    if (MonitorsMode() || !m_Painter.IsOnScreen(origin))
        return;
    // The moves of one drag come faster than pictures: each continues from the last.
    m_Painter.ApplyPendingCenter();
    // A map turned by course while it follows the fix has its centre low on the screen; the
    // hold that this move starts puts the centre back in the middle. The first move makes up
    // for that shift, so that the point under the finger stays under it.
    if (GetOptions().Get(optFollowCursor) && m_Painter.GetFollowHold() == 0) {
        const platform::gdi::Rect client = m_Painter.GetClientRect();
        const platform::gdi::Point centre = m_Painter.GetScreenCenter();
        offset.x += centre.x - (client.left + client.right) / 2;
        offset.y += centre.y - (client.top + client.bottom) / 2;
    }
    m_Painter.ScrollBy(offset);
}

void CMapApp::OnPointerWheel(platform::gdi::Point point, int steps)
{
    if (MonitorsMode() || !m_Painter.IsOnScreen(point))
        return;
    // While the view follows the fix the wheel zooms about the fix, which stays where it is
    // drawn, and following goes on; a move of the view would hold it off.
    if (IsFollowingFix()) {
        for (; steps > 0 && m_Painter.GetScaleD() > kMinScaleD; --steps)
            m_Painter.ZoomIn();
        for (; steps < 0 && m_Painter.GetScaleD() < kMaxScaleD; ++steps)
            m_Painter.ZoomOut();
        return;
    }
    for (; steps > 0; --steps) {
        if (m_Painter.GetScaleD() <= kMinScaleD)
            break;
        m_Painter.ApplyPendingCenter();
        m_Painter.ZoomInAt(point);
    }
    for (; steps < 0; ++steps) {
        if (m_Painter.GetScaleD() >= kMaxScaleD)
            break;
        m_Painter.ApplyPendingCenter();
        m_Painter.ZoomOutAt(point);
    }
}

bool CMapApp::IsFollowingFix()
{
    bool fixShown;
    {
        CGlobalLock lock;
        fixShown = m_bFixShown;
    }
    return GetOptions().Get(optFollowCursor) && fixShown && m_Painter.GetFollowHold() == 0;
}

void CMapApp::OnContextMenuKey()
{
    OnContextMenuCommand();
}
