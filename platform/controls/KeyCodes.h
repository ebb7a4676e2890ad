// Virtual-key codes: the numbers that key presses carry through the program, that key maps
// store in the settings ("Keymap") and that dialogs translate into commands. Qt's keys are
// turned into them by one fixed table, so a stored key map means the same keys on every run.
#pragma once

namespace platform {

constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;   // Enter, the action key of a keypad device
constexpr int VK_ESCAPE = 0x1B;   // Escape, the Back key of a keypad device
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;    // page up
constexpr int VK_NEXT = 0x22;     // page down
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A, the characters themselves.
constexpr int VK_F1 = 0x70;       // the left soft key of a keypad device
constexpr int VK_F2 = 0x71;       // the right soft key
constexpr int VK_F3 = 0x72;       // talk
constexpr int VK_F4 = 0x73;       // end
constexpr int VK_STAR = 0x77;     // the keypad's star key (F8)
constexpr int VK_POUND = 0x78;    // the keypad's pound key (F9)
constexpr int VK_VOLUME_DOWN = 0xAE;
constexpr int VK_VOLUME_UP = 0xAF;

// The virtual-key code of a Qt key (a Qt::Key value), or 0 for a key that has none (modifier
// keys, dead keys, keys the program never binds). Keypad digits and Enter give the same codes
// as the main keys; '*' and '#' give the star and pound keys, whichever key typed them; F1 to
// F24 give 0x70 to 0x87 (F8 and F9 are the star and pound codes, as on a keypad device).
int VirtualKeyFromQtKey(int qtKey);

} // namespace platform
