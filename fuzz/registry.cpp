// Reads the bytes as the settings file, then checks that what was read is written back as a
// file that reads the same: a second write of it must give the very same text.
#include "platform/Registry.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/FuzzFile.h"

using namespace platform;

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opens the program's key, reads a few values and stores the marker that forces a rewrite.
void Touch(uint32_t marker)
{
    HKEY key = nullptr;
    if (RegCreateKey(HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key) != ERROR_SUCCESS)
        std::abort();
    for (const wchar_t* name : {L"", L"CoordinateFormat", L"Language", L"Marker"}) {
        uint32_t type = 0, size = 0;
        if (RegQueryValue(key, name, &type, nullptr, &size) == ERROR_SUCCESS) {
            std::string buffer(size, '\0');
            if (RegQueryValue(key, name, &type, buffer.data(), &size) != ERROR_SUCCESS)
                std::abort();
        }
    }
    RegSetValue(key, L"Marker", REG_DWORD, &marker, 4);
    RegCloseKey(key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        std::filesystem::create_directories(fuzz::Folder() / "Tolmo");
        ::setenv("HOME", fuzz::Folder().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", fuzz::Folder().c_str(), 1);
        return true;
    }();
    (void)once;
    const std::string file = RegistryFilePath();
    fuzz::WriteFile(file, data, size);
    RegShutdown();
    Touch(1);
    RegShutdown();
    const std::string written = Slurp(file);
    Touch(2);
    Touch(1);
    RegShutdown();
    if (Slurp(file) != written)
        std::abort(); // the file read back did not hold what was written
    return 0;
}
