// Reference-counted device-context holders that all painting code passes around: the
// window's paint context, the back buffer and every monitor cell. When the last holder of a
// context lets go, a paint context ends its window's paint and an owned memory context is
// deleted together with the bitmap selected into it.
#pragma once

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Surface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

// What a window's BeginPaint handed out besides the context.
struct CPaintStruct {
    platform::gdi::Rect rcPaint; // the part of the window this paint may draw into
};

// One device context and what it takes to give it back.
class CSharedDC {
public:
    // A record for a context that came from a window: painting when it came from
    // BeginPaint (ps is then that paint's structure).
    CSharedDC(std::unique_ptr<platform::gdi::DeviceContext> dc, platform::gdi::Surface* window, bool painting,
              const CPaintStruct& ps = {});
    // An owned record: the record made the context and the bitmap selected into it.
    CSharedDC(std::unique_ptr<platform::gdi::DeviceContext> dc, platform::gdi::BitmapPtr bitmap);
    CSharedDC(const CSharedDC&) = delete;
    CSharedDC& operator=(const CSharedDC&) = delete;

    void AddRef() { m_nRef.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one gives the context back and frees the record.
    void Release();
    long RefCount() const { return m_nRef.load(std::memory_order_relaxed); }

    platform::gdi::DeviceContext* GetDC() const { return m_hDC.get(); }
    bool IsOwned() const { return m_bOwn; }
    bool IsPainting() const { return m_bPaint; }
    const CPaintStruct& GetPaintStruct() const { return m_ps; }
    platform::gdi::Surface* GetWindow() const { return m_hWnd; }
    const platform::gdi::BitmapPtr& GetBitmap() const { return m_hBitmap; }

private:
    ~CSharedDC(); // only through Release

    std::atomic<long> m_nRef{1};
    std::unique_ptr<platform::gdi::DeviceContext> m_hDC;
    bool m_bOwn = false;
    bool m_bPaint = false;
    CPaintStruct m_ps;
    platform::gdi::Surface* m_hWnd = nullptr;
    platform::gdi::BitmapPtr m_hBitmap;
};

// A one-pointer holder of a CSharedDC, or of none. Copies share the record.
class CSharedDCPtr {
public:
    CSharedDCPtr() = default;
    // Takes over the reference that `record` carries (a new record has one).
    explicit CSharedDCPtr(CSharedDC* record) : m_pDC(record) {}
    CSharedDCPtr(const CSharedDCPtr& other) : m_pDC(other.m_pDC)
    {
        if (m_pDC)
            m_pDC->AddRef();
    }
    CSharedDCPtr(CSharedDCPtr&& other) noexcept : m_pDC(other.m_pDC) { other.m_pDC = nullptr; }
    CSharedDCPtr& operator=(const CSharedDCPtr& other)
    {
        Assign(other);
        return *this;
    }
    CSharedDCPtr& operator=(CSharedDCPtr&& other) noexcept;
    ~CSharedDCPtr() { Release(); }

    // Starts a paint of the window; the paint ends when the last holder lets go. paintRect
    // (may be null) gets the rectangle the paint may draw into.
    static CSharedDCPtr BeginPaint(platform::gdi::Surface& window, platform::gdi::Rect* paintRect = nullptr);
    // The window's own context for drawing outside a paint.
    static CSharedDCPtr GetWindowDC(platform::gdi::Surface& window);
    // Wraps a context taken from a window by other means (painting true for a paint context).
    static CSharedDCPtr FromWindowDC(std::unique_ptr<platform::gdi::DeviceContext> dc, bool painting);

    // Takes a reference to other's record before the old one is released, so assigning a
    // holder its own record keeps the record alive.
    void Assign(const CSharedDCPtr& other);
    void Release();

    platform::gdi::DeviceContext* GetDC() const { return m_pDC ? m_pDC->GetDC() : nullptr; }
    explicit operator bool() const { return GetDC() != nullptr; }
    CSharedDC* GetRecord() const { return m_pDC; }

    // The helpers below do nothing (or answer 0 by 0) when there is no context.
    platform::gdi::Size GetTextExtent(std::wstring_view text) const;
    // options: platform::gdi::kTextOpaque, kTextClipped; clip may be null without options.
    void TextOut(int x, int y, unsigned options, const platform::gdi::Rect* clip, std::wstring_view text) const;
    // The icon at its natural size, top-left corner at (x, y).
    void DrawIcon(int x, int y, const platform::gdi::Icon& icon) const;
    void BitBlt(const platform::gdi::Rect& dest, const CSharedDCPtr& src, platform::gdi::Point srcOrigin,
                platform::gdi::Rop rop) const;
    // Source-over with a constant alpha (0..255), no per-pixel alpha; the source rectangle
    // has the destination's size.
    void AlphaBlend(const platform::gdi::Rect& dest, const CSharedDCPtr& src, platform::gdi::Point srcOrigin,
                    std::uint8_t alpha) const;
    // Fills with the selected pen and brush, using every point.
    void DrawPolygon(const platform::gdi::Point* points, int count) const;
    // Nothing for fewer than 2 points; otherwise chunks of at most kMaxPolylinePoints points,
    // each chunk after the first starting at the last point of the one before.
    void DrawPolyline(const platform::gdi::Point* points, int count) const;

    static constexpr int kMaxPolylinePoints = 256;

private:
    CSharedDC* m_pDC = nullptr;
};

// A memory context with a bitmap of known size: the back buffer and every monitor cell.
class CMemoryDC : public CSharedDCPtr {
public:
    // Keeps the context when it exists, is owned and is at least width by height. Otherwise
    // makes a new owned context compatible with `reference`, with a bitmap (none for width 0)
    // of the larger of the old and the asked size in each direction.
    void Ensure(const CSharedDCPtr& reference, int width, int height);
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

private:
    int m_nWidth = 0;
    int m_nHeight = 0;
};
