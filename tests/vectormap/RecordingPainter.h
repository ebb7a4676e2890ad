// An IPainter that writes down every object it is handed, with copies of the labels.
#pragma once

#include <string>
#include <vector>

#include "display/IPainter.h"

namespace imgtest {

struct PaintedObject {
    char what = 0; // 'A' area, 'L' line, 'P' point
    unsigned type = 0;
    std::wstring label;
    bool hasLabel = false;
    std::vector<GeoPoint> points;
};

struct RecordingPainter : IPainter {
    std::vector<PaintedObject> objects;
    bool open = false;
    bool visible = true;
    int unbalanced = 0; // FinishObject without a start, or a start inside an object

    void Start(char what, unsigned type, const wchar_t* label)
    {
        if (open)
            ++unbalanced;
        objects.push_back({what, type, label ? label : L"", label != nullptr, {}});
        open = true;
    }
    void StartPolygon(unsigned type, const wchar_t* label) override { Start('A', type, label); }
    void StartPolyline(unsigned type, const wchar_t* label) override { Start('L', type, label); }
    void FinishObject() override
    {
        if (!open)
            ++unbalanced;
        open = false;
    }
    void AddPoint(const GeoPoint& p) override
    {
        if (!open)
            ++unbalanced;
        else
            objects.back().points.push_back(p);
    }
    bool IsRectVisible(const GeoRect&) override { return visible; }
    void SetCenter(const GeoPoint&, bool) override {}
    void PaintPoint(unsigned type, const GeoPoint& p, const wchar_t* label) override
    {
        objects.push_back({'P', type, label ? label : L"", label != nullptr, {p}});
    }
    void ForceLabel() override {}
    const GeoRect& GetViewRect(GeoRect& rect) override { return rect; }
};

} // namespace imgtest
