// Reference-counted device-context holders that all painting code passes around: the
// window's paint context, the back buffer and every monitor cell. A context goes back to
// its window (ending the paint) or is deleted with its bitmap when its last holder goes.
#pragma once

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <memory>
#include <string_view>

// One device context and what it needs to be given back.
class CSharedDC {
public:
    // painting: the context came from a window's BeginPaint (giving it up ends the paint).
    // own: the record made the context and its bitmap.
    CSharedDC(std::unique_ptr<platform::gdi::DeviceContext> dc, bool own, bool painting,
              platform::gdi::BitmapPtr bitmap = nullptr);
    ~CSharedDC();
    CSharedDC(const CSharedDC&) = delete;
    CSharedDC& operator=(const CSharedDC&) = delete;

    platform::gdi::DeviceContext* GetDC() const { return m_hDC.get(); }
    bool IsOwned() const { return m_bOwn; }
    bool IsPainting() const { return m_bPaint; }
    const platform::gdi::BitmapPtr& GetBitmap() const { return m_Bitmap; }

private:
    std::unique_ptr<platform::gdi::DeviceContext> m_hDC;
    bool m_bOwn;
    bool m_bPaint;
    platform::gdi::BitmapPtr m_Bitmap;
};

// A holder of a shared context record, or of none. Copies share the record.
class CSharedDCPtr {
public:
    CSharedDCPtr() = default;
    explicit CSharedDCPtr(std::shared_ptr<CSharedDC> record) : m_pDC(std::move(record)) {}
    // Wraps a context taken from a window (painting true for a paint context).
    static CSharedDCPtr FromWindowDC(std::unique_ptr<platform::gdi::DeviceContext> dc, bool painting);

    // Takes a reference to other's record before the old one is released.
    void Assign(const CSharedDCPtr& other);
    void Release() { m_pDC.reset(); }

    platform::gdi::DeviceContext* GetDC() const { return m_pDC ? m_pDC->GetDC() : nullptr; }
    explicit operator bool() const { return GetDC() != nullptr; }
    const std::shared_ptr<CSharedDC>& Record() const { return m_pDC; }

    // The helpers below do nothing (or answer 0) when there is no context.
    platform::gdi::Size GetTextExtent(std::wstring_view text) const;
    void TextOut(int x, int y, unsigned options, const platform::gdi::Rect* clip, std::wstring_view text) const;
    void DrawIcon(int x, int y, const platform::gdi::Icon& icon) const;
    void BitBlt(const platform::gdi::Rect& dest, const CSharedDCPtr& src, platform::gdi::Point srcOrigin,
                platform::gdi::Rop rop) const;
    // Source-over with a constant alpha; source and destination have the same size.
    void AlphaBlend(const platform::gdi::Rect& dest, const CSharedDCPtr& src, platform::gdi::Point srcOrigin,
                    std::uint8_t alpha) const;
    // Fills the outline of all the points with the selected brush and pen.
    void DrawPolygon(const platform::gdi::Point* points, int count) const;
    // Lines through the points in chunks of at most 256 points, each chunk starting at the
    // last point of the one before.
    void DrawPolyline(const platform::gdi::Point* points, int count) const;

private:
    std::shared_ptr<CSharedDC> m_pDC;
};

// A memory context with a bitmap of known size (the back buffer, monitor cells).
class CMemoryDC : public CSharedDCPtr {
public:
    // Makes sure an owned context of at least width by height exists; it only grows.
    void Ensure(const CSharedDCPtr& reference, int width, int height);
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

private:
    int m_Width = 0;
    int m_Height = 0;
};
