// A box or dialog whose owner window is destroyed while it waits (the program told to end
// while a message is open) ends as if closed, without touching what went with the owner.
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/controls/QtWindow.h"
#include "platform/controls/Window.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

namespace {

bool DeafProc(platform::HWND, unsigned, uintptr_t, intptr_t)
{
    return false;
}

} // namespace

TEST(ModalOwnerGone, BoxAndDialogEndAsClosedWhenTheirOwnerGoes)
{
    platform::EnsureWidgetApplication();
    for (int kind = 0; kind < 2; ++kind) {
        auto* owner = new QWidget;
        owner->show();
        QTimer::singleShot(100, owner, [owner] { owner->deleteLater(); });
        if (kind == 0) {
            EXPECT_EQ(platform::MessageBox(platform::HandleOf(owner), L"still open", L"Tolmo",
                                           platform::MB_YESNO | platform::MB_ICONWARNING),
                      platform::IDNO);
        } else {
            EXPECT_EQ(platform::DialogBox(platform::HandleOf(owner), &DeafProc, 0), 0);
        }
    }
}
