/*
 * Turns an azimuth into two long screen lines that leave the fix at slightly different angles.
 */
#include "display/SunLine.h"

#include "display/GDIPainter.h"

#include <algorithm>
#include <cmath>

void PaintSunAzimuth(CGDIPainter& painter, const GeoPoint& fix, double azimuth)
{
    if (!std::isfinite(azimuth))
        return;
    constexpr double kPi = 3.14159265358979323846;
    // The rotation comes in tenths of a degree: azimuth 90 with rotation 300 gives 60 degrees.
    const double angle = (azimuth - painter.GetRotationAngle() / 10.0) * kPi / 180.0;
    const CGDIPainter::Rect view = painter.GetClientRect();
    const double length = 10.0 * std::max(view.Width(), view.Height());
    const CGDIPainter::Point from = painter.GeoToScreen(fix);
    // Far ends stay within what screen coordinates can hold.
    auto clamp = [](double v) { return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9)); };
    // Pi / 675 is about 0.27 degrees to each side.
    for (const double a : {angle + kPi / 675.0, angle - kPi / 675.0}) {
        painter.StartPolyline(kTypeSunAzimuth, nullptr);
        painter.AddScreenPoint(from.x, from.y);
        // Screen y grows downward, so the cosine is subtracted and angle 0 points up.
        painter.AddScreenPoint(clamp(from.x + length * std::sin(a)), clamp(from.y - length * std::cos(a)));
        painter.FinishObject();
    }
}
