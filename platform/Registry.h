// The settings registry: named, typed values under keys, as the program's settings code expects
// of it. Keys under HKEY_CURRENT_USER live in memory and are kept in one REGEDIT4-style text file,
// "$XDG_CONFIG_HOME/Tolmo/registry.reg", that a person can read and edit. The file is rewritten
// atomically (temporary file, fsync, rename), mode 0600, by a background writer that coalesces
// changes: a change reaches the file within about two seconds, and at exit. When the file is
// read, a line that cannot be parsed is skipped, and so is a last line without its line feed
// (it may have been cut short, and "dword:0000000" would read as a wrong value). Other roots
// (HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT) hold nothing here: their keys do not open.
//
// All functions are thread-safe. Results are the usual registry error codes below.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct RegKey; // opaque
using HKEY = RegKey*;

extern const HKEY HKEY_CLASSES_ROOT;
extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;

// Value types as stored (the numbers are those of the file format's hex(N) form).
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;

constexpr long ERROR_SUCCESS = 0;
constexpr long ERROR_FILE_NOT_FOUND = 2;
constexpr long ERROR_ACCESS_DENIED = 5;
constexpr long ERROR_INVALID_HANDLE = 6;
constexpr long ERROR_INVALID_PARAMETER = 87;
constexpr long ERROR_MORE_DATA = 234;

// Opens an existing key below `parent` (a root or an open key). `subKey` uses backslashes,
// e.g. L"Software\\Ostrand\\Corvexa"; an empty subKey opens `parent` itself again.
// ERROR_FILE_NOT_FOUND when the key does not exist or lies under another root than
// HKEY_CURRENT_USER. The settings file is (re)read when the key is the first one opened since
// start or since RegShutdown, or when $XDG_CONFIG_HOME now points at another file.
long RegOpenKey(HKEY parent, const std::wstring& subKey, HKEY* result);

// Opens the key, creating it when missing. ERROR_ACCESS_DENIED under other roots.
long RegCreateKey(HKEY parent, const std::wstring& subKey, HKEY* result);

// Frees a handle from RegOpenKey or RegCreateKey. Roots are left alone.
long RegCloseKey(HKEY key);

// Reads the value `name` (empty: the key's unnamed value).
// - `type` (may be null) receives the value's type.
// - `data` null: only the type and the byte count (in *size, when size is not null) are returned.
// - `data` not null: *size is the room in bytes. When the value fits, its bytes are copied and
//   *size becomes their count; when it does not, the result is ERROR_MORE_DATA, *size becomes the
//   count needed and `data` is left unspecified.
// ERROR_FILE_NOT_FOUND when the key or the value is missing.
long RegQueryValue(HKEY key, const std::wstring& name, uint32_t* type, void* data, uint32_t* size);

// Stores `size` bytes of `data` as the value `name` with the given type. REG_SZ data is
// UTF-16LE including its terminating zero unit, as the settings code writes it.
long RegSetValue(HKEY key, const std::wstring& name, uint32_t type, const void* data, uint32_t size);

// Writes pending changes to the file now (the calling thread waits for the rename).
void RegFlush();

// Writes pending changes, stops the background writer (joining it) and forgets what was read,
// so that the next RegOpenKey reads the file again. Called at process exit (registered with
// atexit once the writer starts); tests call it between cases. Handles stay valid.
void RegShutdown();

// The path of the file that holds HKEY_CURRENT_USER, as it would be resolved now.
std::string RegistryFilePath();

// How many times the file has been written since start (used to check that writes coalesce).
unsigned RegistryFileWrites();

} // namespace platform
