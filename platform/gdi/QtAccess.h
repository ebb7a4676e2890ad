// For the display benchmark, which draws what the layer drew with QPainter directly: the Qt
// objects behind the layer's fonts and icons, and the pen the layer strokes a pen's lines
// with. Nothing else uses this.
#pragma once

#include "platform/gdi/GdiObjects.h"

#include <QFont>
#include <QImage>
#include <QPen>

namespace platform::gdi {

const QFont& QtFontOf(const Font& font);
const QImage& QtImageOf(const Icon& icon);
// Wide solid pens: flat-capped, bevel-joined (the layer adds the round ends and joins itself);
// other pens as Qt draws them.
const QPen& QtStrokePenOf(const Pen& pen);
QBrush QtBrushOf(const Brush& brush);

} // namespace platform::gdi
