// The desktop's file associations, the freedesktop.org way and for the current user only: a
// MIME type with its file-name pattern in the user's shared-mime-info packages, a desktop
// entry that says which program opens which MIME types, and the user's default application
// per MIME type, and the program's icon in the user's icon theme folder. Every file is
// replaced whole, so a failure leaves the previous one as it was, and writing the same
// registration again leaves the same files. The desktop learns of new MIME packages only
// from its caches: UpdateDesktopDatabases rebuilds the user's.
#pragma once

#include <string>
#include <vector>

namespace platform::shell {

// "$XDG_DATA_HOME" when set and absolute, else "$HOME/.local/share".
std::string DataHome();

// Paths of the three kinds of files.
std::string MimePackagePath(const std::string& packageName); // DataHome()/mime/packages/NAME.xml
std::string DesktopEntryPath(const std::string& desktopId);  // DataHome()/applications/ID
std::string DefaultsListPath();                              // $XDG_CONFIG_HOME/mimeapps.list

// Writes the package `packageName` declaring the MIME type (e.g. "application/x-example")
// with its description and the pattern "*" + extension (e.g. ".abc"). False with the reason
// in error when a name is not acceptable or the file cannot be written.
bool RegisterMimeType(const std::string& packageName, const std::string& mimeType, const std::wstring& extension,
                      const std::wstring& description, std::wstring& error);

// Writes the desktop entry `desktopId` (e.g. "example.desktop") for the program: its name,
// the command line that opens one file with it, its icon (an icon name, none when empty) and
// the MIME types it opens, which are those already listed in the entry plus mimeType.
bool AddDesktopEntryMimeType(const std::string& desktopId, const std::wstring& name, const std::wstring& programPath,
                             const std::string& mimeType, std::wstring& error, const std::string& iconName = {});

// DataHome()/icons/hicolor/SIZExSIZE/apps/NAME.png
std::string IconPath(const std::string& iconName, int size);
// Writes a square PNG icon of that size under the name into the user's icon theme folder
// (the "hicolor" theme every desktop falls back to). False with the reason in error.
bool InstallIcon(const std::string& iconName, int size, const std::string& png, std::wstring& error);

// Rebuilds the user's MIME cache (update-mime-database on DataHome()/mime) and, where that
// tool is installed, the cache of desktop entries (update-desktop-database). The tools run
// without a shell, on our own folders only. A tool that is not installed is no failure: its
// name is added to missing (update-desktop-database is optional and never listed). False
// with the reason in error when a tool ran and failed.
bool UpdateDesktopDatabases(std::vector<std::string>& missing, std::wstring& error);

// Makes the desktop entry the default application for the MIME type; every other line of the
// user's list stays as it was.
bool SetDefaultApplication(const std::string& mimeType, const std::string& desktopId, std::wstring& error);

// The Exec value that runs the program on one file: the program path quoted as the desktop
// entry format requires, followed by the file field code. False for a path that the format
// cannot carry (control characters) or that is not absolute.
bool MakeExecLine(const std::wstring& programPath, std::string& exec);

} // namespace platform::shell
