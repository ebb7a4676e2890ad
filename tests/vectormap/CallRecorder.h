// CallRecorder: a painter for tests that records every call it receives, in order. It sees a view rectangle:
// IsRectVisible answers whether a rectangle meets it, and the answer is recorded too.
#pragma once

#include <string>
#include <vector>

#include "display/IPainter.h"
#include "display/IStatusPainter.h"

namespace imgtest {

// Calls made on CallRecorder become PainterCall entries in one list, in the order they arrive, so
// a test can check both what was painted and what was asked. Calls with a type or label go through
// Add, while those carrying a point or rectangle alone fill their entry themselves. Painted and
// Count then pick from the list, and RecordingStatus does the same for progress reports, as lines
// of text.
struct PainterCall {
    enum Op { Polygon, Polyline, Finish, Point, Visible, Center, PaintPoint, Force, ViewRect } op;
    unsigned type = 0;
    std::wstring label{};
    // Tells a null label from an empty one, since both leave the string empty.
    bool hasLabel = false;
    GeoPoint point{};
    GeoRect rect{};
    bool result = false; // of Visible; the manual flag of Center
};

// Edges count as part of a rectangle, so two that merely touch do meet: longitudes 0 to 10 and 10
// to 20 share 10. Each minimum must not exceed its maximum.
inline bool Meets(const GeoRect& a, const GeoRect& b)
{
    return !(a.maxLat < b.minLat || a.minLat > b.maxLat || a.maxLon < b.minLon || a.minLon > b.maxLon);
}

class CallRecorder : public IPainter {
public:
    explicit CallRecorder(const GeoRect& view) : view(view) {}

    void StartPolygon(unsigned type, const wchar_t* label) override { Add(PainterCall::Polygon, type, label); }
    void StartPolyline(unsigned type, const wchar_t* label) override { Add(PainterCall::Polyline, type, label); }
    void FinishObject() override { Add(PainterCall::Finish, 0, nullptr); }
    void AddPoint(const GeoPoint& p) override
    {
        PainterCall c{PainterCall::Point};
        c.point = p;
        calls.push_back(c);
    }
    bool IsRectVisible(const GeoRect& r) override
    {
        PainterCall c{PainterCall::Visible};
        c.rect = r;
        c.result = Meets(r, view);
        calls.push_back(c);
        return c.result;
    }
    void SetCenter(const GeoPoint& p, bool manual) override
    {
        PainterCall c{PainterCall::Center};
        c.point = p;
        c.result = manual;
        calls.push_back(c);
    }
    void PaintPoint(unsigned type, const GeoPoint& p, const wchar_t* label) override
    {
        Add(PainterCall::PaintPoint, type, label);
        // Add has just appended the entry, so the last one is the call being recorded.
        calls.back().point = p;
    }
    void ForceLabel() override { Add(PainterCall::Force, 0, nullptr); }
    const GeoRect& GetViewRect(GeoRect& r) override
    {
        calls.push_back(PainterCall{PainterCall::ViewRect});
        // The answer goes into the caller's rectangle, and the returned reference is to that one,
        // not to the recorder's own view.
        r = view;
        return r;
    }

    // The calls that paint (everything but the questions about visibility and the view).
    std::vector<PainterCall> Painted() const
    {
        std::vector<PainterCall> out;
        for (const auto& c : calls)
            if (c.op != PainterCall::Visible && c.op != PainterCall::ViewRect)
                out.push_back(c);
        return out;
    }
    size_t Count(PainterCall::Op op) const
    {
        size_t n = 0;
        for (const auto& c : calls)
            n += c.op == op;
        return n;
    }

    GeoRect view;
    std::vector<PainterCall> calls;

private:
    void Add(PainterCall::Op op, unsigned type, const wchar_t* label)
    {
        PainterCall c{op};
        c.type = type;
        c.hasLabel = label != nullptr;
        // A null pointer must not be assigned to the string, so the label is copied only when
        // there is one.
        if (label)
            c.label = label;
        calls.push_back(c);
    }
};

// The rectangle and the result are left out, so two visibility questions about different
// rectangles compare equal, as do centre calls that differ only in the manual flag.
inline bool operator==(const PainterCall& a, const PainterCall& b)
{
    return a.op == b.op && a.type == b.type && a.label == b.label && a.hasLabel == b.hasLabel &&
           a.point == b.point;
}

// Records what reading reports, as "text", "total L N", "pos L N" and "step L".
class RecordingStatus : public IStatusPainter {
public:
    void SetText(const std::wstring& text) override { log.push_back(L"text " + text); }
    void SetProgressTotal(int level, unsigned total) override
    {
        log.push_back(L"total " + std::to_wstring(level) + L" " + std::to_wstring(total));
    }
    void SetProgressPos(int level, unsigned) override { log.push_back(L"pos " + std::to_wstring(level)); }
    void StepProgress(int level) override { log.push_back(L"step " + std::to_wstring(level)); }
    std::vector<std::wstring> log;
};

} // namespace imgtest
