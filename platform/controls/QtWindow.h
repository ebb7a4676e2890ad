// For the platform layer only: the Qt widget behind a window handle, and back.
#pragma once

#include "platform/controls/Window.h"

#include <QWidget>

namespace platform {

inline QWidget* WidgetOf(HWND window) { return reinterpret_cast<QWidget*>(window); }
inline HWND HandleOf(QWidget* widget) { return reinterpret_cast<HWND>(widget); }

// A window whose client area is smaller than the widget (a dialog less its soft-key bar and
// scroll bar); GetClientRect asks it.
class ClientAreaOwner {
public:
    virtual ~ClientAreaOwner() = default;
    virtual QRect ClientArea() const = 0;
};

// A window whose client points are pixels of a surface made at the screen's device pixel
// ratio (the main window's map) carries that ratio in this property; ClientToScreen divides
// by it.
inline constexpr const char* kClientPixelRatioProperty = "tolmoClientPixelRatio";

} // namespace platform
