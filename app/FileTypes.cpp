#include "app/FileTypes.h"

#include "app/MapApp.h"
#include "foundation/TranslationDictionary.h"
#include "platform/Paths.h"
#include "platform/resources/Resources.h"
#include "platform/shell/Shell.h"

#include <cwctype>
#include <string>
#include <vector>

std::string MimeTypeOfProgId(const std::wstring& progId)
{
    std::wstring lower;
    for (wchar_t c : progId)
        lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return "application/x-" + platform::ToUtf8(lower);
}

bool InstallProgramIcon()
{
    const auto png = platform::FindResource("program/tolmo.png");
    if (!png)
        return false;
    std::wstring error;
    return platform::shell::InstallIcon(kProgramIconName, kProgramIconSize,
                                        std::string(reinterpret_cast<const char*>(png->data()), png->size()), error);
}

bool RegisterFileType(const std::wstring& extension, const std::wstring& description, const std::wstring& progId,
                      const std::wstring& programPath)
{
    const std::string mime = MimeTypeOfProgId(progId);
    // The package is named after the MIME type's subtype, one per file type.
    const std::string package = mime.substr(mime.find('/') + 1);
    std::wstring error;
    // Each step goes on even when one before failed: a type that cannot be described can
    // still get the program as its opener where the desktop already knows it.
    bool ok = platform::shell::RegisterMimeType(package, mime, extension, description, error);
    ok = platform::shell::AddDesktopEntryMimeType(kDesktopEntryId, L"Tolmo", programPath, mime, error,
                                                  kProgramIconName) &&
         ok;
    ok = platform::shell::SetDefaultApplication(mime, kDesktopEntryId, error) && ok;
    return ok;
}

void CMapApp::RegisterFileTypes()
{
    struct Row {
        const wchar_t* extension;
        const wchar_t* progId;
        const wchar_t* description;
    };
    static const Row kTypes[] = {
        {L".img", L"TolmoMap", L"Tolmo map file"},
        {L".plt", L"TolmoTrack", L"Tolmo track file"},
        {L".wpt", L"TolmoWaypoints", L"Tolmo waypoints file"},
        {L".qxc", L"TolmoColors", L"Tolmo colors file"},
    };
    InstallProgramIcon();
    for (const Row& row : kTypes)
        RegisterFileType(row.extension, row.description, row.progId, m_ModulePath);
    // The desktop reads MIME types from its caches only: rebuilt now, the types take effect
    // at once. Without the tool they wait until the desktop rebuilds them itself; that is
    // said once, as it stays so until the tool is installed.
    std::vector<std::string> missing;
    std::wstring error;
    platform::shell::UpdateDesktopDatabases(missing, error);
    if (!missing.empty() && !m_bDesktopToolMissingSaid) {
        m_bDesktopToolMissingSaid = true;
        AddPendingMessage(platform::FromUtf8(missing.front()) + L": " +
                          Translate(GetTranslationDictionary(),
                                    L"not installed; the file types take effect when the desktop next reads them."));
    }
}
