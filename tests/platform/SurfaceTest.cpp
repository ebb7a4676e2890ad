// The window surface: invalidation from any thread reaching the user-interface thread,
// paints clipped to their rectangle, the window context shown at once, resizing.
#include "platform/gdi/QtBridge.h"
#include "tests/platform/GdiTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <thread>
#include <vector>

using namespace gdi_test;

namespace {

// Runs the event loop until done() or two seconds have passed.
template <typename F>
bool PumpUntil(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void Pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(Surface, InvalidationFromAnotherThreadReachesTheUiThread)
{
    EnsureGuiApplication();
    Surface surface(200, 100);
    EXPECT_EQ(surface.InvalidRect(), surface.ClientRect()); // a new window waits for a paint
    Pump();
    { Rect r; surface.BeginPaint(&r); }

    std::vector<Rect> calls;
    std::vector<bool> onUiThread;
    surface.SetInvalidateHandler([&](const Rect& r) {
        calls.push_back(r);
        onUiThread.push_back(IsUiThread());
    });
    std::thread worker([&] {
        EXPECT_FALSE(IsUiThread());
        const Rect a{10, 10, 20, 20};
        const Rect b{50, 5, 60, 30};
        surface.Invalidate(&a);
        surface.Invalidate(&b);
    });
    worker.join();
    // Nothing runs inside the worker's call: the notice waits in the queue.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(surface.InvalidRect(), (Rect{10, 5, 60, 30}));

    ASSERT_TRUE(PumpUntil([&] { return !calls.empty(); }));
    Pump();
    ASSERT_EQ(calls.size(), 1u); // two requests, one notice
    EXPECT_EQ(calls[0], (Rect{10, 5, 60, 30}));
    EXPECT_TRUE(onUiThread[0]);

    // The paint takes the invalid area and makes it valid.
    Rect paint;
    { auto dc = surface.BeginPaint(&paint); }
    EXPECT_EQ(paint, (Rect{10, 5, 60, 30}));
    EXPECT_FALSE(surface.HasInvalid());

    // Many threads at once: every request counts, a notice comes again.
    std::vector<std::thread> many;
    for (int i = 0; i < 8; ++i)
        many.emplace_back([&surface, i] {
            for (int k = 0; k < 50; ++k) {
                const Rect r{i * 20, k, i * 20 + 5, k + 1};
                surface.Invalidate(&r);
            }
        });
    for (auto& t : many)
        t.join();
    ASSERT_TRUE(PumpUntil([&] { return calls.size() >= 2; }));
    EXPECT_EQ(calls.back(), (Rect{0, 0, 145, 50}));
    // Whole-window requests are cut to the window.
    const Rect huge{-50, -50, 5000, 5000};
    surface.Invalidate(&huge);
    EXPECT_EQ(surface.InvalidRect(), surface.ClientRect());
}

TEST(Surface, PaintDrawsOnlyInsideItsRectangleAndShowsIt)
{
    EnsureGuiApplication();
    Surface surface(60, 40);
    std::vector<Rect> shown;
    surface.SetPresentHandler([&](const Rect& r) { shown.push_back(r); });
    { Rect r; surface.BeginPaint(&r); }
    shown.clear();

    const Rect part{10, 10, 30, 20};
    surface.Invalidate(&part);
    Rect paint;
    {
        auto dc = surface.BeginPaint(&paint);
        EXPECT_EQ(dc->ClipBox(), part);
        dc->FillRect(surface.ClientRect(), *Brush::CreateSolid(kBlue));
        EXPECT_TRUE(shown.empty()); // shown when the paint ends
    }
    EXPECT_EQ(paint, part);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], part);
    EXPECT_EQ(surface.GetPixel(10, 10), kBlue);
    EXPECT_EQ(surface.GetPixel(29, 19), kBlue);
    EXPECT_EQ(surface.GetPixel(30, 19), kWhite);
    EXPECT_EQ(surface.GetPixel(9, 10), kWhite);
    EXPECT_EQ(surface.GetPixel(60, 0), kInvalidColor);

    // A paint with nothing invalid draws nothing.
    {
        auto dc = surface.BeginPaint(&paint);
        EXPECT_TRUE(paint.IsEmpty());
        dc->FillRect(surface.ClientRect(), *Brush::CreateSolid(kRed));
    }
    EXPECT_EQ(surface.GetPixel(0, 0), kWhite);
}

TEST(Surface, WindowContextDrawsDuringAPaintAndIsShownAtOnce)
{
    // The status painter's case: the paint routine holds the paint context while the map
    // reader draws its progress through the window's own context.
    EnsureGuiApplication();
    Surface surface(200, 100);
    std::vector<Rect> shown;
    surface.SetPresentHandler([&](const Rect& r) { shown.push_back(r); });
    surface.Invalidate(nullptr);
    Rect paint;
    auto paintDc = surface.BeginPaint(&paint);
    paintDc->SelectPen(Pen::Create(PenStyle::Solid, 1, kRed));
    const Point line[] = {{0, 90}, {200, 90}};
    paintDc->Polyline(line, 2);

    auto windowDc = surface.GetDC();
    FontSpec spec;
    spec.height = 200 / 6;
    spec.weight = 700;
    windowDc->SelectFont(Font::Create(spec));
    const Size ext = windowDc->GetTextExtent(L"25%");
    shown.clear();
    windowDc->TextOut(100 - ext.cx / 2, 50, L"25%");
    // Shown at once, the text's cell and not much more.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_LE(shown[0].left, 100 - ext.cx / 2);
    EXPECT_GE(shown[0].right, 100 - ext.cx / 2 + ext.cx);
    EXPECT_LE(shown[0].top, 50);
    EXPECT_GE(shown[0].bottom, 50 + ext.cy);
    EXPECT_LE(shown[0].Width(), ext.cx + 4);
    // Default colours, opaque background: the cell's corner is white, some ink is black.
    int black = 0;
    for (int y = 50; y < 50 + ext.cy; ++y)
        for (int x = 100 - ext.cx / 2; x < 100 + ext.cx / 2; ++x)
            black += surface.GetPixel(x, y) == kBlack;
    EXPECT_GT(black, 30);

    // The paint context goes on with its own pen.
    const Point line2[] = {{0, 95}, {200, 95}};
    paintDc->Polyline(line2, 2);
    EXPECT_EQ(surface.GetPixel(10, 95), kRed);
    EXPECT_EQ(surface.GetPixel(10, 90), kRed);
    windowDc.reset();
    paintDc.reset();
    EXPECT_EQ(shown.back(), surface.ClientRect());
}

TEST(Surface, ResizeKeepsThePictureAndInvalidatesAll)
{
    EnsureGuiApplication();
    Surface surface(20, 20);
    {
        auto dc = surface.GetDC();
        dc->FillRect(Rect{0, 0, 20, 20}, *Brush::CreateSolid(kBlue));
        // Resizing while a context is open: it follows the new picture.
        surface.Resize(40, 10);
        EXPECT_EQ(dc->TargetSize(), (Size{40, 10}));
        dc->FillRect(Rect{30, 0, 40, 10}, *Brush::CreateSolid(kRed));
    }
    EXPECT_EQ(surface.Width(), 40);
    EXPECT_EQ(surface.GetPixel(19, 9), kBlue);
    EXPECT_EQ(surface.GetPixel(25, 5), kWhite);
    EXPECT_EQ(surface.GetPixel(35, 5), kRed);
    EXPECT_EQ(surface.InvalidRect(), surface.ClientRect());

    // Shown on a widget's painter as it is.
    QImage screen(40, 10, QImage::Format_RGB32);
    screen.fill(Qt::black);
    {
        QPainter p(&screen);
        PresentSurface(surface, p, QRect(0, 0, 40, 10));
    }
    EXPECT_EQ(screen.pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(screen.pixel(35, 5), 0xFFFF0000u);
    EXPECT_EQ(&SurfaceImage(surface), &SurfaceImage(surface));
}

TEST(Surface, NoticeForAGoneSurfaceIsDropped)
{
    EnsureGuiApplication();
    bool called = false;
    {
        Surface surface(10, 10);
        surface.SetInvalidateHandler([&](const Rect&) { called = true; });
        std::thread([&] { surface.Invalidate(nullptr); }).join();
    }
    Pump();
    EXPECT_FALSE(called);
}

TEST(Surface, BitmapFromAPicture)
{
    EnsureGuiApplication();
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    image.setPixel(2, 1, qRgba(0, 0, 0, 0));
    BitmapPtr bmp = BitmapFromImage(image);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Width(), 3);
    EXPECT_EQ(bmp->GetPixel(0, 0), Rgb(10, 20, 30));
    EXPECT_EQ(bmp->GetPixel(2, 1), kBlack);
    EXPECT_EQ(BitmapFromImage(QImage()), nullptr);
}
