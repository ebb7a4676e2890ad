// The map widget's pointer: synthetic Qt touch and mouse events on the real widget of a main
// window, and the gestures its handler receives. A finger and the mouse must give the same
// taps, holds and drags; the right button and the context-menu key stand for a hold; the
// wheel gives whole steps.
#include "platform/window/GestureRecognizer.h"
#include "platform/window/MainWindow.h"

#include "platform/gdi/GuiApplication.h"
#include "tests/support/PointerEvents.h"
#include "tests/support/QuietWindowHandler.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::window;
using platform::gdi::Point;

namespace {

// Every gesture as one line of text, in order: "tap 100,100", "hold 5,6",
// "drag 100,100 +30,+10", "wheel 20,30 -2", "menu key".
class CGestureLog final : public QuietWindowHandler {
public:
    std::vector<std::string> log;

    void OnPointerTap(Point p) override { log.push_back("tap " + Xy(p)); }
    void OnPointerHold(Point p) override { log.push_back("hold " + Xy(p)); }
    // The origin stays at the press point, while the offset counts from the last reported
    // position. A press at 100,100 moved to 130,110 and then 160,90 logs +30,+10 and then +30,-20.
    void OnPointerDrag(Point origin, Point offset) override
    {
        log.push_back("drag " + Xy(origin) + " " + Signed(offset.x) + "," + Signed(offset.y));
    }
    void OnPointerWheel(Point p, int steps) override { log.push_back("wheel " + Xy(p) + " " + Signed(steps)); }
    void OnContextMenuKey() override { log.push_back("menu key"); }

private:
    static std::string Xy(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    // Zero gets a plus too, so a purely horizontal move reads "+40,+0"; to_string supplies the
    // minus itself.
    static std::string Signed(int v) { return (v >= 0 ? "+" : "") + std::to_string(v); }
};

using Log = std::vector<std::string>;
using pointer_test::Play;
using pointer_test::Pointer;
using pointer_test::PumpFor;
using pointer_test::SendMouse;
using pointer_test::Step;

class PointerInputTest : public ::testing::Test {
protected:
    // The application object has to exist before any widget is created. The ASSERT lines stop a
    // test whose window did not come up before it can use a null map_.
    void SetUp() override
    {
        platform::gdi::EnsureGuiApplication();
        ASSERT_TRUE(window_.Create(320, 400));
        window_.Show();
        map_ = pointer_test::MapWidget(window_.GetHwnd());
        ASSERT_NE(map_, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(map_->window()));
    }
    // Runs as well after the test that destroys the window itself, so DestroyWindow has to accept
    // a second call.
    void TearDown() override { window_.DestroyWindow(); }

    // As in Qt, button is the one that changed and buttons is the set still down after the change,
    // so the release of a lone button passes NoButton.
    void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint at)
    {
        SendMouse(map_, type, button, buttons, at);
    }

    // Declared before window_, which is built with it: members are destroyed in reverse order, so
    // the log outlives the window.
    CGestureLog log_;
    CMainWindow window_{L"Pointer", log_};
    QWidget* map_ = nullptr;
};

struct Script {
    const char* name;
    std::vector<Step> steps;
    Log expected;
};

const int kHeld = kHoldMs + 500; // a loaded machine may fire the timer late

// Moving by exactly kDragThreshold on both axes at once must still be a tap. In the drag case the
// step to 104,100 is too small to report, and its 4 pixels are part of the first offset of +30.
// Once a drag or hold has been reported, the release adds nothing.
const Script kScripts[] = {
    {"a still press is a tap at the press point",
     {{Step::Down, 100, 100}, {Step::Up}},
     {"tap 100,100"}},
    {"a finger's wobble within the threshold is still a tap",
     {{Step::Down, 100, 100}, {Step::To, 100 + kDragThreshold, 100 - kDragThreshold}, {Step::Up}},
     {"tap 100,100"}},
    {"past the threshold it is a drag from the press point on, and no tap",
     {{Step::Down, 100, 100}, {Step::To, 104, 100}, {Step::To, 130, 110}, {Step::To, 160, 90}, {Step::Up}},
     {"drag 100,100 +30,+10", "drag 100,100 +30,-20"}},
    {"a drag that comes back to its start is still no tap",
     {{Step::Down, 100, 100}, {Step::To, 140, 100}, {Step::To, 100, 100}, {Step::Up}},
     {"drag 100,100 +40,+0", "drag 100,100 -40,+0"}},
    {"held still it is a hold, and the release adds nothing",
     {{Step::Down, 60, 70}, {Step::Wait, kHeld}, {Step::To, 120, 70}, {Step::Up}},
     {"hold 60,70"}},
    {"a press that moved before the time is up is no hold",
     {{Step::Down, 60, 70}, {Step::To, 90, 70}, {Step::Wait, kHeld}, {Step::Up}},
     {"drag 60,70 +30,+0"}},
};

TEST_F(PointerInputTest, TouchAndMouseGiveTheSameGestures)
{
    for (const Script& script : kScripts) {
        for (Pointer pointer : {Pointer::Touch, Pointer::Mouse}) {
            log_.log.clear();
            Play(map_, pointer, script.steps);
            // Gives late events and timers a chance to add an unwanted gesture before the log is
            // compared.
            PumpFor(30);
            EXPECT_EQ(log_.log, script.expected) << pointer_test::NameOf(pointer) << ": " << script.name;
        }
    }
}

TEST_F(PointerInputTest, TheRightButtonIsAHoldWhereItIsLetGo)
{
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(50, 60));
    EXPECT_TRUE(log_.log.empty()); // the pop-up opens on the release
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(50, 60));
    // Waits past the hold time, so a hold timer started by the press would show up as a second
    // "hold" line.
    PumpFor(kHeld);
    EXPECT_EQ(log_.log, (Log{"hold 50,60"}));

    // A right click during a left press ends the left one: no tap, no hold of it.
    log_.log.clear();
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(10, 10));
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton, QPoint(10, 10));
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, QPoint(10, 10));
    // The left button is still down here for longer than a hold takes; its timer must have been
    // stopped by the right press.
    PumpFor(kHeld);
    // The left release comes last and must not turn into a tap.
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(10, 10));
    EXPECT_EQ(log_.log, (Log{"hold 10,10"}));
}

TEST_F(PointerInputTest, TheContextMenuKeyNamesNoPoint)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QCoreApplication::sendEvent(map_, &key);
    // The key has its own handler call without a point, so it is not logged as a hold.
    EXPECT_EQ(log_.log, (Log{"menu key"}));
}

TEST_F(PointerInputTest, TheWheelGivesWholeStepsAtThePointer)
{
    // Qt counts 120 for one notch of a wheel, so 240 is two steps in a single event and the sign
    // gives the direction.
    pointer_test::SendWheel(map_, QPoint(20, 30), 120);
    pointer_test::SendWheel(map_, QPoint(20, 30), 240);
    pointer_test::SendWheel(map_, QPoint(200, 300), -120);
    // A touchpad sends a notch in parts: one step once they add up, none for the rest.
    for (int i = 0; i < 5; ++i)
        pointer_test::SendWheel(map_, QPoint(5, 5), 30);
    // The first four parts of 30 make 120 and one step; the fifth leaves 30 over, and this one
    // back must not give a step of its own.
    pointer_test::SendWheel(map_, QPoint(5, 5), -30);
    EXPECT_EQ(log_.log, (Log{"wheel 20,30 +1", "wheel 20,30 +2", "wheel 200,300 -1", "wheel 5,5 +1"}));
}

TEST_F(PointerInputTest, ASecondFingerEndsTheGesture)
{
    QTest::touchEvent(map_, pointer_test::TouchScreen()).press(0, QPoint(100, 100), map_);
    // Names the first finger as stationary, so the event carries both points and the widget sees
    // two fingers down together.
    QTest::touchEvent(map_, pointer_test::TouchScreen()).stationary(0).press(1, QPoint(200, 200), map_);
    // Longer than a hold takes: the first finger alone would have given "hold 100,100" by now.
    PumpFor(kHeld);
    QTest::touchEvent(map_, pointer_test::TouchScreen()).release(0, QPoint(100, 100), map_).stationary(1);
    QTest::touchEvent(map_, pointer_test::TouchScreen()).release(1, QPoint(200, 200), map_);
    PumpFor(30);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(log_.log.empty()) << log_.log.front();

    // The next single touch is a gesture again.
    Play(map_, Pointer::Touch, {{Step::Down, 30, 40}, {Step::Up}});
    PumpFor(30);
    EXPECT_EQ(log_.log, (Log{"tap 30,40"}));
}

TEST_F(PointerInputTest, NothingArrivesOnceTheWindowIsGone)
{
    // Leaves a press open, so that both a hold and a tap are still possible when the window goes.
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(10, 10));
    QWidget* map = map_;
    window_.DestroyWindow();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    if (map)
        QCoreApplication::sendEvent(map, &release);
    // Outlasts the hold time, so a timer that survived the window would be caught here.
    PumpFor(kHeld);
    EXPECT_TRUE(log_.log.empty());
}

} // namespace
