/*
 * Translates a Qt key into a virtual-key code, by offset for the digit, letter and function-key
 * runs and by a switch for the rest, where several Qt keys may share one code.
 */
#include "platform/controls/KeyCodes.h"

#include <Qt>

namespace platform {

int VirtualKeyFromQtKey(int qtKey)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 0x30 + (qtKey - Qt::Key_0);
    // Both runs have the same order without gaps, so the offset carries over: Qt::Key_C is 2 past
    // Qt::Key_A and gives 0x41 + 2 = 0x43.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 0x41 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return VK_RETURN;
    case Qt::Key_Escape:
    case Qt::Key_Back:
        return VK_ESCAPE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    // These four share the codes of F1 to F4 above, so callers can't tell them apart.
    case Qt::Key_Context1: return VK_F1;
    case Qt::Key_Context2: return VK_F2;
    case Qt::Key_Call: return VK_F3;
    case Qt::Key_Hangup: return VK_F4;
    case Qt::Key_Asterisk: return VK_STAR;
    case Qt::Key_NumberSign: return VK_POUND;
    case Qt::Key_VolumeDown: return VK_VOLUME_DOWN;
    case Qt::Key_VolumeUp: return VK_VOLUME_UP;
    default: return 0;
    }
}

} // namespace platform
