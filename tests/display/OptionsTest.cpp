// The boolean options with their cells: defaults, stored bytes, toggling through the menu
// command and through the cell, and the cells made for the monitor bar.
#include "display/Monitors.h"
#include "display/OptionMonitor.h"
#include "foundation/Options.h"
#include "tests/display/MonitorTestSupport.h"

#include <map>

// An id that was not registered reads as false. Toggling it returns false, calls no menu callback
// and leaves nothing in the key.
TEST(Options, DefaultsOnAnEmptyKeyAndUnknownIds)
{
    SettingsKey key;
    COptions options;
    options.Init(key.get());
    options.AddStandardOptions(true);
    EXPECT_EQ(options.GetIds().size(), 46u);
    EXPECT_EQ(options.GetIds().front(), optFollowCursor);
    EXPECT_EQ(options.GetIds().back(), optDirectPaint);
    const std::map<int, bool> expected = {
        {optFollowCursor, true}, {optShowAreaAsOutline, false}, {optMonitorsMode, false},
        {optKeepDeviceOn, true}, {optLargeFonts, true},          {optHideCacheTiles, false},
        {optLowMemory, true},    {optDirectPaint, false},         {optConnect, true}};
    for (const auto& [id, value] : expected)
        EXPECT_EQ(options.Get(id), value) << id;
    EXPECT_EQ(options.GetDisplayName(optShowAreaAsOutline), L"Show outline only");

    EXPECT_FALSE(options.Get(4117));
    int checks = 0;
    EXPECT_FALSE(options.Toggle(4117, [&](int, bool) { ++checks; }));
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(key.Stored(L"4117").empty());
}

// Toggle stores one byte at once, 1 for on and 0 for off, so a second COptions on the same key
// starts with those values instead of the defaults.
TEST(Options, ToggleWritesTheByteAndTheStoredByteWinsNextTime)
{
    SettingsKey key;
    {
        COptions options;
        options.Init(key.get());
        options.AddStandardOptions(false);
        std::map<int, bool> menu;
        EXPECT_TRUE(options.Toggle(optHideCacheTiles, [&](int id, bool on) { menu[id] = on; }));
        EXPECT_TRUE(options.Get(optHideCacheTiles));
        EXPECT_EQ(menu, (std::map<int, bool>{{optHideCacheTiles, true}}));
        uint32_t type = 0;
        EXPECT_EQ(key.Stored(L"Hide cache tiles", &type), std::vector<uint8_t>{1});
        EXPECT_EQ(type, platform::REG_BINARY);
        EXPECT_TRUE(options.Toggle(optFollowCursor));
        EXPECT_EQ(key.Stored(L"FollowCursor"), std::vector<uint8_t>{0});
    }
    key.Put(L"LargeFontsDef", {1}); // a preset default counts when nothing is stored
    COptions next;
    next.Init(key.get());
    next.AddStandardOptions(false);
    EXPECT_TRUE(next.Get(optHideCacheTiles));
    EXPECT_FALSE(next.Get(optFollowCursor));
    EXPECT_TRUE(next.Get(optLargeFonts));

    std::vector<std::pair<int, bool>> all;
    // The callback runs once for each option in the order of registration, so the first entry is
    // optFollowCursor with its stored false.
    next.UpdateMenuChecks([&](int id, bool on) { all.emplace_back(id, on); });
    ASSERT_EQ(all.size(), 46u);
    EXPECT_EQ(all[0], std::make_pair(static_cast<int>(optFollowCursor), false));
}

// The options are program-wide and outlive a settings key: a new key rebinds them, so a
// second application object reads its own settings and no option writes through a closed key.
TEST(Options, ANewKeyRebindsTheOptionsRegisteredBefore)
{
    COptions options;
    {
        SettingsKey first;
        options.Init(first.get());
        options.AddStandardOptions(false);
        EXPECT_TRUE(options.Toggle(optHideCacheTiles));
        // Unbinds the options before the first key is closed at the end of the block.
        options.Init(nullptr);
    }
    SettingsKey second;
    second.Put(L"FollowCursor", {0});
    // The options are already registered, so this call has to read them again from the new key;
    // registering them once more below must not disturb that.
    options.Init(second.get());
    options.AddStandardOptions(false);
    EXPECT_FALSE(options.Get(optFollowCursor));
    // It was switched on under the first key. The second has nothing stored for it, so the default
    // counts again and the old value does not carry over.
    EXPECT_FALSE(options.Get(optHideCacheTiles));
    EXPECT_TRUE(options.Toggle(optHideCacheTiles));
    EXPECT_EQ(second.Stored(L"Hide cache tiles"), std::vector<uint8_t>{1});
}

// Follows one option through its cell: the cell shows Yes or No, its menu command toggles the
// option, and the change reaches both the key and the observers.
TEST(Options, CellsShowAndToggleTheirOption)
{
    SettingsKey key;
    COptions options;
    options.Init(key.get());
    options.Add(L"Sound", L"Sound", true, optSound);

    std::vector<std::wstring> bar;
    COptionMonitors cells;
    // Makes cells for the options already there and goes on to make one for each option added
    // later, handing each new cell to the callback.
    cells.Attach(options, [&](IMonitor& cell) { bar.push_back(cell.GetId()); });
    options.Add(L"Low light", L"LowLight", false, optLowLight); // after attaching: a cell too
    EXPECT_EQ(bar, (std::vector<std::wstring>{L"Sound", L"Low light"}));

    // Only the cell of optSound is used from here on; it belongs to the cells object, which must
    // stay alive meanwhile.
    COptionMonitor* sound = cells.Find(optSound);
    ASSERT_NE(sound, nullptr);
    RecordingPainter painter;
    sound->Paint(painter);
    EXPECT_EQ(painter.Last().label, L"Sound");
    EXPECT_EQ(painter.Last().value, L"Yes");

    RecordingMenu menu;
    sound->PrepareContextMenu(menu);
    ASSERT_EQ(menu.Ids(), std::vector<int>{kMonitorCmdToggleOption});
    EXPECT_EQ(menu.items[0].first, L"Toggle option");

    // Records each change, so that the comparison below also shows that one toggle is reported
    // exactly once.
    struct Watcher : IOptionsObserver {
        std::vector<std::pair<int, bool>> changes;
        void OnOptionAdded(COptions&, int, const std::wstring&) override {}
        void OnOptionChanged(COptions&, int id, bool value) override { changes.emplace_back(id, value); }
    } watcher;
    options.AddObserver(&watcher);
    sound->ProcessMenuCommand(kMonitorCmdToggleOption);
    EXPECT_FALSE(options.Get(optSound));
    EXPECT_EQ(key.Stored(L"Sound"), std::vector<uint8_t>{0});
    EXPECT_EQ(watcher.changes, (std::vector<std::pair<int, bool>>{{optSound, false}}));
    // The cell reacts only to its own command; the reset command of the value monitors leaves the
    // option off.
    sound->ProcessMenuCommand(kMonitorCmdReset); // another id does nothing
    EXPECT_FALSE(options.Get(optSound));
    sound->Paint(painter);
    EXPECT_EQ(painter.Last().value, L"No");
    // The cell last painted Yes, so the new text No counts as a change.
    EXPECT_TRUE(painter.Last().changed);
    // The watcher is destroyed before the options, which were declared earlier, so it is taken off
    // the list while it still exists.
    options.RemoveObserver(&watcher);
}
