// Key maps: which key runs which command. Every command item of a menu tree registers a
// binding (without a key) with the key map of the tree's root, so any command the menu offers
// can be bound to a key. The main menu's key map translates the key presses of the main
// window into commands and is stored as the setting "Keymap".
#pragma once

#include "display/IListAcceptor.h"
#include "platform/Registry.h"

#include <cstdint>
#include <string>
#include <vector>

using platform::HKEY;

class CKeymap : public IListAcceptor2Acceptor {
public:
    struct CBinding {
        int32_t m_nSeq = 0;      // program-wide registration number: the row of a key list
        int32_t m_nKey = 0;      // virtual-key code; 0 means no key
        uint16_t m_nCommand = 0;
        std::wstring m_Name;     // the command's text as the menu shows it
    };

    // The commands that the arrows and Enter run with the fixed navigation keys, and the
    // default bindings.
    static constexpr int kScrollLeft = 4105;
    static constexpr int kScrollRight = 4106;
    static constexpr int kScrollUp = 4107;
    static constexpr int kScrollDown = 4108;
    static constexpr int kClick = 4109;
    static constexpr int kDebugMode = 4142; // the unbound 'D' key toggles it

    // Appends a binding without a key (a command registered twice has two bindings).
    void AddCommand(int id, const std::wstring& name);
    // Forgets every binding (the settings key stays); nothing is saved.
    void Clear() { m_Bindings.clear(); }
    // Gives the first binding of the command the key, without saving; false when key <= 0 or
    // the command has no binding.
    bool Bind(int command, int key);
    // The key moves to the command: every binding holding it loses it, every binding of the
    // command gets it; then the key map is saved.
    void Assign(int command, int key);
    // The command for a key press, or -1.
    int TranslateKey(int key) const;

    // Writes "Keymap": per binding in order, the command (16 bits) and the key (32 bits),
    // little-endian. A key map without bindings writes nothing.
    void Save() const;
    // Reads "Keymap" (or "KeymapDef" when that is missing, empty or damaged) and binds it;
    // when nothing could be bound, binds the arrows and Enter to their defaults.
    void Load();

    // Every binding as a row of two cells: key name and command name, the command as the
    // row's parameter, the registration number as the requested row.
    void ListBindings(IListAcceptor2& acceptor) const;
    // Rewrites the acceptor's current row for the command.
    void FillItem(int id, IListAcceptor2& acceptor) override;

    void SetRegistryKey(HKEY key) { m_hKey = key; }
    // While set (Monitors mode), the arrows and Enter scroll and click whatever is bound.
    void SetFixedNavigationKeys(bool fixed) { m_bFixedNavigationKeys = fixed; }
    bool GetFixedNavigationKeys() const { return m_bFixedNavigationKeys; }

    const std::vector<CBinding>& GetBindings() const { return m_Bindings; }

private:
    // Binds the records of a "Keymap" value; whether any Bind succeeded.
    bool BindRecords(const std::vector<uint8_t>& data);
    void BindDefaults();

    std::vector<CBinding> m_Bindings;
    HKEY m_hKey = nullptr;
    bool m_bFixedNavigationKeys = false;
};

// The text that shows a key: empty for 0, the digit for '0'..'9', "action" for Enter, "left",
// "up", "right", "down" for the arrows, "*" and "#" for the keypad's star and pound keys, and
// "#" with the decimal code for any other key.
std::wstring KeyName(int key);

// The key code under which a key press is bound: the virtual-key code itself.
int NormalizeKeyCode(int key);
