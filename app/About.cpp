// The About box: the program's version and the day it was built.
#include "app/MapApp.h"

#include "foundation/AppVersion.h"
#include "foundation/TranslationDictionary.h"
#include "platform/Paths.h"
#include "platform/controls/MessageBox.h"

namespace {

const wchar_t* Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

constexpr size_t kMaxAboutText = 10000;

} // namespace

std::wstring CMapApp::FormatAboutText()
{
    std::wstring text = Tr(L"Tolmo version");
    text += L" " + platform::FromUtf8(GetAppVersion().Format()) + L"\n";
    text += Tr(L"Built on");
    text += L" " + platform::FromUtf8(GetBuildDate()) + L"\n";
    text += Tr(L"GPS navigation software for PCs, handhelds and smartphones");
    text += L".\n";
    text += Tr(L"Tolmo comes with no warranty: outdoors, always carry a paper map as well.");
    // A translation cannot make the box grow without end.
    if (text.size() > kMaxAboutText)
        text.resize(kMaxAboutText);
    return text;
}

void CMapApp::ShowAbout()
{
    platform::MessageBox(GetDialogOwner(), FormatAboutText(), Tr(L"About"),
                         platform::MB_ICONINFORMATION | platform::MB_OK);
}
