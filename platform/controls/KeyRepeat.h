// Tells the presses of a held key from fresh ones, also where the window system sends its
// repeats as plain presses (detectable auto-repeat, synthetic input) or as a release and a
// press that Qt did not pair (the press not yet queued when the release was read).
#pragma once

#include <QKeyEvent>

namespace platform {

class KeyRepeatWatch {
public:
    // A release of the key: the next press is a fresh one, unless it comes at the same moment.
    // The release that Qt pairs with a repeat (marked auto-repeated) is none: the key is down.
    void Released(const QKeyEvent& release)
    {
        if (release.isAutoRepeat())
            return;
        m_bDown = false;
        m_bReleased = true;
        m_nReleaseTime = release.timestamp();
    }

    // A press of the key: true when it repeats a held key. A press while the key is still
    // down is a repeat; so are a release and a press at the same moment, the X server's repeat
    // pair: no finger presses again within milliseconds.
    bool Pressed(const QKeyEvent& press)
    {
        const bool repeat = press.isAutoRepeat() || m_bDown ||
                            (m_bReleased && press.timestamp() - m_nReleaseTime <= kRepeatPairMs);
        m_bReleased = false;
        m_bDown = true;
        return repeat;
    }

private:
    static constexpr quint64 kRepeatPairMs = 10;
    bool m_bDown = false; // pressed and not yet released
    bool m_bReleased = false;
    quint64 m_nReleaseTime = 0; // of its last release
};

} // namespace platform
