/*
 * Shares one device context among many holders by counting references on a heap record. The static
 * makers of CSharedDCPtr wrap a fresh context in a record that starts with one reference, holders
 * share or move that reference, and the last Release deletes the record, whose destructor gives
 * the context back. The drawing helpers reach the context through the holder. CMemoryDC::Ensure
 * puts the same kind of record behind a buffer that grows as larger sizes are asked for.
 */
#include "display/SharedDC.h"

#include <algorithm>

using namespace platform::gdi;

CSharedDC::CSharedDC(std::unique_ptr<DeviceContext> dc, Surface* window, bool painting, const CPaintStruct& ps)
    : m_hDC(std::move(dc)), m_bOwn(false), m_bPaint(painting), m_ps(ps), m_hWnd(window)
{
}

CSharedDC::CSharedDC(std::unique_ptr<DeviceContext> dc, BitmapPtr bitmap)
    : m_hDC(std::move(dc)), m_bOwn(true), m_bPaint(false), m_hBitmap(std::move(bitmap))
{
}

CSharedDC::~CSharedDC()
{
    // A paint context is given back to its window, which ends the paint of m_ps.rcPaint and
    // shows it. An owned context goes before the bitmap that is selected into it.
    m_hDC.reset();
    // Left to themselves the members would go in reverse order of declaration, the bitmap before
    // its context.
    m_hBitmap.reset();
}

void CSharedDC::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes what other threads wrote through the record visible before
    // it is deleted.
    if (m_nRef.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

CSharedDCPtr& CSharedDCPtr::operator=(CSharedDCPtr&& other) noexcept
{
    // Without this test a self-move would null the holder's only pointer and release its record.
    if (this != &other) {
        CSharedDC* old = m_pDC;
        m_pDC = other.m_pDC;
        other.m_pDC = nullptr;
        // Released last, when both holders are already in their final state, since this may end a
        // window's paint.
        if (old)
            old->Release();
    }
    return *this;
}

CSharedDCPtr CSharedDCPtr::BeginPaint(Surface& window, Rect* paintRect)
{
    CPaintStruct ps;
    std::unique_ptr<DeviceContext> dc = window.BeginPaint(&ps.rcPaint);
    // Filled in even when no context came back.
    if (paintRect)
        *paintRect = ps.rcPaint;
    if (!dc)
        return CSharedDCPtr();
    return CSharedDCPtr(new CSharedDC(std::move(dc), &window, true, ps));
}

CSharedDCPtr CSharedDCPtr::GetWindowDC(Surface& window)
{
    std::unique_ptr<DeviceContext> dc = window.GetDC();
    if (!dc)
        return CSharedDCPtr();
    return CSharedDCPtr(new CSharedDC(std::move(dc), &window, false));
}

CSharedDCPtr CSharedDCPtr::FromWindowDC(std::unique_ptr<DeviceContext> dc, bool painting)
{
    if (!dc)
        return CSharedDCPtr();
    // No window is recorded, so GetWindow answers null for such a record.
    return CSharedDCPtr(new CSharedDC(std::move(dc), nullptr, painting));
}

void CSharedDCPtr::Assign(const CSharedDCPtr& other)
{
    CSharedDC* record = other.m_pDC;
    if (record)
        record->AddRef(); // first: other may be this very holder
    CSharedDC* old = m_pDC;
    m_pDC = record;
    if (old)
        old->Release();
}

void CSharedDCPtr::Release()
{
    // The pointer is cleared first, so a second Release on this holder does nothing.
    CSharedDC* old = m_pDC;
    m_pDC = nullptr;
    if (old)
        old->Release();
}

Size CSharedDCPtr::GetTextExtent(std::wstring_view text) const
{
    DeviceContext* dc = GetDC();
    return dc ? dc->GetTextExtent(text) : Size{};
}

void CSharedDCPtr::TextOut(int x, int y, unsigned options, const Rect* clip, std::wstring_view text) const
{
    // Without a rectangle the options are dropped.
    if (DeviceContext* dc = GetDC())
        dc->ExtTextOut(x, y, clip ? options : 0, clip, text);
}

void CSharedDCPtr::DrawIcon(int x, int y, const Icon& icon) const
{
    if (DeviceContext* dc = GetDC())
        dc->DrawIcon(x, y, icon);
}

void CSharedDCPtr::BitBlt(const Rect& dest, const CSharedDCPtr& src, Point srcOrigin, Rop rop) const
{
    if (DeviceContext* dc = GetDC())
        dc->BitBlt(dest.left, dest.top, dest.Width(), dest.Height(), src.GetDC(), srcOrigin.x, srcOrigin.y, rop);
}

void CSharedDCPtr::AlphaBlend(const Rect& dest, const CSharedDCPtr& src, Point srcOrigin, std::uint8_t alpha) const
{
    DeviceContext* dc = GetDC();
    DeviceContext* source = src.GetDC();
    // The source is dereferenced in the call, so both contexts must exist.
    if (dc && source)
        dc->AlphaBlend(dest.left, dest.top, dest.Width(), dest.Height(), *source, srcOrigin.x, srcOrigin.y,
                       dest.Width(), dest.Height(), alpha);
}

void CSharedDCPtr::DrawPolygon(const Point* points, int count) const
{
    DeviceContext* dc = GetDC();
    // Every point is used: cutting an area short draws a different shape.
    if (dc && points && count > 0)
        dc->Polygon(points, count);
}

void CSharedDCPtr::DrawPolyline(const Point* points, int count) const
{
    DeviceContext* dc = GetDC();
    if (!dc || !points || count < 2)
        return;
    // Steps by one point less than a chunk holds, so neighbours share a point and the line has no
    // gap: 600 points start at 0, 255 and 510 with 256, 256 and 90 points. Stopping at count - 1
    // avoids a last chunk of one point.
    for (int start = 0; start < count - 1; start += kMaxPolylinePoints - 1)
        dc->Polyline(points + start, std::min(kMaxPolylinePoints, count - start));
}

void CMemoryDC::Ensure(const CSharedDCPtr& reference, int width, int height)
{
    // Every context of the drawing layer is 32 bits deep, so any new memory context is
    // compatible with the reference.
    (void)reference;
    width = std::max(width, 0);
    height = std::max(height, 0);
    const CSharedDC* record = GetRecord();
    const bool owned = record && record->GetDC() && record->IsOwned();
    if (owned && m_nWidth >= width && m_nHeight >= height)
        return;
    // Each direction keeps its larger size: an owned 800 by 200 asked for 600 by 400 becomes 800
    // by 400. This way alternating requests soon stop making new bitmaps.
    const int w = owned ? std::max(m_nWidth, width) : width;
    const int h = owned ? std::max(m_nHeight, height) : height;
    std::unique_ptr<DeviceContext> dc = DeviceContext::CreateMemory();
    BitmapPtr bitmap;
    if (w != 0) {
        bitmap = Bitmap::Create(w, h);
        if (bitmap)
            dc->SelectBitmap(bitmap);
    }
    const bool made = w == 0 || bitmap;
    // The old pixels are not copied, so the caller has to redraw. Other holders of the old record
    // keep the old buffer.
    CSharedDCPtr::operator=(CSharedDCPtr(new CSharedDC(std::move(dc), std::move(bitmap))));
    // A bitmap too large to make leaves a context of size 0, so the next call tries again.
    m_nWidth = made ? w : 0;
    m_nHeight = made ? h : 0;
}
