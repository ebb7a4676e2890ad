/*
 * Hands out the Qt objects held inside the layer's own; the references last only as long as the
 * object they came from.
 */
#include "platform/gdi/QtAccess.h"

#include "platform/gdi/detail/GdiImpl.h"

namespace platform::gdi {

const QFont& QtFontOf(const Font& font) { return font.impl().font; }
const QImage& QtImageOf(const Icon& icon) { return icon.impl().image; }
const QPen& QtStrokePenOf(const Pen& pen)
{
    return pen.impl().disc.empty() ? pen.impl().pen : pen.impl().segmentPen;
}
QBrush QtBrushOf(const Brush& brush) { return brush.impl().brush; }

} // namespace platform::gdi
