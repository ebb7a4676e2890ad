// The program's main window: one top-level window titled with the product name, showing a
// drawing surface above its menu bar of two soft keys (platform/menu), with timers,
// activation, keys and messages that any thread may post. Every notice reaches the owner's handler on the user-interface
// thread, the way a window procedure receives its messages.
#pragma once

#include "platform/controls/Window.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::gdi {
class Surface;
}

namespace platform::window {

// Private messages of the main window.
constexpr unsigned kMsgHibernate = 1023;   // the system asks to free memory
constexpr unsigned kMsgPhoneStatus = 2980; // the phone status changed

class CMainWindow;

// What the window hands to its owner. Every call runs on the user-interface thread.
class IWindowHandler {
public:
    // The window exists (not yet shown). False makes the creation fail.
    virtual bool OnCreate(CMainWindow& window) = 0;
    // The window is going away; the message loop should end (PostQuitMessage).
    virtual void OnDestroy() = 0;
    // The user or the window manager asks to close the window. The owner ends the program
    // its own orderly way (stopping what runs, then DestroyWindow).
    virtual void OnClose() = 0;
    virtual void OnActivate(bool active) = 0;
    // Part of the surface is invalid: paint it (Surface::BeginPaint).
    virtual void OnPaint() = 0;
    // A virtual-key code (platform/controls/KeyCodes.h).
    virtual void OnKeyDown(int virtualKey) = 0;
    virtual void OnCommand(int id) = 0;
    virtual void OnTimer(int id) = 0;
    // A message posted with PostMessage (the private messages among them).
    virtual void OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;

    // The pointer on the map surface, touch and mouse alike, at client points of the surface
    // (platform/window/GestureRecognizer.h has the thresholds). A tap: pressed and let go
    // without moving. A hold: pressed still for about half a second, or the right button.
    // A drag: the pointer moved by offset since the last call, in a press that began at
    // origin; no tap follows it. Wheel steps: positive away from the user. The context-menu
    // key names no point: the owner takes its own point of action.
    virtual void OnPointerTap(platform::gdi::Point) {}
    virtual void OnPointerHold(platform::gdi::Point) {}
    virtual void OnPointerDrag(platform::gdi::Point /*origin*/, platform::gdi::Point /*offset*/) {}
    virtual void OnPointerWheel(platform::gdi::Point, int /*steps*/) {}
    virtual void OnContextMenuKey() {}

protected:
    ~IWindowHandler() = default;
};

class CMainWindow {
public:
    CMainWindow(std::wstring title, IWindowHandler& handler);
    // Destroys the window if still there (without calling OnDestroy a second time).
    ~CMainWindow();
    CMainWindow(const CMainWindow&) = delete;
    CMainWindow& operator=(const CMainWindow&) = delete;

    // Makes the window and calls OnCreate; false (window gone again) when that refuses.
    // A Qt application object must exist (EnsureGuiApplication).
    bool Create(int width = 480, int height = 640);
    // The size the program's window starts at: the asked size where the screen's work area
    // holds it (a window on a desktop), else the whole work area, as a window of default
    // size gets on a handheld's screen of 240x320 or 800x480. A Qt application must exist.
    static platform::gdi::Size StartSize(int width, int height);
    void Show();
    bool IsCreated() const;
    // Hides and deletes the window after calling OnDestroy once; later calls do nothing.
    void DestroyWindow();

    std::wstring GetTitle() const { return m_Title; }
    // The surface that the map is drawn on (null before Create and after DestroyWindow).
    platform::gdi::Surface* GetSurface();
    // The window's rectangle in screen coordinates.
    platform::gdi::Rect GetWindowRect() const;
    bool IsActive() const;
    // Shown and not hidden again (it may be minimised or covered: IsObscured).
    bool IsVisible() const;
    // True once the window was shown and is now out of sight: minimised, hidden or, as far
    // as the window system tells, fully covered. A window not yet shown is not obscured (it
    // paints ahead into its surface). When it comes back into sight the whole surface is
    // invalidated, the way an uncovered window is asked to paint.
    bool IsObscured() const;
    // The density of the surface's pixels in dots per inch. The surface has the screen's
    // device pixels (on a panel that Qt scales by 2 it is twice the window's size), so this is
    // the screen's logical dots per inch times its device pixel ratio. Client points of the
    // window, the pointer's among them, are surface pixels too.
    double GetPixelDensity() const;
    // Raises the window and asks the window manager to activate it.
    void BringToFront();
    // In full screen the soft keys are gone, but F1 and F2 still press them.
    void SetFullScreen(bool fullScreen);
    bool IsFullScreen() const;
    // In full screen: how far the surface now reaches past the place on the screen it had
    // before, to the right (x) and at the bottom (y), in surface pixels; (0, 0) otherwise.
    // What was anchored to the surface's bottom right corner keeps its place on the screen
    // when it moves in by this much.
    platform::gdi::Point GetFullScreenGain() const;

    // Timers: OnTimer(id) every `ms` until KillTimer; setting an id again restarts it.
    void SetTimer(int id, int ms);
    void KillTimer(int id);

    // Any thread. The message reaches OnMessage on the user-interface thread, in the order
    // posted; messages still queued when the window goes are dropped.
    void PostMessage(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Any thread. OnCommand(id) on the user-interface thread.
    void PostCommand(int id);

    // The window as the controls and menus address it (parent of the menu bar, owner of
    // message boxes); null before Create and after DestroyWindow.
    platform::HWND GetHwnd() const;
    // The menu bar that sits along the bottom: the surface keeps clear of it.
    void SetMenuBar(platform::HWND bar);
    platform::HWND GetMenuBar() const;

    // The window's pixels as they are on the screen, the menu bar included, as PNG.
    bool GrabToPng(const std::string& path) const;

    struct Impl;

private:
    friend void CloseOnTerminationSignals(CMainWindow& window);
    std::wstring m_Title;
    IWindowHandler& m_Handler;
    std::unique_ptr<Impl> m_Impl;
};

// Runs the user-interface thread's message loop until PostQuitMessage; returns its code.
int RunMessageLoop();
void PostQuitMessage(int code);

// From now on SIGTERM, SIGINT and SIGHUP reach the window as a close request (OnClose on
// the user-interface thread), so that a session logout or a kill ends the program in order.
void CloseOnTerminationSignals(CMainWindow& window);

// Runs fn on the user-interface thread and waits for it (directly when called there).
// The caller must not hold a lock that the user-interface thread may wait for.
void InvokeOnUiThread(const std::function<void()>& fn);

} // namespace platform::window
