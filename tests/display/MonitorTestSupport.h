// Recording stand-ins for what monitors talk to: a painter that keeps every call, a menu that
// keeps its items, and a settings key in a temporary home.
#pragma once

#include "display/IListAcceptor.h"
#include "display/IMonitorPainter.h"
#include "platform/Registry.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Labels and values are copied, but a cell only points to the bitmap of its monitor, so the
// monitor must still be alive when a test looks at it. The texts passed in must not be null.
struct RecordingPainter : IMonitorPainter {
    struct Cell {
        std::wstring label, value;
        bool changed;
        CMonitorBitmap* bitmap;
    };
    std::vector<Cell> cells;
    std::vector<std::wstring> lines;
    std::vector<platform::gdi::Rect> bars;
    platform::gdi::Size size{120, 40};

    void PaintMonitor(CMonitorBitmap& bitmap, const wchar_t* label, const wchar_t* value, bool changed) override
    {
        cells.push_back(Cell{label, value, changed, &bitmap});
    }
    void PaintTextLine(const wchar_t* text) override { lines.push_back(text); }
    platform::gdi::Size GetMonitorSize() override { return size; }
    void PaintBar(const platform::gdi::Rect& rect) override { bars.push_back(rect); }
    void SetMonitorRect(const platform::gdi::Rect&, bool) override {}

    // Needs at least one painted cell. The reference may become invalid at the next PaintMonitor,
    // when the vector grows.
    const Cell& Last() const { return cells.back(); }
};

struct RecordingMenu : IListAcceptor {
    std::vector<std::pair<std::wstring, int>> items;
    void AddItem(const wchar_t* text, int id) override { items.emplace_back(text, id); }
    void UpdateSelectedItem(const wchar_t*) override {}
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const auto& item : items)
            ids.push_back(item.second);
        return ids;
    }
};

// The application's settings key under a temporary home, closed and forgotten at the end.
class SettingsKey {
public:
    // The temporary home is a member and so exists before this body opens the key.
    SettingsKey() { EXPECT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key_), platform::ERROR_SUCCESS); }
    // The key is closed before the registry is shut down. The temporary home goes last, as members
    // are destroyed after this body.
    ~SettingsKey()
    {
        platform::RegCloseKey(key_);
        platform::RegShutdown();
    }
    platform::HKEY get() const { return key_; }
    // Asks for the size first and then for the bytes. A missing value gives an empty vector, the
    // same as a stored value of no length.
    std::vector<uint8_t> Stored(const std::wstring& name, uint32_t* type = nullptr) const
    {
        uint32_t size = 0;
        if (platform::RegQueryValue(key_, name, type, nullptr, &size) != platform::ERROR_SUCCESS)
            return {};
        std::vector<uint8_t> b(size);
        platform::RegQueryValue(key_, name, type, b.data(), &size);
        return b;
    }
    void Put(const std::wstring& name, const std::vector<uint8_t>& bytes) const
    {
        platform::RegSetValue(key_, name, platform::REG_BINARY, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

private:
    TempHome home_;
    platform::HKEY key_ = nullptr;
};
