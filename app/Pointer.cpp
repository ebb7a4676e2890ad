// The pointer on the map: what a finger, a stylus or the mouse does to the view. The main
// window turns touch and mouse events into taps, holds, drags and wheel steps; here they
// become the view's moves and the tap dispatch of the commands.
#include "app/MapApp.h"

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
    m_Painter.ScrollBy(offset);
}

void CMapApp::OnPointerWheel(platform::gdi::Point point, int steps)
{
    if (MonitorsMode() || !m_Painter.IsOnScreen(point))
        return;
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

void CMapApp::OnContextMenuKey()
{
    OnContextMenuCommand();
}
