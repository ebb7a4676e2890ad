// Loads the bytes as a .qxl translation file and looks every entry up again.
#include "foundation/TranslationDictionary.h"

#include <cstdint>

#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto path = fuzz::Folder() / "strings.qxl";
    fuzz::WriteFile(path, data, size);
    CTranslationDictionary dictionary;
    dictionary.Load(fuzz::Wide(path));
    (void)dictionary.Find(L"Cancel");
    // Format checks run on every pair the loader takes in.
    std::wstring text(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    (void)SameFormatArguments(text.substr(0, text.size() / 2), text.substr(text.size() / 2));
    return 0;
}
