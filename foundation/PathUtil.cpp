/*
 * Joins and splits paths as plain text at the last "/", without touching the file system.
 */
#include "foundation/PathUtil.h"

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == L'/')
        return folder + name;
    return folder + L"/" + name;
}

std::wstring GetFolderPart(const std::wstring& path)
{
    size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos)
        return std::wstring();
    // For "/a" the general case would give an empty string, the same as for a bare name.
    if (slash == 0)
        return L"/";
    return path.substr(0, slash);
}

std::wstring GetFileNamePart(const std::wstring& path)
{
    size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool IsPlainFileName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    // The zero is appended as a character because a string built from a literal stops there.
    return name.find_first_of(std::wstring(L"/\\") + L'\0') == std::wstring::npos;
}
