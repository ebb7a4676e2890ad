// The GDI side of IButtonPainter: screen buttons stacked from the bottom right corner of the
// map upward, each a rounded box as wide as its text plus a margin, and the hit test that
// finds the button under a tap. The screen painter starts each pass with StartButtons.
#pragma once

#include "display/CellStyles.h"
#include "display/IButtonPainter.h"
#include "display/SharedDC.h"

#include <vector>

class CGDIButtonPainter : public IButtonPainter {
public:
    using Rect = platform::gdi::Rect;
    using Point = platform::gdi::Point;

    static constexpr platform::gdi::Color kDisabledText = 0x7F7F7F;

    // A new pass: buttons go on dc against the right edge of the client rectangle, the first
    // one ending 20 pixels above its bottom. The buttons recorded so far are forgotten when
    // the first button of the pass is painted: a pass that only repaints the monitor bar
    // draws no buttons, and the ones on the screen must still be found.
    void StartButtons(const CSharedDCPtr& dc, const Rect& client);
    // Lets the pass's context go at the pass's end; the recorded buttons stay for hit tests.
    void EndButtons() { m_ButtonDC.Release(); }
    // Forgets the recorded buttons: the picture they were drawn on is being painted over.
    void DiscardButtons() { m_Buttons.clear(); }
    CCellStyles& GetButtonStyles() { return m_ButtonStyles; }
    void SetButtonStyles(CCellStyles styles) { m_ButtonStyles = std::move(styles); }
    // The font of the buttons (the scheme's font kind 5); null uses bold 14 pixels.
    void SetButtonFont(platform::gdi::FontPtr font) { m_ButtonFont = std::move(font); }

    void PaintButton(const wchar_t* text, int number, bool disabled) override;

    // The number of the first recorded button whose rectangle holds the point (edges
    // included), or -1.
    int HitTestScreenButton(Point point) const;

    struct CRecordedButton {
        Rect m_Rect;
        int m_nNumber = 0;
    };
    const std::vector<CRecordedButton>& GetRecordedButtons() const { return m_Buttons; }

private:
    CSharedDCPtr m_ButtonDC;
    CCellStyles m_ButtonStyles;
    platform::gdi::FontPtr m_ButtonFont;
    std::vector<CRecordedButton> m_Buttons;
    int m_nButtonPos = 0;
    int m_nRight = 0;
    bool m_bNewPass = true;
};
