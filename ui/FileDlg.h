// The program's own chooser of files and folders: a file-name field, a label with the current
// folder and a list of the folder's sub-folders and matching files. Callers fill a
// FileDlgRequest and call ShowOpenFileDlg or ShowSaveFileDlg; the chosen path comes back in
// the caller's buffer. The current folder is remembered in the settings (the unnamed value of
// the program's key), so every chooser opens where the last one was left.
#pragma once

#include "foundation/RegBase.h"
#include "ui/Control.h"
#include "ui/ListView.h"
#include "ui/MADialog.h"

#include <cstdint>
#include <string>

// Flags of a request.
constexpr uint32_t FDR_EXPLORER = 0x80000;        // always set
constexpr uint32_t FDR_CHOOSE_FOLDER = 0x400000;  // choose a folder instead of a file
constexpr uint32_t FDR_FILE_MUST_EXIST = 0x1000;
constexpr uint32_t FDR_CONFIRM_OVERWRITE = 0x2;

// The buffer length that callers give: a path of up to 260 characters and its terminating zero.
constexpr uint32_t kFileDlgBufferLength = 261;

struct FileDlgRequest {
    HWND owner = nullptr;
    uint32_t size = 0;            // the record's size in bytes
    std::wstring description;     // of the file type, translated by the caller; not shown
    std::wstring mask;            // wildcard patterns separated by ';', e.g. "*.wpt;*.gpx"
    wchar_t* file = nullptr;      // in: the suggested name (may be empty); out: the chosen path
    uint32_t fileLength = 0;      // the buffer's length in characters, its terminating zero included
    void* instance = nullptr;
    uint32_t flags = 0;
};

// Clears the record and fills it: the owner, description, mask and buffer (of
// kFileDlgBufferLength characters); flags FDR_EXPLORER plus the options asked for.
void InitFileDlgRequest(FileDlgRequest& request, HWND owner, const std::wstring& description,
                        const std::wstring& mask, wchar_t* file, bool chooseFolder, bool mustExist,
                        bool confirmOverwrite);

// Run the chooser. On success the chosen path is copied into the buffer and true is returned;
// false when the user cancelled (or the path does not fit the buffer), the buffer unchanged.
// The open variant never asks about overwriting; the save variant asks before it returns an
// existing file. Never call them while holding the global lock.
bool ShowOpenFileDlg(FileDlgRequest& request);
bool ShowSaveFileDlg(FileDlgRequest& request);

enum class FileChoice { Open, OpenExisting, Save, Folder };
// The whole round for callers that want a path: the chooser of the kind asked for, with the
// suggested name; the chosen path, or an empty text when the user cancelled. A save asks
// before it returns an existing file. A suggestion too long for the buffer is left out: half a
// path would suggest a file that is not there. The description is shown as given.
std::wstring ChooseFile(HWND owner, FileChoice kind, const std::wstring& description, const std::wstring& mask,
                        const std::wstring& suggested = std::wstring());

// The common part: runs the one chooser of the program and returns the chosen path, or empty.
std::wstring RunFileDlg(const std::wstring& mask, FileDlgRequest& request, bool save);

// The settings key whose unnamed value holds the current folder. Until one is set, the program's
// key under HKEY_CURRENT_USER is opened for each run.
void SetFileDlgRegistryKey(HKEY key);

class CFileDlg : public CMADialog {
public:
    static constexpr int kCmdOpen = 1000;
    static constexpr int kCmdCancel = 1001;
    // Row parameters.
    static constexpr int kFolderRow = 1;
    static constexpr int kFileRow = 2;
    // The longest name the file-name field takes.
    static constexpr size_t kMaxName = 260;
    // Why a typed name is refused (the dialog stays open and says so).
    static constexpr const wchar_t* kNameTooLong = L"The name is too long.";
    static constexpr const wchar_t* kNameIsFolder = L"This is a folder. Open it in the list, or type a file name.";
    static constexpr const wchar_t* kNameHasSlash =
        L"A file name cannot hold \"/\". Open the folder in the list, then type the name.";
    static constexpr const wchar_t* kNameInvalid = L"This is not a file name.";

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;
    void OnNotify(const platform::NMHDR* header) override;

    // Refills the label, the list and the file-name field for the current folder.
    void FillList();

    // Set by RunFileDlg before each opening.
    void Setup(HKEY key, const std::wstring& mask, const std::wstring& suggested, bool mustExist,
               bool folderMode, bool askOverwrite, size_t maxPath);
    // The chosen path; empty unless the dialog ended with a choice.
    std::wstring GetResult() const { return m_bChosen ? m_Result : std::wstring(); }

    // The folder shown: "" for the root, else an absolute path without a trailing slash.
    std::wstring GetFolder() const { return m_sFolder; }

    CListView& GetList() { return m_List; }
    CEditText& GetNameField() { return m_Name; }
    CText& GetFolderLabel() { return m_FolderLabel; }

private:
    void Finish(HWND dialog, const std::wstring& path);
    // The path that a typed name stands for, or empty when the name cannot be taken as it is;
    // then `refusal` says why (null for an empty name).
    std::wstring PathOfName(const std::wstring& name, const wchar_t** refusal) const;
    // The name of the folder entry with the selection mark ("..", or a sub-folder), or empty.
    std::wstring MarkedFolder() const;
    // Goes into the sub-folder of that name, or up for "..".
    void EnterFolder(const std::wstring& name);

    CListView m_List;
    CEditText m_Name;
    CText m_NameLabel;
    CText m_FolderLabel;
    std::wstring m_Mask;
    std::wstring m_Result;
    bool m_bMustExist = false;
    bool m_bFolderMode = false;
    bool m_bAskOverwrite = false;
    bool m_bChosen = false;
    size_t m_nMaxPath = kFileDlgBufferLength - 1;
    CRegString m_Folder;   // the setting
    std::wstring m_sFolder; // the folder shown
};
