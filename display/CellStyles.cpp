/*
 * Builds the drawing styles from a colour scheme, keeping the built-in default wherever the scheme
 * has no pen or brush.
 */
#include "display/CellStyles.h"

#include "display/ColorScheme.h"
#include "display/FontCache.h"

CCellStyles CCellStyles::FromScheme(const CColorScheme& scheme, CFontCache& fonts)
{
    CCellStyles styles;
    if (scheme.m_BackgroundBrush)
        styles.m_Background = scheme.m_BackgroundBrush;
    if (scheme.m_CursorPen)
        styles.m_CursorPen = scheme.m_CursorPen;
    styles.m_TextColor = scheme.m_TextColor;
    if (scheme.m_DefaultPen)
        styles.m_DefaultPen = scheme.m_DefaultPen;
    if (scheme.m_DefaultBrush)
        styles.m_DefaultBrush = scheme.m_DefaultBrush;
    // Asks the cache at each call, so only a reference to it is held here.
    styles.m_BoldFont = [&fonts](int height) { return fonts.GetFont(height, true, 0); };
    return styles;
}
