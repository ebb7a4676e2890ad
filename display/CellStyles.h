// What monitor cells and screen buttons are drawn with, taken from the colour scheme by the
// painter at each pass: the background brush (cell and button fill), the cursor pen (frames
// and outlines), the text colour, the default pen and brush (satellite bars), and where bold
// fonts of a given cell height come from (the painter's font cache). The values here are
// those of the built-in day scheme.
#pragma once

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"

#include <functional>
#include <map>

class CColorScheme;
class CFontCache;

struct CCellStyles {
    // The scheme's styles, with bold fonts from the font cache (which must outlive them).
    static CCellStyles FromScheme(const CColorScheme& scheme, CFontCache& fonts);

    platform::gdi::BrushPtr m_Background = platform::gdi::Brush::CreateSolid(0xFFFFFF);
    platform::gdi::PenPtr m_CursorPen = platform::gdi::Pen::Create(platform::gdi::PenStyle::Solid, 1, 0x000000);
    platform::gdi::Color m_TextColor = 0x000000;
    platform::gdi::PenPtr m_DefaultPen = platform::gdi::Pen::Create(platform::gdi::PenStyle::Dash, 1, platform::gdi::Rgb(255, 0, 0));
    platform::gdi::BrushPtr m_DefaultBrush = platform::gdi::Brush::CreateSolid(platform::gdi::Rgb(255, 0, 0));
    // A bold font of the cell height, escapement 0; null asks for Tahoma bold made here.
    std::function<platform::gdi::FontPtr(int height)> m_BoldFont;

    platform::gdi::FontPtr BoldFont(int height)
    {
        if (m_BoldFont)
            return m_BoldFont(height);
        platform::gdi::FontPtr& font = m_Fonts[height];
        if (!font) {
            platform::gdi::FontSpec request;
            request.height = height;
            request.weight = 700;
            font = platform::gdi::Font::Create(request);
        }
        return font;
    }

private:
    std::map<int, platform::gdi::FontPtr> m_Fonts;
};
