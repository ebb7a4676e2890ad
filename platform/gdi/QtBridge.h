// For the rest of the platform layer only (the window, image decoding): the Qt side of
// surfaces and bitmaps. Code outside platform/ never includes this.
#pragma once

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Surface.h"

#include <QImage>
#include <QPainter>
#include <QRect>

namespace platform::gdi {

// The picture of a surface (QImage::Format_RGB32). Draw from it, never keep a copy: a copy
// would make the next drawing call copy the whole picture.
const QImage& SurfaceImage(const Surface& surface);

// Shows the area of the surface at the same place on a widget, from its paintEvent. The area
// is in the widget's (logical) pixels; a surface made at `ratio` surface pixels per logical
// pixel (a screen's device pixel ratio) is shown one surface pixel per device pixel.
void PresentSurface(const Surface& surface, QPainter& widgetPainter, const QRect& area, double ratio = 1.0);

// A bitmap with the picture's pixels; transparent pixels become black, as in a bitmap
// decoded by the handheld's image loader. null for a null picture.
BitmapPtr BitmapFromImage(const QImage& image);

} // namespace platform::gdi
