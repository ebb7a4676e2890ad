// The persistent picture of a window. Painting and the window's own device context draw
// into it, and the window's widget only shows it, so a status text drawn during a paint
// and the screen read back by a block transfer are both plain pixels here.
//
// Invalidation may come from any thread (the GPS thread and the online worker ask for
// redraws); it is gathered into one invalid rectangle and handed to the user-interface
// thread through Qt's event queue. Everything else is for the user-interface thread.
//
// A window wires it up like this: the invalidate handler runs the window's paint routine
// (which calls BeginPaint, draws and lets the context go); the present handler asks the
// widget to repaint those pixels (update, or repaint for at once); the widget's paintEvent
// only copies the surface with PresentSurface (platform/gdi/QtBridge.h); a resize of the
// widget resizes the surface.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <functional>
#include <memory>

namespace platform::gdi {

class DeviceContext;

class Surface {
public:
    // The picture starts white, like a window with the white background brush, and all
    // invalid, so the first notice asks for the first paint.
    Surface(int width, int height);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int Width() const;
    int Height() const;
    Rect ClientRect() const; // (0, 0, width, height)

    // Keeps the old picture at the top left, fills new parts white and invalidates all.
    void Resize(int width, int height);

    // Any thread. Adds the rectangle (the whole surface when null) to the invalid area and,
    // unless a notice is already on its way, queues one to the user-interface thread.
    void Invalidate(const Rect* rect = nullptr);
    bool HasInvalid() const;
    Rect InvalidRect() const; // empty when nothing is invalid

    // Called on the user-interface thread, through the event queue, after Invalidate:
    // the window should be painted (its owner runs the paint routine, which calls
    // BeginPaint). The rectangle is the invalid area at the time of the call.
    void SetInvalidateHandler(std::function<void(const Rect&)> handler);
    // Called on the user-interface thread when pixels of the surface changed outside a
    // paint, and at the end of a paint with its rectangle: the widget should show them.
    void SetPresentHandler(std::function<void(const Rect&)> handler);

    // A device context over the whole window for drawing outside a paint; what it draws
    // is shown at once. Destroying it gives it back.
    std::unique_ptr<DeviceContext> GetDC();
    // Starts a paint: paintRect gets the bounding box of the invalid area, which becomes
    // valid; the context draws only inside it. Destroying the context ends the paint and
    // shows the rectangle.
    std::unique_ptr<DeviceContext> BeginPaint(Rect* paintRect);

    Color GetPixel(int x, int y) const; // kInvalidColor outside

    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace platform::gdi
