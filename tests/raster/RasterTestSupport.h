// Shared pieces of the raster painter's tests: a painter on a temporary cache root with
// options of its own, tile pictures put into the cache, and a memory target to paint into.
#pragma once

#include "display/SharedDC.h"
#include "foundation/AppVersion.h"
#include "foundation/Options.h"
#include "platform/Paths.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"
#include "raster/7zArchiveCache.h"
#include "raster/GMPainter.h"
#include "tests/support/TempDir.h"

#include "foundation/Geodesy.h"

#include <cmath>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace rastertest {

namespace fs = std::filesystem;

inline std::wstring W(const fs::path& p) { return platform::FromUtf8(p.string()); }

inline fs::path Picture(const char* name) { return fs::path(TOLMO_TEST_DATA) / "raster" / name; }

// A memory context with a bitmap of its own, filled with one colour.
struct Target {
    Target(int w, int h, platform::gdi::Color fill = 0xFFFFFF)
    {
        bitmap = platform::gdi::Bitmap::Create(w, h);
        auto context = platform::gdi::DeviceContext::CreateMemory();
        context->SelectBitmap(bitmap);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bitmap->Bits()[size_t(y) * size_t(bitmap->Stride()) + size_t(x)] = fill;
        dc = CSharedDCPtr(new CSharedDC(std::move(context), bitmap));
    }
    platform::gdi::Color Pixel(int x, int y) const { return bitmap->GetPixel(x, y); }

    platform::gdi::BitmapPtr bitmap;
    CSharedDCPtr dc;
};

class PainterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        options[optDownloadGoogleMaps] = true;
        painter.SetOptionSource([this](int id) {
            auto it = options.find(id);
            return it != options.end() && it->second;
        });
        painter.SetFreeMemorySource([this] { return freeMemory; });
        painter.GetFileHolder().SetProgramFolder(W(program.path()) + L"/");
        painter.SetRoot(W(root.path()), GetAppVersion());
        platform::SetMessageBoxHandler([this](const std::wstring& text, const std::wstring& caption, unsigned) {
            questions.push_back(text);
            (void)caption;
            return answer;
        });
    }
    void TearDown() override
    {
        platform::SetMessageBoxHandler({});
        g_7zArchiveCache.CloseAll();
    }

    // Copies the picture into the cache as the tile; the path of the file.
    fs::path PutTile(const TileKey& key, const fs::path& picture)
    {
        std::wstring folder, file;
        EXPECT_TRUE(painter.GetFileHolder().GetTilePath(key, folder, file, W(root.path())));
        const fs::path path = fs::path(platform::ToUtf8(folder)) / platform::ToUtf8(file);
        fs::copy_file(picture, path, fs::copy_options::overwrite_existing);
        return path;
    }

    TempDir root;
    TempDir program;
    CGMPainter painter;
    std::map<int, bool> options;
    uint64_t freeMemory = uint64_t(1) << 40;
    std::vector<std::wstring> questions;
    int answer = platform::IDYES;
};

} // namespace rastertest
