// A painter bound to a fresh settings key and a memory canvas, for the display tests.
#pragma once

#include "display/GDIPainter.h"
#include "display/SharedDC.h"
#include "foundation/Geodesy.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Surface.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace display_test {

using namespace platform::gdi;

inline const std::wstring kKeyPath = L"Software\\Ostrand\\Corvexa";

// Creates the key and the painter but leaves them unbound, so a test can store settings with the
// Put helpers before it calls InitPainter. The Stored helpers read back what the painter wrote.
class PainterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, kKeyPath, &key), platform::ERROR_SUCCESS);
        painter = std::make_unique<CGDIPainter>();
        // Indexing the map inserts false for an id that is not there, so an option is off until a
        // test sets it.
        painter->SetOptionSource([this](int id) { return options[id]; });
    }
    void TearDown() override
    {
        // The painter was given the key, so it goes before the key is closed, and the registry
        // shuts down last.
        painter.reset();
        platform::RegCloseKey(key);
        platform::RegShutdown();
    }

    // Binds the painter to the key (and optionally a window) after the test wrote settings.
    void InitPainter(Surface* window = nullptr) { painter->Init(window, key); }

    // A memory canvas of w by h filled white, and a pass over it.
    void BeginPass(int w, int h, int angle = 0, bool lowCentre = false)
    {
        canvas.Ensure(CSharedDCPtr(), w, h);
        canvas.GetDC()->FillRect(Rect{0, 0, w, h}, *Brush::CreateSolid(0xFFFFFF));
        // The white fill comes before the pass begins, so a pixel that is not white afterwards was
        // painted by the test.
        painter->BeginPaintPass(nullptr, canvas, Rect{0, 0, w, h}, angle, lowCentre);
    }
    Color At(int x, int y) const { return canvas.GetDC()->GetPixel(x, y); }

    void PutBinary(const std::wstring& name, const void* data, uint32_t size)
    {
        platform::RegSetValue(key, name, platform::REG_BINARY, data, size);
    }
    void PutCenter(GeoPoint p)
    {
        uint8_t b[8];
        // Written through the same converter that StoredCenter reads with, so both agree on the
        // layout of the 8 bytes.
        CRegBytes<GeoPoint>::Store(p, b);
        PutBinary(L"Center", b, 8);
    }
    GeoPoint StoredCenter()
    {
        uint8_t b[8] = {};
        uint32_t size = 8;
        platform::RegQueryValue(key, L"Center", nullptr, b, &size);
        return CRegBytes<GeoPoint>::Load(b);
    }
    int StoredScale()
    {
        // Zeroed so that the result is defined even if nothing is read.
        uint8_t b[4] = {};
        uint32_t size = 4, type = 0;
        platform::RegQueryValue(key, L"ScaleD", &type, b, &size);
        return static_cast<int>(CRegBytes<uint32_t>::Load(b));
    }
    void PutScale(int s)
    {
        uint8_t b[4];
        // Stored as signed and loaded as unsigned, but the four bytes are the same, so a negative
        // scale comes back unchanged.
        CRegBytes<int32_t>::Store(s, b);
        platform::RegSetValue(key, L"ScaleD", platform::REG_DWORD, b, 4);
    }

    // Declared first and therefore destroyed last, after the painter and the canvas.
    TempHome home;
    platform::HKEY key = nullptr;
    std::map<int, bool> options;
    std::unique_ptr<CGDIPainter> painter;
    CMemoryDC canvas;
};

} // namespace display_test
