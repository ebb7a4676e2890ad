// Block transfers, stretching, constant-alpha blending, DIB pixels and icons.
#include "tests/platform/GdiTestSupport.h"

#include "platform/resources/Resources.h"

#include <QBuffer>
#include <QImage>

#include <cmath>

using namespace gdi_test;

namespace {

// A source whose every pixel tells where it is: red = x, green = y.
Canvas Gradient(int w, int h)
{
    Canvas c(w, h);
    std::uint32_t* bits = c.bitmap->Bits();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bits[y * c.bitmap->Stride() + x] = 0xFF000000u | (unsigned(x) << 16) | (unsigned(y) << 8) | 0x40;
    return c;
}

} // namespace

TEST(GdiBlit, DibPixelsAreSharedWithDrawing)
{
    Canvas c(8, 4);
    c->FillRect(Rect{0, 0, 8, 4}, *Brush::CreateSolid(Rgb(0x11, 0x22, 0x33)));
    const std::uint32_t* bits = c.bitmap->Bits();
    EXPECT_EQ(bits[0] & 0xFFFFFFu, 0x112233u); // 0x00RRGGBB words
    c.bitmap->Bits()[1] = 0xFF445566u;
    EXPECT_EQ(c.At(1, 0), Rgb(0x44, 0x55, 0x66));
    EXPECT_EQ(c.bitmap->GetPixel(1, 0), Rgb(0x44, 0x55, 0x66));
    EXPECT_EQ(c.bitmap->GetPixel(8, 0), kInvalidColor);
    EXPECT_GE(c.bitmap->Stride(), 8);
    // Drawing after writing the words keeps both.
    c->SelectPen(Pen::Create(PenStyle::Solid, 1, kRed));
    const Point line[] = {{0, 3}, {7, 3}};
    c->Polyline(line, 2);
    EXPECT_EQ(c.At(1, 0), Rgb(0x44, 0x55, 0x66));
    EXPECT_EQ(c.At(3, 3), kRed);
}

TEST(GdiBlit, SrcCopyBlacknessAndSrcInvert)
{
    Canvas src = Gradient(16, 16);
    Canvas dst(20, 20);
    ASSERT_TRUE(dst->BitBlt(2, 3, 5, 4, src.dc.get(), 6, 7, Rop::SrcCopy));
    EXPECT_EQ(dst.Ink(), (Rect{2, 3, 7, 7}));
    EXPECT_EQ(dst.At(2, 3), src.At(6, 7));
    EXPECT_EQ(dst.At(6, 6), src.At(10, 10));

    // Cut at the destination's edges and at the source's.
    Canvas cut(10, 10);
    ASSERT_TRUE(cut->BitBlt(-2, -3, 6, 6, src.dc.get(), 0, 0, Rop::SrcCopy));
    EXPECT_EQ(cut.Ink(), (Rect{0, 0, 4, 3}));
    EXPECT_EQ(cut.At(0, 0), src.At(2, 3));
    Canvas edge(10, 10);
    ASSERT_TRUE(edge->BitBlt(0, 0, 10, 10, src.dc.get(), 12, 14, Rop::SrcCopy));
    EXPECT_EQ(edge.Ink(), (Rect{0, 0, 4, 2}));

    // Blackness needs no source.
    Canvas black(10, 10);
    ASSERT_TRUE(black->BitBlt(1, 2, 3, 4, nullptr, 0, 0, Rop::Blackness));
    EXPECT_EQ(black.Ink(), (Rect{1, 2, 4, 6}));
    EXPECT_EQ(black.Count(kBlack), 12);

    // Source XOR destination; twice gives the destination back.
    Canvas x(4, 4, Rgb(0xF0, 0x0F, 0x55));
    Canvas s(4, 4, Rgb(0xFF, 0xFF, 0x00));
    ASSERT_TRUE(x->BitBlt(0, 0, 4, 4, s.dc.get(), 0, 0, Rop::SrcInvert));
    EXPECT_EQ(x.At(2, 2), Rgb(0x0F, 0xF0, 0x55));
    ASSERT_TRUE(x->BitBlt(0, 0, 4, 4, s.dc.get(), 0, 0, Rop::SrcInvert));
    EXPECT_EQ(x.At(2, 2), Rgb(0xF0, 0x0F, 0x55));
    // The result is still an opaque picture: copying it on keeps the colour.
    Canvas y(4, 4);
    y->BitBlt(0, 0, 4, 4, x.dc.get(), 0, 0, Rop::SrcCopy);
    EXPECT_EQ(y.At(0, 0), Rgb(0xF0, 0x0F, 0x55));

    // No source, no target.
    EXPECT_FALSE(dst->BitBlt(0, 0, 4, 4, nullptr, 0, 0, Rop::SrcCopy));
    auto empty = DeviceContext::CreateMemory();
    EXPECT_FALSE(empty->BitBlt(0, 0, 4, 4, src.dc.get(), 0, 0, Rop::SrcCopy));
}

TEST(GdiBlit, CopyWithinOnePictureOverlapping)
{
    // Scrolling a picture by a few pixels in every direction.
    const Point moves[] = {{3, 0}, {-3, 0}, {0, 2}, {0, -2}, {2, 2}, {-2, -1}};
    for (const Point& m : moves) {
        SCOPED_TRACE(m.x * 100 + m.y);
        Canvas c = Gradient(12, 12);
        Canvas ref = Gradient(12, 12);
        ASSERT_TRUE(c->BitBlt(m.x, m.y, 12, 12, c.dc.get(), 0, 0, Rop::SrcCopy));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const int sx = x - m.x, sy = y - m.y;
                const Color want = sx >= 0 && sy >= 0 && sx < 12 && sy < 12 ? ref.At(sx, sy) : ref.At(x, y);
                ASSERT_EQ(c.At(x, y), want) << x << "," << y;
            }
    }
}

TEST(GdiBlit, StretchBltScales)
{
    Canvas src(2, 2);
    src->FillRect(Rect{0, 0, 1, 1}, *Brush::CreateSolid(kRed));
    src->FillRect(Rect{1, 1, 2, 2}, *Brush::CreateSolid(kBlue));
    Canvas dst(6, 6);
    ASSERT_TRUE(dst->StretchBlt(1, 1, 4, 4, src.dc.get(), 0, 0, 2, 2, Rop::SrcCopy));
    // Nearest pixel: each source pixel becomes a 2 by 2 block.
    EXPECT_EQ(dst.Ink(), (Rect{1, 1, 5, 5}) ) << dst.Dump();
    EXPECT_EQ(dst.Count(kRed), 4);
    EXPECT_EQ(dst.Count(kBlue), 4);
    EXPECT_EQ(dst.At(2, 2), kRed);
    EXPECT_EQ(dst.At(3, 3), kBlue);
    EXPECT_EQ(dst.At(3, 1), kWhite);

    // Bilinear gives blends between them.
    Canvas smooth(8, 8);
    smooth->SetStretchMode(StretchMode::Halftone);
    ASSERT_TRUE(smooth->StretchBlt(0, 0, 8, 8, src.dc.get(), 0, 0, 2, 2, Rop::SrcCopy));
    int mixed = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const Color c = smooth.At(x, y);
            mixed += c != kRed && c != kBlue && c != kWhite;
        }
    EXPECT_GT(mixed, 8);

    // Shrinking, and XOR while stretching (inverted satellite tiles).
    Canvas big(8, 8, kBlue);
    Canvas small(2, 2);
    ASSERT_TRUE(small->StretchBlt(0, 0, 2, 2, big.dc.get(), 0, 0, 8, 8, Rop::SrcCopy));
    EXPECT_EQ(small.Count(kBlue), 4);
    Canvas inv(4, 4, kWhite);
    ASSERT_TRUE(inv->StretchBlt(0, 0, 4, 4, src.dc.get(), 0, 0, 2, 2, Rop::SrcInvert));
    EXPECT_EQ(inv.At(0, 0), kRed ^ kWhite);
    EXPECT_EQ(inv.At(3, 0), kBlack); // white XOR white
    // The same size is a plain block transfer.
    Canvas same(2, 2);
    ASSERT_TRUE(same->StretchBlt(0, 0, 2, 2, src.dc.get(), 0, 0, 2, 2, Rop::SrcCopy));
    EXPECT_EQ(same.At(1, 1), kBlue);
    EXPECT_FALSE(same->StretchBlt(0, 0, 2, 2, src.dc.get(), 0, 0, 0, 2, Rop::SrcCopy));
}

TEST(GdiBlit, AlphaBlendWithConstantAlpha)
{
    struct Case {
        Color src, dst;
        std::uint8_t alpha;
        Color want;
    };
    const Case cases[] = {
        {kWhite, kBlack, 128, Rgb(128, 128, 128)},  // the low-light dimming
        {kWhite, kBlack, 0, kBlack},
        {kWhite, kBlack, 255, kWhite},
        {Rgb(200, 100, 0), Rgb(0, 100, 200), 64, Rgb(50, 100, 150)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.alpha));
        Canvas src(6, 6, c.src);
        Canvas dst(6, 6, c.dst);
        ASSERT_TRUE(dst->AlphaBlend(1, 1, 4, 4, *src.dc, 0, 0, 4, 4, c.alpha));
        EXPECT_EQ(dst.At(2, 2), c.want);
        EXPECT_EQ(dst.At(0, 0), c.dst);
        EXPECT_EQ(dst.At(5, 5), c.dst);
    }
    // Every channel value and alpha against the rounded formula.
    Canvas every(256, 1);
    Canvas under(256, 1);
    for (int x = 0; x < 256; ++x) {
        every.bitmap->Bits()[x] = 0xFF000000u | (unsigned(x) << 16) | (unsigned(255 - x) << 8) | unsigned(x / 2);
    }
    for (int alpha = 0; alpha < 256; alpha += 15) {
        for (int x = 0; x < 256; ++x)
            under.bitmap->Bits()[x] = 0xFF000000u | (unsigned(255 - x) << 16) | (unsigned(x) << 8) | 0x80u;
        ASSERT_TRUE(under->AlphaBlend(0, 0, 256, 1, *every.dc, 0, 0, 256, 1, std::uint8_t(alpha)));
        for (int x = 0; x < 256; ++x) {
            auto blend = [&](int s, int d) { return int(std::lround((s * alpha + d * (255 - alpha)) / 255.0)); };
            const Color c = under.At(x, 0);
            ASSERT_EQ(int(RedOf(c)), blend(x, 255 - x)) << alpha << " " << x;
            ASSERT_EQ(int(GreenOf(c)), blend(255 - x, x)) << alpha << " " << x;
            ASSERT_EQ(int(BlueOf(c)), blend(x / 2, 0x80)) << alpha << " " << x;
        }
    }

    // The low-light pass: black, then the back buffer at half strength.
    Canvas back(10, 10, Rgb(200, 40, 90));
    Canvas light(10, 10, kWhite);
    light->BitBlt(0, 0, 10, 10, nullptr, 0, 0, Rop::Blackness);
    light->AlphaBlend(0, 0, 10, 10, *back.dc, 0, 0, 10, 10, 128);
    EXPECT_EQ(light.At(9, 9), Rgb(100, 20, 45));
    // Blending a picture onto itself, shifted: every pixel is half its own colour and half
    // its neighbour's, as read before the blend.
    Canvas self = Gradient(8, 8);
    Canvas ref = Gradient(8, 8);
    ASSERT_TRUE(self->AlphaBlend(1, 0, 7, 8, *self.dc, 0, 0, 7, 8, 128));
    for (int x = 1; x < 8; ++x)
        EXPECT_EQ(int(RedOf(self.At(x, 3))), int(std::lround((RedOf(ref.At(x - 1, 3)) * 128 + RedOf(ref.At(x, 3)) * 127) / 255.0))) << x;
    EXPECT_EQ(self.At(0, 3), ref.At(0, 3));

    // Scaled blending is allowed and lands inside the destination.
    Canvas scaled(10, 10, kBlack);
    ASSERT_TRUE(scaled->AlphaBlend(0, 0, 10, 10, *back.dc, 0, 0, 5, 5, 255));
    EXPECT_NEAR(int(RedOf(scaled.At(5, 5))), 200, 2);
}

TEST(GdiBlit, IconsBlendByTheirAlpha)
{
    // A 32 by 32 PNG: transparent, an opaque blue square in the middle, a half-transparent
    // black band along the top.
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            picture.setPixel(x, y, qRgba(0, 0, 255, 255));
    for (int x = 0; x < 32; ++x)
        picture.setPixel(x, 2, qRgba(0, 0, 0, 128));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    IconPtr icon = Icon::FromPng(png.constData(), std::size_t(png.size()));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Width(), 32);
    EXPECT_EQ(icon->Height(), 32);

    Canvas cv(40, 40, kWhite);
    cv->DrawIcon(4, 4, *icon);
    EXPECT_EQ(cv.At(4, 4), kWhite); // transparent corner
    EXPECT_EQ(cv.At(35, 35), kWhite);
    EXPECT_EQ(cv.At(12, 12), kBlue);
    EXPECT_EQ(cv.Ink(kWhite), (Rect{4, 6, 36, 28}));
    EXPECT_NEAR(int(RedOf(cv.At(20, 6))), 127, 2); // half black over white

    // The program's own icons are 32 by 32 with a transparent corner.
    for (const char* name : {"icons/flag", "icons/satelliteyes", "icons/unknown"}) {
        SCOPED_TRACE(name);
        const auto data = platform::FindResource(name);
        ASSERT_TRUE(data.has_value());
        IconPtr own = Icon::FromPng(data->data(), data->size());
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->Width(), 32);
        EXPECT_EQ(own->Height(), 32);
        Canvas c(32, 32, kRed);
        c->DrawIcon(0, 0, *own);
        EXPECT_EQ(c.At(0, 0), kRed);
        EXPECT_FALSE(c.Ink(kRed).IsEmpty());
    }

    // Not a picture.
    const char junk[] = "not a png";
    EXPECT_EQ(Icon::FromPng(junk, sizeof junk), nullptr);
    EXPECT_EQ(Icon::FromPng(nullptr, 0), nullptr);
    EXPECT_EQ(Icon::FromFile("/nonexistent/icon.png"), nullptr);
}

TEST(GdiBlit, ContextsSharingABitmapKeepTheirOwnState)
{
    // Two contexts over one bitmap draw in turn, each with its own pen and font; the
    // painter they share must not carry one's state into the other's drawing.
    Canvas a(40, 20);
    auto b = DeviceContext::CreateMemory();
    b->SelectBitmap(a.bitmap);
    a->SelectPen(Pen::Create(PenStyle::Solid, 1, kRed));
    b->SelectPen(Pen::Create(PenStyle::Solid, 1, kBlue));
    const Rect clipB{20, 0, 40, 20};
    b->SetClipRect(&clipB);
    const Point l1[] = {{0, 2}, {40, 2}};
    const Point l2[] = {{0, 5}, {40, 5}};
    a->Polyline(l1, 2);
    b->Polyline(l2, 2);
    a->Polyline(l2 + 0, 2); // a again: red over blue, unclipped
    const Point l3[] = {{0, 8}, {40, 8}};
    b->Polyline(l3, 2);
    EXPECT_EQ(a.At(5, 2), kRed);
    EXPECT_EQ(a.At(30, 2), kRed);
    EXPECT_EQ(a.At(5, 5), kRed);
    EXPECT_EQ(a.At(30, 5), kRed);
    EXPECT_EQ(a.At(5, 8), kWhite);
    EXPECT_EQ(a.At(30, 8), kBlue);

    // Selecting another bitmap moves drawing there and leaves the first as it was.
    Canvas other(40, 20);
    a->SelectBitmap(other.bitmap);
    a->Polyline(l3, 2);
    EXPECT_EQ(other.At(5, 8), kRed);
    EXPECT_EQ(b->GetPixel(5, 8), kWhite);
}
