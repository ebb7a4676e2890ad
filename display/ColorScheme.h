// The styles of a colour scheme: background, text and cursor colours, a pen and brush
// per area type, one or two pens per line type, an icon per point type, the GPS status
// icons and the folder the icons come from. Scheme lines add or replace entries; nothing
// is ever cleared by loading.
#pragma once

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

class CFontCache;

struct CAreaStyle {
    platform::gdi::PenPtr pen;
    platform::gdi::BrushPtr brush;
};

struct CLineStyle {
    platform::gdi::PenPtr pen;
    platform::gdi::PenPtr pen2; // null: drawn once
};

struct CPointStyle {
    platform::gdi::IconPtr icon; // null: the type is known and shows only its label
    int dx = 0;
    int dy = 0;
};

class CColorScheme {
public:
    CColorScheme();

    // Where point icons come from: the program's own icons, a folder of 32 by 32 PNG
    // files named by a scheme's module line, or nowhere (a module line that failed).
    enum class IconSource { Program, Folder, None };
    void SetProgramIcons();
    // True when the folder exists; otherwise icons fail to load until the next change.
    bool SetIconFolder(const std::string& folder);
    IconSource GetIconSource() const { return m_IconSource; }
    const std::string& GetIconFolder() const { return m_IconFolder; }
    // The icon of that name (compared without case) from the current icon source.
    platform::gdi::IconPtr LoadIcon(std::wstring_view name) const;

    // Default pen and brush, and the five GPS status icons from the icon source.
    void ResetStyles();
    // Applies one 8-bit scheme line; base is the path that relative module lines are
    // resolved against. Malformed lines are ignored.
    void ApplyLine(std::string_view line, const std::wstring& base, CFontCache& fonts);

    const CAreaStyle* FindArea(unsigned type) const;
    const CLineStyle* FindLine(unsigned type) const;
    const CPointStyle* FindPoint(unsigned type) const;
    void SetArea(unsigned type, CAreaStyle style) { m_Areas[type] = std::move(style); }

    platform::gdi::Color m_BackgroundColor = 0xFFFFFF;
    platform::gdi::BrushPtr m_BackgroundBrush;
    platform::gdi::Color m_TextColor = 0;
    platform::gdi::Color m_CursorColor = 0;
    platform::gdi::PenPtr m_CursorPen;
    platform::gdi::BrushPtr m_CursorBrush;
    platform::gdi::PenPtr m_DefaultPen;
    platform::gdi::BrushPtr m_DefaultBrush;
    std::array<platform::gdi::IconPtr, 6> m_StatusIcons; // by GPS state 1..5

private:
    std::unordered_map<unsigned, CAreaStyle> m_Areas;
    std::unordered_map<unsigned, CLineStyle> m_Lines;
    std::unordered_map<unsigned, CPointStyle> m_Points;
    IconSource m_IconSource = IconSource::Program;
    std::string m_IconFolder;
};
