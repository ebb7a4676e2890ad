#include "ui/FileDlg.h"

#include "foundation/Formatting.h"
#include "foundation/TranslationDictionary.h"
#include "platform/Paths.h"
#include "platform/controls/Controls.h"
#include "platform/controls/MessageBox.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

HKEY g_hFileDlgKey = nullptr;

const wchar_t* Tr(const wchar_t* text) { return Translate(GetTranslationDictionary(), text); }

// A name that the list can show as it is: it converts to and from UTF-8 without loss (so the
// path built from the shown text opens this very entry) and holds no control character.
bool ShowableName(const std::string& bytes, std::wstring* name)
{
    *name = platform::FromUtf8(bytes);
    if (platform::ToUtf8(*name) != bytes)
        return false;
    return std::none_of(name->begin(), name->end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; });
}

// A folder the chooser can stand in: the root (""), or an absolute path of plain elements
// without a trailing slash.
bool IsCleanFolder(const std::wstring& folder)
{
    if (folder.empty())
        return true;
    if (folder[0] != L'/')
        return false;
    size_t start = 1;
    while (true) {
        const size_t end = folder.find(L'/', start);
        const std::wstring part = folder.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (part.empty() || part == L"." || part == L".." || part.find(L'\0') != std::wstring::npos)
            return false;
        if (end == std::wstring::npos)
            return true;
        start = end + 1;
    }
}

std::filesystem::path FsPath(const std::wstring& folder)
{
    return std::filesystem::path(platform::ToUtf8(folder.empty() ? std::wstring(L"/") : folder));
}

bool IsFolder(const std::wstring& folder)
{
    std::error_code ec;
    return IsCleanFolder(folder) && std::filesystem::is_directory(FsPath(folder), ec);
}

wchar_t Fold(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

// Wildcard match as the system's file search does it: '*' any run, '?' one character, letters
// compared without case; "*.*" matches every name, with or without a dot.
bool MatchesPattern(const std::wstring& name, const std::wstring& pattern)
{
    if (pattern == L"*.*")
        return true;
    size_t n = 0, p = 0, starP = std::wstring::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::wstring::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

struct Entry {
    std::wstring name;
    bool folder;
};

// The folder's entries that can be shown, in a stable order (by name, ignoring case first), as
// the person expects to find them.
std::vector<Entry> ReadFolder(const std::wstring& folder)
{
    std::vector<Entry> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(FsPath(folder), std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::wstring name;
        // Dot entries are the system's and the programs' hidden files and folders.
        if (!ShowableName(it->path().filename().string(), &name) || name.empty() || name[0] == L'.')
            continue;
        std::error_code dirError;
        entries.push_back(Entry{name, it->is_directory(dirError)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const auto less = [](wchar_t x, wchar_t y) { return Fold(x) < Fold(y); };
        if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), less))
            return true;
        if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(), less))
            return false;
        return a.name < b.name;
    });
    return entries;
}

} // namespace

void SetFileDlgRegistryKey(HKEY key) { g_hFileDlgKey = key; }

void InitFileDlgRequest(FileDlgRequest& request, HWND owner, const std::wstring& description,
                        const std::wstring& mask, wchar_t* file, bool chooseFolder, bool mustExist,
                        bool confirmOverwrite)
{
    request = FileDlgRequest{};
    request.owner = owner;
    request.size = sizeof(FileDlgRequest);
    request.description = description;
    request.mask = mask;
    request.file = file;
    request.fileLength = kFileDlgBufferLength;
    request.flags = FDR_EXPLORER;
    if (chooseFolder)
        request.flags |= FDR_CHOOSE_FOLDER;
    if (mustExist)
        request.flags |= FDR_FILE_MUST_EXIST;
    if (confirmOverwrite)
        request.flags |= FDR_CONFIRM_OVERWRITE;
}

std::wstring ChooseFile(HWND owner, FileChoice kind, const std::wstring& description, const std::wstring& mask,
                        const std::wstring& suggested)
{
    wchar_t buffer[kFileDlgBufferLength] = {};
    if (suggested.size() < kFileDlgBufferLength)
        suggested.copy(buffer, suggested.size());
    const bool folder = kind == FileChoice::Folder;
    const bool save = kind == FileChoice::Save;
    FileDlgRequest request;
    InitFileDlgRequest(request, owner, folder ? std::wstring() : description, folder ? std::wstring() : mask, buffer,
                       folder, kind == FileChoice::OpenExisting, save);
    const bool chosen = save ? ShowSaveFileDlg(request) : ShowOpenFileDlg(request);
    return chosen ? std::wstring(buffer) : std::wstring();
}

void CFileDlg::Setup(HKEY key, const std::wstring& mask, const std::wstring& suggested, bool mustExist,
                     bool folderMode, bool askOverwrite, size_t maxPath)
{
    // Read afresh: with nothing stored, a text kept from an earlier opening (under another
    // settings key) would stand in for the setting.
    m_Folder = CRegString();
    m_Folder.Init(key, L"");
    m_Mask = mask;
    m_Result = suggested;
    m_bMustExist = mustExist;
    m_bFolderMode = folderMode;
    m_bAskOverwrite = askOverwrite;
    m_bChosen = false;
    m_nMaxPath = maxPath;
}

void CFileDlg::InitDialog(HWND dialog)
{
    platform::SetWindowText(dialog, Tr(L"Select file/folder"));
    m_NameLabel.Create(dialog, Tr(L"File name:"));
    m_Name.Create(dialog);
    m_FolderLabel.Create(dialog, L"");
    // A deep folder gives up its start, never the name of the folder shown.
    platform::StaticSetElideLeft(m_FolderLabel.GetWindow(), true);
    m_List.Create(dialog, false);
    m_List.AddColumn(L"Name", 300);
    // With no folder remembered (or one that has gone), the chooser starts in the program's
    // documents folder, where its files are, rather than at the root.
    // It is remembered once the person goes somewhere or chooses: a cancelled chooser changes
    // no setting.
    m_sFolder = m_Folder.Get();
    if (!m_sFolder.empty() && !IsFolder(m_sFolder))
        m_Folder.Set(std::wstring()); // a folder that has gone is forgotten
    if (m_sFolder.empty() || !IsFolder(m_sFolder)) {
        const std::wstring documents = platform::DocumentsFolder();
        m_sFolder = IsFolder(documents) ? documents : std::wstring();
    }
    FillList();
    CreateMenuBar(dialog, kMenuBarPlain);
    SetSoftKey(kSoftKeyLeft, L"Open");
    MapControl(kSoftKeyLeft, kCmdOpen);
    SetSoftKey(kSoftKeyRight, L"Cancel");
    MapControl(kSoftKeyRight, kCmdCancel);
    // Command 1 enters the selected folder: the done button is its place for a finger.
    ShowDoneButton();
    SubclassList(m_List.GetWindow());
}

void CFileDlg::Layout(HWND dialog)
{
    m_nY = 0;
    ResetScroll(dialog);
    PlaceControl(m_NameLabel);
    PlaceControl(m_Name);
    PlaceControl(m_FolderLabel);
    const int width = m_ClientRect.right - m_ClientRect.left;
    const int height = m_ClientRect.bottom - m_nY;
    m_List.Place(0, m_nY, width, height < 0 ? 0 : height);
    platform::SetFocus(m_List.GetWindow());
}

void CFileDlg::FillList()
{
    const HWND list = m_List.GetWindow();
    m_Name.SetText(m_Result);
    platform::ListViewDeleteAllItems(list);

    std::wstring folder = m_sFolder;
    if (!IsFolder(folder)) {
        folder.clear();
        m_sFolder = folder;
        m_Folder.Set(folder);
    }
    int row = 0;
    if (!folder.empty())
        platform::ListViewInsertItem(list, row++, L"[..]", kFolderRow);

    const std::vector<Entry> entries = ReadFolder(folder);
    for (const Entry& e : entries)
        if (e.folder)
            platform::ListViewInsertItem(list, row++, L"[" + e.name + L"]", kFolderRow);

    size_t start = 0;
    while (start <= m_Mask.size()) {
        const size_t end = m_Mask.find(L';', start);
        const std::wstring part = m_Mask.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!part.empty())
            for (const Entry& e : entries)
                if (!e.folder && MatchesPattern(e.name, part))
                    platform::ListViewInsertItem(list, row++, e.name, kFileRow);
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }

    m_FolderLabel.SetText(L"[" + platform::FromHome(folder) + L"/]");
    platform::SetFocus(m_Name.GetWindow());
}

void CFileDlg::OnNotify(const platform::NMHDR* header)
{
    if (!header || header->code != platform::LVN_ITEMCHANGED || header->hwndFrom != m_List.GetWindow())
        return;
    const auto* change = reinterpret_cast<const platform::NMLISTVIEW*>(header);
    const HWND list = m_List.GetWindow();
    if (!(change->uNewState & platform::LVIS_FOCUSED) || change->iItem < 0 ||
        change->iItem >= platform::ListViewGetItemCount(list))
        return;
    if (platform::ListViewGetItemParam(list, change->iItem) == kFileRow)
        m_Name.SetText(platform::ListViewGetItemText(list, change->iItem, 0));
}

std::wstring CFileDlg::PathOfName(const std::wstring& name, const wchar_t** refusal) const
{
    *refusal = nullptr;
    if (name.empty())
        return {};
    if (name.size() > kMaxName) {
        *refusal = kNameTooLong;
        return {};
    }
    if (std::any_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; })) {
        *refusal = kNameInvalid;
        return {};
    }
    std::wstring path;
    if (name[0] == L'/') {
        // An absolute path is the person's choice of any file, taken as typed.
        path = name;
    } else {
        // Anything else is one name in the folder being shown.
        if (name.find(L'/') != std::wstring::npos) {
            *refusal = kNameHasSlash;
            return {};
        }
        if (name == L"." || name == L"..") {
            *refusal = kNameInvalid;
            return {};
        }
        path = m_sFolder + L"/" + name;
    }
    std::error_code ec;
    if (path.back() == L'/' || std::filesystem::is_directory(std::filesystem::path(platform::ToUtf8(path)), ec)) {
        *refusal = kNameIsFolder;
        return {};
    }
    if (path.size() > m_nMaxPath) {
        *refusal = kNameTooLong;
        return {};
    }
    return path;
}

std::wstring CFileDlg::MarkedFolder() const
{
    const HWND list = m_List.GetWindow();
    const int mark = platform::ListViewGetSelectionMark(list);
    if (mark < 0 || platform::ListViewGetItemParam(list, mark) != kFolderRow)
        return {};
    // The row shows "[" + name + "]"; the name itself may hold brackets.
    const std::wstring text = platform::ListViewGetItemText(list, mark, 0);
    if (text.size() < 3 || text.front() != L'[' || text.back() != L']')
        return {};
    return text.substr(1, text.size() - 2);
}

void CFileDlg::EnterFolder(const std::wstring& name)
{
    std::wstring folder = m_sFolder;
    if (name == L"..") {
        const size_t slash = folder.rfind(L'/');
        folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
    } else {
        folder += L"/" + name;
    }
    // A name typed so far goes along into the new folder.
    m_Result = m_Name.GetText();
    m_sFolder = folder;
    m_Folder.Set(folder);
    FillList();
}

void CFileDlg::Finish(HWND dialog, const std::wstring& path)
{
    if (m_Folder.Get() != m_sFolder)
        m_Folder.Set(m_sFolder);
    m_Result = path;
    m_bChosen = true;
    platform::EndDialog(dialog, 0);
}

void CFileDlg::OnCommand(HWND dialog, int command)
{
    const HWND list = m_List.GetWindow();
    // The list selects a row of its own when it gets the focus (so that the keys reach a list
    // of one row, "[..]" of an empty folder). Ok and Open act on a row that the person picked,
    // and on the automatic one only in a folder that offers nothing but the way up and with no
    // name to open; Enter in the list acts on the automatic row too while the name field is
    // empty. Never would a suggested name be dropped for a step up: the chooser opens with the
    // list focused, and Enter at once saves under the name offered, as it always did.
    const bool automatic = platform::ListViewSelectionIsAutomatic(list);
    const bool noName = m_Name.GetText().empty();
    const bool onlyWayUp = platform::ListViewGetItemCount(list) == 1 && noName && !m_bFolderMode && !m_sFolder.empty();
    if (onlyWayUp && (command == kCmdOk || command == kCmdEnter || command == kCmdOpen)) {
        EnterFolder(L"..");
        return;
    }
    const bool picked = !automatic || (command == kCmdEnter && noName);
    if (command == kCmdOk || command == kCmdEnter) {
        const std::wstring name = picked ? MarkedFolder() : std::wstring();
        if (!name.empty()) {
            EnterFolder(name);
            return;
        }
        command = kCmdOpen;
    }
    if (command == kCmdOpen) {
        // "Open" acts on the list while the list has the focus (a folder row was just tapped or
        // reached with the keys), else on the name in the field.
        const std::wstring marked = platform::HasFocus(list) && picked ? MarkedFolder() : std::wstring();
        if (m_bFolderMode) {
            // The folder shown, or the sub-folder selected in it. The root is "/": an empty
            // result would read as a cancel.
            std::wstring folder = m_sFolder;
            if (!marked.empty() && marked != L"..")
                folder += L"/" + marked;
            Finish(dialog, folder.empty() ? std::wstring(L"/") : folder);
            return;
        }
        if (!marked.empty()) {
            EnterFolder(marked);
            return;
        }
        const std::wstring name = m_Name.GetText();
        if (name.empty())
            return;
        const wchar_t* refusal = nullptr;
        const std::wstring path = PathOfName(name, &refusal);
        if (path.empty()) {
            // The dialog stays open; the person is told why.
            if (refusal)
                platform::MessageBox(dialog, Tr(refusal), Tr(L"Select file/folder"), platform::MB_ICONINFORMATION);
            return;
        }
        if (m_bMustExist) {
            if (FileExists(path))
                Finish(dialog, path);
            return;
        }
        if (m_bAskOverwrite && FileExists(path) &&
            platform::MessageBox(dialog, Tr(L"File exists. Overwrite?"), Tr(L"Warning"),
                                 platform::MB_ICONQUESTION | platform::MB_YESNO) != platform::IDYES)
            return;
        Finish(dialog, path);
        return;
    }
    if (command == kCmdCancel) {
        m_Result.clear();
        m_bChosen = false;
        platform::EndDialog(dialog, 0);
    }
}

std::wstring RunFileDlg(const std::wstring& mask, FileDlgRequest& request, bool save)
{
    static CFileDlg dialog;

    HKEY key = g_hFileDlgKey;
    HKEY opened = nullptr;
    if (!key && platform::RegCreateKey(platform::HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &opened) ==
                    platform::ERROR_SUCCESS)
        key = opened;

    // The suggested name ends at its zero, or at the buffer's end when the caller left none.
    std::wstring suggested;
    if (request.file)
        for (uint32_t i = 0; i + 1 < request.fileLength && request.file[i] != L'\0'; ++i)
            suggested += request.file[i];
    const size_t maxPath = request.fileLength > 0 ? request.fileLength - 1 : 0;
    dialog.Setup(key, mask, suggested, (request.flags & FDR_FILE_MUST_EXIST) != 0,
                 (request.flags & FDR_CHOOSE_FOLDER) != 0, save, maxPath);
    dialog.DoModal(request.owner);
    const std::wstring result = dialog.GetResult();
    // The setting borrows the key only while the chooser runs.
    dialog.Setup(nullptr, std::wstring(), std::wstring(), false, false, false, maxPath);
    if (opened)
        platform::RegCloseKey(opened);
    return result;
}

namespace {

bool CopyResult(FileDlgRequest& request, const std::wstring& path)
{
    // A path is copied whole or not at all: a cut one would name another file.
    if (path.empty() || !request.file || path.size() + 1 > request.fileLength)
        return false;
    std::copy(path.begin(), path.end(), request.file);
    request.file[path.size()] = L'\0';
    return true;
}

} // namespace

bool ShowOpenFileDlg(FileDlgRequest& request) { return CopyResult(request, RunFileDlg(request.mask, request, false)); }

bool ShowSaveFileDlg(FileDlgRequest& request) { return CopyResult(request, RunFileDlg(request.mask, request, true)); }
