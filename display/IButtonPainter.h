// How a screen button is drawn: the painter stacks the buttons up the right edge of the map
// and remembers where each one went, so a tap can find its button again.
#pragma once

class IButtonPainter {
public:
    // number: the button's number (0, 1, 2, ...); disabled buttons are drawn in grey.
    virtual void PaintButton(const wchar_t* text, int number, bool disabled) = 0;

protected:
    ~IButtonPainter() = default; // never deleted through this interface
};
