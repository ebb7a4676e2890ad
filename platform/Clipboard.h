// The system clipboard, for placing a text that the user copies (an online address).
#pragma once

#include <string>

namespace platform {

// Replaces the clipboard's content with the 8-bit text (UTF-8). False when there is no
// clipboard to open (no user-interface application in this process). Call it on the
// user-interface thread.
bool SetClipboardText(const std::string& text);

// The clipboard's text as UTF-8; empty when there is none or no clipboard.
std::string GetClipboardText();

} // namespace platform
