// Where the program keeps its files: the documents folder, the settings folder and the
// folder of the executable. Everything else builds its paths from these.
#pragma once

#include <string>

namespace platform {

// "$XDG_DOCUMENTS_DIR/Corvexa" when that variable is set, else "$HOME/Documents/Corvexa".
// This is the place of the handheld's "/My Documents/Corvexa".
std::wstring DocumentsFolder();

// "$XDG_CONFIG_HOME" when set and absolute, else "$HOME/.config".
std::string ConfigFolder();

// The folder that holds the running executable (no trailing slash).
std::wstring ProgramFolder();

// UTF-8 <-> UTF-32 wide strings for paths and texts handed to the operating system.
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

} // namespace platform
