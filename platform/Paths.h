// Where the program keeps its files: the documents folder, the settings folder and the
// folder of the executable. Everything else builds its paths from these.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// "Corvexa" in the documents folder, found as the desktop finds it: "$XDG_DOCUMENTS_DIR" when
// set and absolute, else the XDG_DOCUMENTS_DIR line of "user-dirs.dirs" in the settings
// folder (a localised desktop has "$HOME/Dokumente" there), else "$HOME/Documents". This is
// the place of the handheld's "/My Documents/Corvexa". Nothing is created.
std::wstring DocumentsFolder();

// The path as a person knows it: the home folder and what lies in it from "~" ("~/Documents"),
// anything else as it is.
std::wstring FromHome(const std::wstring& path);

// Makes the folder and the folders above it where missing; true when the folder is there.
bool CreateFolders(const std::wstring& folder);

// "$XDG_CONFIG_HOME" when set and absolute, else "$HOME/.config".
std::string ConfigFolder();

// The folder that holds the running executable (no trailing slash).
std::wstring ProgramFolder();

// UTF-8 <-> UTF-32 wide strings for paths and texts handed to the operating system.
std::string ToUtf8(const std::wstring& text);
// Appends the UTF-8 bytes of one code point (at most 0x10FFFF, no surrogate).
void AppendUtf8(uint32_t code, std::string& out);
std::wstring FromUtf8(const std::string& text);

} // namespace platform
