// Helpers for the pixel tests of the drawing layer: a memory context over a white bitmap,
// and what a rectangle of its pixels holds.
#pragma once

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GuiApplication.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace gdi_test {

using namespace platform::gdi;

constexpr Color kWhite = 0xFFFFFF;
constexpr Color kBlack = 0x000000;
constexpr Color kRed = Rgb(255, 0, 0);
constexpr Color kBlue = Rgb(0, 0, 255);

struct Canvas {
    BitmapPtr bitmap;
    std::unique_ptr<DeviceContext> dc;

    Canvas(int w, int h, Color fill = kWhite)
    {
        EnsureGuiApplication();
        bitmap = Bitmap::Create(w, h);
        dc = DeviceContext::CreateMemory();
        dc->SelectBitmap(bitmap);
        BrushPtr b = Brush::CreateSolid(fill);
        dc->FillRect(Rect{0, 0, w, h}, *b);
    }
    DeviceContext* operator->() { return dc.get(); }
    Color At(int x, int y) const { return dc->GetPixel(x, y); }

    // Bounding box of the pixels that are not `background` (empty when there are none).
    Rect Ink(Color background = kWhite) const
    {
        Rect r{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        bool any = false;
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x)
                if (At(x, y) != background) {
                    any = true;
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return any ? r : Rect{};
    }
    int Count(Color c) const
    {
        int n = 0;
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x)
                n += At(x, y) == c;
        return n;
    }
    // The picture as text, one character per pixel, for failure messages.
    std::string Dump(Color background = kWhite) const
    {
        std::string s = "\n";
        for (int y = 0; y < bitmap->Height(); ++y) {
            for (int x = 0; x < bitmap->Width(); ++x) {
                const Color c = At(x, y);
                s += c == background ? '.' : c == kBlack ? '#' : c == kRed ? 'r' : c == kBlue ? 'b' : '+';
            }
            s += '\n';
        }
        return s;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

} // namespace gdi_test

namespace platform::gdi {
inline void PrintTo(const Rect& r, std::ostream* os) { *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")"; }
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.cx << " x " << s.cy; }
} // namespace platform::gdi
