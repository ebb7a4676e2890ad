// The command list of a menu tree: every command appended to the tree, with its text, in menu
// order. The main menu's list is the catalogue that screen buttons are bound from, and it keeps
// the buttons' commands in the setting "ScreenButtons" (16-bit command ids, little-endian, in
// button order).
#pragma once

#include "platform/Registry.h"
#include "platform/controls/Window.h"
#include "platform/gdi/GdiTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IButtonPainter;

class CCommandList {
public:
    struct CCommand {
        std::wstring m_Text;
        int m_nId = 0;
    };

    // The buttons that a first start (or a damaged setting) gets, when the menu has them.
    static constexpr int kFullScreen = 4121;
    static constexpr int kZoomOut = 4104;
    static constexpr int kZoomIn = 4103;

    CCommandList();
    ~CCommandList();
    CCommandList(const CCommandList&) = delete;
    CCommandList& operator=(const CCommandList&) = delete;

    void SetRegistryKey(platform::HKEY key);
    void AddCommand(int id, const std::wstring& text);
    // Forgets every command and button (the settings key stays); nothing is saved.
    void Clear();
    // The first command with the id becomes the next button; an id not in the list is ignored.
    void AssignButton(int id);
    // Reads "ScreenButtons" and assigns its commands; then tops the buttons up with Full
    // screen, Zoom out and Zoom in up to three. A missing or damaged value gives those three.
    void LoadButtons();
    void SaveButtons() const;
    // Lets the user pick the button's command from a pop-up menu of every command, opened at
    // the point of the window's client area. True when a command was chosen (and saved).
    bool ChooseButtonCommand(int button, platform::gdi::Point point, platform::HWND window);

    // Hands every button, in number order, to the painter; isDisabled tells by command id.
    void PaintButtons(IButtonPainter& painter, const std::function<bool(int id)>& isDisabled) const;

    const std::vector<CCommand>& GetCommands() const;
    // Button number -> {text, command id}.
    const std::map<int, CCommand>& GetButtons() const;

private:
    struct CData;
    std::unique_ptr<CData> m_pData;
};
