// CGDIPainter: the screen painter. It holds the map view (centre, scale, rotation,
// cursor), the styles of the colour scheme, the font cache and the label-collision lists,
// turns the objects drawers hand it through IPainter into drawing calls on the paint
// pass's device context, and draws the screen furniture (scale bar, information lines,
// messages, GPS status icon, compass). It is also the monitor cells' and the screen buttons'
// painter: each pass hands its context and the scheme's styles to those two bases.
#pragma once

#include "display/ColorScheme.h"
#include "display/FontCache.h"
#include "display/GDIButtonPainter.h"
#include "display/GDIMonitorPainter.h"
#include "display/IListAcceptor.h"
#include "display/IPainter.h"
#include "display/LabelRects.h"
#include "display/SharedDC.h"
#include "display/ViewTransform.h"
#include "foundation/Options.h"
#include "platform/gdi/GdiTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>
#include <string>
#include <string_view>

namespace platform::gdi {
class Surface;
}
namespace platform::window {
class CMainWindow;
}

class CGDIPainter : public IPainter, public CGDIMonitorPainter, public CGDIButtonPainter {
public:
    using Point = platform::gdi::Point;
    using Rect = platform::gdi::Rect;

    static constexpr int kMaxPoints = 10000;

    // Command ids of the boolean options the painter reads.
    static constexpr int kOptionFollowCursor = optFollowCursor;
    static constexpr int kOptionLargeMonitors = optLargeMonitors;

    CGDIPainter();
    virtual ~CGDIPainter();
    CGDIPainter(const CGDIPainter&) = delete;
    CGDIPainter& operator=(const CGDIPainter&) = delete;

    // IPainter
    void StartPolygon(unsigned type, const wchar_t* label) override;
    void StartPolyline(unsigned type, const wchar_t* label) override;
    void FinishObject() override;
    void AddPoint(const GeoPoint& point) override;
    bool IsRectVisible(const GeoRect& rect) override;
    void SetCenter(const GeoPoint& point, bool manual) override;
    void PaintPoint(unsigned type, const GeoPoint& point, const wchar_t* label) override;
    void ForceLabel() override;
    const GeoRect& GetViewRect(GeoRect& rect) override;

    // The strip the monitor bar takes off the client area of the last pass.
    virtual Rect GetMonitorBarRect();

    // Where boolean options come from (by command id): the program's options unless
    // another source is set (tests).
    void SetOptionSource(std::function<bool(int)> options);
    // Milliseconds of a steady clock; tests replace it.
    void SetTickSource(std::function<std::uint32_t()> ticks);

    // --- The view ---
    // Binds the window and the settings key; reads "Center" and "ScaleD".
    void Init(platform::gdi::Surface* window, platform::HKEY key);
    Point GeoToScreen(const GeoPoint& point);
    GeoPoint ScreenToGeo(Point point);
    Rect GeoRectToScreen(const GeoRect& rect);
    GeoRect ScreenRectToGeo(const Rect& rect);
    GeoPoint GetCenter();
    Point GetCursorScreenPos() const;
    GeoPoint GetCursorGeo();
    bool IsOnScreen(Point point) const;
    void UpdateViewCache();
    double GetScale();
    void SetScale(double scale);
    int GetScaleD();
    void ZoomIn();
    void ZoomOut();
    void ZoomInAt(Point point);
    void ZoomOutAt(Point point);
    void ZoomInAtCursor();
    void ZoomOutAtCursor();
    void ScrollBy(Point offset);
    // Makes a centre asked for since the last pass the current one now, as the next pass
    // would: the pointer moves the view many times between two pictures, and each move must
    // start where the one before left it.
    void ApplyPendingCenter();
    void Scroll(Point offset);
    void ScrollLeft() { Scroll(Point{30, 0}); }
    void ScrollRight() { Scroll(Point{-30, 0}); }
    void ScrollUp() { Scroll(Point{0, 30}); }
    void ScrollDown() { Scroll(Point{0, -30}); }
    Point AccelerateCursorStep(Point direction);
    void SetCursorMode(bool on);
    bool IsCursorMode() const { return m_View.m_bCursorMode; }
    // The follow hold that a manual move sets while the view follows the GPS position;
    // the one-second timer counts it down, and switching following off clears it.
    int GetFollowHold();
    void CountDownFollowHold();
    void ClearFollowHold();
    // The rotation of the last paint pass, in tenths of a degree.
    int GetRotationAngle() const { return m_View.m_Angle; }
    int GetRotationCos() const { return m_View.m_Cos; }
    int GetRotationSin() const { return m_View.m_Sin; }
    Point GetScreenCenter() const { return Point{m_View.m_X0, m_View.m_Y0}; }

    // --- Colour schemes ---
    void ResetStyles();
    // The built-in day scheme, and the night overlay over it when night is true.
    void LoadSchemeResources(bool night);
    void LoadSchemeFile(const std::wstring& path);
    void ParseSchemeLine(std::string_view line, const std::wstring& base);
    CColorScheme& GetScheme() { return m_Scheme; }
    CFontCache& GetFontCache() { return m_Fonts; }

    // --- Objects ---
    void AddScreenPoint(int x, int y);
    void AddRawScreenPoint(Point point);
    int GetPointCount() const { return m_nPoints; }
    const Point* GetPoints() const { return m_Points.data(); }
    Rect GetObjectBox() const { return m_Box; }
    // Every point type met without a style, in ascending order, as "%d, 0x%04x, %s" with
    // the element-type name that nameOf gives, with the type as the item id.
    void ListUnknownPointTypes(IListAcceptor& acceptor, const std::function<std::wstring(unsigned)>& nameOf) const;
    const std::set<unsigned>& GetUnknownPointTypes() const { return m_UnknownTypes; }
    void SetShowUnknownTypes(bool on) { m_bShowUnknown = on; }
    void SetShowAreaLabels(bool on) { m_bShowAreaLabels = on; }
    void SetAreasAsOutline(bool on) { m_bAreasAsOutline = on; }
    void MeasureLabel();
    // Draws the labels of the areas drawn since the last call. An area's label waits for
    // the areas after it, which would otherwise cover it; the next line, point, the scale
    // bar or the end of the pass draws them, in the order of their areas.
    void DrawAreaLabels();

    // --- The paint pass and the screen furniture ---
    // angle: rotation in tenths of a degree; lowCentre puts the centre at three quarters
    // of the height (the map turned by course).
    void BeginPaintPass(platform::gdi::Surface* window, const CSharedDCPtr& dc, const Rect& update, int angle,
                        bool lowCentre);
    void EndPaintPass();
    void Redraw();
    void RedrawMonitorBar();
    void SetMonitorBarShown(bool on) { m_bMonitorBar = on; }
    bool IsMonitorBarShown() const { return m_bMonitorBar; }
    // The top-level window that full-screen mode acts on.
    void SetMainWindow(platform::window::CMainWindow* window) { m_pMainWindow = window; }
    // Full screen hides the window's frame and its soft-key bar and covers the screen.
    void SetFullScreen(bool on);
    bool IsFullScreen() const { return m_bFullScreen; }
    // How far the window's surface grew to the right and at the bottom on going full screen
    // (CMainWindow::GetFullScreenGain): the screen buttons stay where they were on the
    // screen, at the bottom right of the map as it was, so that a second tap at the same spot
    // presses the same button.
    void SetFullScreenGain(Point gain) { m_FullScreenGain = gain; }
    Rect GetClientRect() const { return m_ClientRect; }
    bool IsPortrait() const { return m_bPortrait; }
    int GetMonitorBarSize() const { return m_MonitorBarSize; }
    const CSharedDCPtr& GetDC() const { return m_DC; }
    void PaintScaleBar();
    // Returns where the text went (empty when nothing was drawn).
    Rect PaintInfoLine(const std::wstring& text);
    void PaintCenteredMessage(const std::wstring& first, const std::wstring& second);
    void PaintGpsStatusIcon(int state);
    void PaintCompass();

    // Draws text five times: the scheme's background colour one pixel around, then the
    // text colour on top.
    void DrawHaloText(int x, int y, std::wstring_view text);

private:
    bool GetOption(int id) const { return m_Options ? m_Options(id) : GetOptions().Get(id); }
    std::uint32_t Ticks() const;
    Point Transform(const GeoPoint& point) const; // cached values; drawing thread only
    void SetScaleD(int value, bool redraw);
    void DrawLineLabel();
    void AddArrow();

    // Point buffer; one slot more than the limit so an outline can be closed in place.
    std::array<Point, kMaxPoints + 1> m_Points{};
    int m_nPoints = 0;

    unsigned m_Type = 0;
    Rect m_Box;
    bool m_bArea = false;
    const wchar_t* m_pLabel = nullptr;
    int m_LabelWidth = 0;
    int m_LabelHeight = 0;
    int m_MiddleSegment = -1;
    bool m_bLabelMeasured = false;
    bool m_bForceLabel = false;
    int m_Region = 0;
    int m_PrevRegion = 0;
    std::wstring m_HeightLabel; // the converted label of the current contour line
    // Area labels placed but not drawn yet (DrawAreaLabels); copies, as the texts are borrowed.
    struct CHeldLabel {
        int x, y;
        std::wstring text;
    };
    std::vector<CHeldLabel> m_AreaLabels;

    CViewTransform m_View;
    CColorScheme m_Scheme;
    Rect m_ClientRect{0, 0, 1, 1};
    Point m_FullScreenGain{0, 0};
    CSharedDCPtr m_DC;
    CFontCache m_Fonts;
    CLabelRects m_IconRects;
    CLabelRects m_LabelRects;
    std::set<unsigned> m_UnknownTypes;

    bool m_bShowUnknown = true;
    bool m_bShowAreaLabels = true;
    bool m_bAreasAsOutline = false;

    platform::gdi::Surface* m_pWindow = nullptr;
    platform::window::CMainWindow* m_pMainWindow = nullptr;
    bool m_bFullScreen = false;
    std::wstring m_BasePath;
    std::function<bool(int)> m_Options;
    std::function<std::uint32_t()> m_Ticks;

    bool m_bPortrait = false;
    bool m_bMonitorBar = false;
    int m_MonitorBarSize = 0;
    int m_IconColumn = 0;
    int m_InfoLinePos = 0;
};
