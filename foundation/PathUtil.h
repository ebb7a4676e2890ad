// Paths are built with "/": joining a folder and a name, splitting a path into its folder and
// its name, and checking that a name taken from a file or the network stays in its folder.
#pragma once

#include <string>

// "folder/name"; no doubled slash when the folder already ends with one; `name` alone when the
// folder is empty.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// The folder part without the trailing slash ("/" for a file at the root, "" for a bare name).
std::wstring GetFolderPart(const std::wstring& path);
// The part after the last slash.
std::wstring GetFileNamePart(const std::wstring& path);
// True for a non-empty single path element: no "/" or "\", not "." or "..", no zero character.
bool IsPlainFileName(const std::wstring& name);
