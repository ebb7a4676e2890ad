// A main window's handler that answers every call and does nothing: for tests that need a
// window of their own, or that take up only the calls they watch.
#pragma once

#include "platform/window/MainWindow.h"

#include <cstdint>

struct QuietWindowHandler : platform::window::IWindowHandler {
    bool OnCreate(platform::window::CMainWindow&) override { return true; }
    void OnDestroy() override {}
    void OnClose() override {}
    void OnActivate(bool) override {}
    void OnPaint() override {}
    void OnKeyDown(int) override {}
    void OnCommand(int) override {}
    void OnTimer(int) override {}
    void OnMessage(unsigned, uintptr_t, intptr_t) override {}
};
