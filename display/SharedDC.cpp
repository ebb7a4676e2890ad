#include "display/SharedDC.h"

#include <algorithm>

using namespace platform::gdi;

CSharedDC::CSharedDC(std::unique_ptr<DeviceContext> dc, bool own, bool painting, BitmapPtr bitmap)
    : m_hDC(std::move(dc)), m_bOwn(own), m_bPaint(painting), m_Bitmap(std::move(bitmap))
{
}

CSharedDC::~CSharedDC()
{
    // Destroying a paint context ends the paint of its window; an owned context is
    // deleted before its bitmap, which it holds selected.
    m_hDC.reset();
    m_Bitmap.reset();
}

CSharedDCPtr CSharedDCPtr::FromWindowDC(std::unique_ptr<DeviceContext> dc, bool painting)
{
    if (!dc)
        return CSharedDCPtr();
    return CSharedDCPtr(std::make_shared<CSharedDC>(std::move(dc), false, painting));
}

void CSharedDCPtr::Assign(const CSharedDCPtr& other)
{
    std::shared_ptr<CSharedDC> keep = other.m_pDC; // new reference first
    m_pDC = std::move(keep);
}

Size CSharedDCPtr::GetTextExtent(std::wstring_view text) const
{
    DeviceContext* dc = GetDC();
    return dc ? dc->GetTextExtent(text) : Size{};
}

void CSharedDCPtr::TextOut(int x, int y, unsigned options, const Rect* clip, std::wstring_view text) const
{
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
    DeviceContext* s = src.GetDC();
    if (dc && s)
        dc->AlphaBlend(dest.left, dest.top, dest.Width(), dest.Height(), *s, srcOrigin.x, srcOrigin.y, dest.Width(),
                       dest.Height(), alpha);
}

void CSharedDCPtr::DrawPolygon(const Point* points, int count) const
{
    // Every point is used: cutting an area short draws a different shape.
    DeviceContext* dc = GetDC();
    if (dc && points && count > 0)
        dc->Polygon(points, count);
}

void CSharedDCPtr::DrawPolyline(const Point* points, int count) const
{
    DeviceContext* dc = GetDC();
    if (!dc || !points || count < 2)
        return;
    constexpr int kChunk = 256;
    for (int start = 0; start < count - 1; start += kChunk - 1)
        dc->Polyline(points + start, std::min(kChunk, count - start));
}

void CMemoryDC::Ensure(const CSharedDCPtr& reference, int width, int height)
{
    (void)reference; // every context of the drawing layer is compatible with every other
    const std::shared_ptr<CSharedDC>& rec = Record();
    const bool owned = rec && rec->GetDC() && rec->IsOwned();
    if (owned && m_Width >= width && m_Height >= height)
        return;
    int w = owned ? std::max(m_Width, width) : width;
    int h = owned ? std::max(m_Height, height) : height;
    w = std::max(w, 0);
    h = std::max(h, 0);
    std::unique_ptr<DeviceContext> dc = DeviceContext::CreateMemory();
    BitmapPtr bitmap;
    if (w != 0) {
        bitmap = Bitmap::Create(w, h);
        if (bitmap)
            dc->SelectBitmap(bitmap);
    }
    Assign(CSharedDCPtr(std::make_shared<CSharedDC>(std::move(dc), true, false, bitmap)));
    m_Width = w;
    m_Height = h;
}
