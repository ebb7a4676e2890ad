// Registration of the program's file types with the desktop, so that a file manager opens
// maps, tracks, waypoints and colour schemes with the program.
#pragma once

#include <string>

// The desktop entry that names the program and the file types it opens.
constexpr const char* kDesktopEntryId = "tolmo.desktop";
// The program's icon as the desktop entry names it, and the size it is installed at.
constexpr const char* kProgramIconName = "tolmo";
constexpr int kProgramIconSize = 64;

// Puts the program's icon into the user's icon theme folder; false when it cannot.
bool InstallProgramIcon();

// The MIME type under which files of the ProgID are registered: "application/x-" and the
// ProgID in lower case ("TolmoMap" gives "application/x-tolmomap").
std::string MimeTypeOfProgId(const std::wstring& progId);

// One file type: the extension (".img") declared as the ProgID's MIME type with its
// description, the program as the one that opens it, and the default for it. False when a
// file could not be written; what was written stays.
bool RegisterFileType(const std::wstring& extension, const std::wstring& description, const std::wstring& progId,
                      const std::wstring& programPath);
