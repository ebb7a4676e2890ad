// A worker's message box that must not hold up the worker's stop, a box that a held key never
// answers, and the connection manager that is always connected.
#include "platform/connection/Connection.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The worker blocks in its call while this thread runs the events that show the box and click it.
// Without the loop below nobody would answer.
TEST(WorkerMessageBoxTest, TheAnswerComesFromTheUserInterfaceThread)
{
    platform::EnsureWidgetApplication();
    // With no handler in place the call shows a real QMessageBox, which the timer can find and
    // click.
    platform::SetMessageBoxHandler(nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> result{0};
    std::thread worker([&] {
        result = platform::MessageBoxStoppable(nullptr, L"Agree?", L"Traffic information",
                                               platform::MB_OKCANCEL | platform::MB_ICONWARNING, &stop);
    });
    // Fires again and again, because the box may not be up yet at the first tick; a tick without a
    // box does nothing.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Ok)->click();
    });
    timer.start(20);
    // Zero stands for "no answer yet"; the loop ends once the worker has stored the button's
    // non-zero id.
    while (!result)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_EQ(result, platform::IDOK);
}

// The key that led to a question is often still held when the box opens: its repeats never
// answer (Yes to "Overwrite?" unread), whether they come marked as repeats or as a release and
// a press at the same moment; a fresh press does, as always.
TEST(WorkerMessageBoxTest, AHeldKeyNeverAnswersABox)
{
    platform::EnsureWidgetApplication();
    platform::SetMessageBoxHandler(nullptr);
    struct Case {
        Qt::Key key;
        int answer;
    } cases[] = {{Qt::Key_Return, platform::IDYES}, {Qt::Key_Escape, platform::IDNO}};
    for (const Case& c : cases) {
        bool held = false;
        bool openAfterRepeats = false;
        unsigned long time = 5000;
        auto send = [&](QMessageBox* box, QEvent::Type type, bool autoRepeat, unsigned long at) {
            QWidget* target = box->focusWidget() ? box->focusWidget() : box;
            QKeyEvent event(type, c.key, Qt::NoModifier, QString(), autoRepeat);
            event.setTimestamp(at);
            QCoreApplication::sendEvent(target, &event);
        };
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (!held) {
                held = true;
                for (int i = 0; i < 3; ++i)
                    send(box, QEvent::KeyPress, true, time += 30);
                for (int i = 0; i < 3; ++i) {
                    send(box, QEvent::KeyRelease, false, time += 30);
                    send(box, QEvent::KeyPress, false, time);
                }
                openAfterRepeats = QApplication::activeModalWidget() == box;
                send(box, QEvent::KeyRelease, false, time += 30);
            } else {
                send(box, QEvent::KeyPress, false, time += 200);
            }
        });
        timer.start(20);
        const int result = platform::MessageBox(nullptr, L"File exists. Overwrite?", L"Warning",
                                                platform::MB_ICONQUESTION | platform::MB_YESNO);
        EXPECT_TRUE(openAfterRepeats) << c.key;
        EXPECT_EQ(result, c.answer) << c.key;
    }
}

// The user-interface thread is busy (here: it never looks at its events, as while it waits
// for the worker to end): the stop flag ends the wait with the answer of a closed box, and
// the box is not shown afterwards.
TEST(WorkerMessageBoxTest, TheStopFlagEndsTheWaitWhenNobodyAnswers)
{
    platform::EnsureWidgetApplication();
    platform::SetMessageBoxHandler(nullptr);
    struct Case {
        unsigned type;
        int closed;
    };
    // A closed box gives the answer its buttons allow: Cancel where there is one, No for a yes/no
    // box, and OK where that is the only button.
    const Case cases[] = {{platform::MB_OKCANCEL, platform::IDCANCEL},
                          {platform::MB_YESNO, platform::IDNO},
                          {platform::MB_OK | platform::MB_ICONERROR, platform::IDOK}};
    for (const Case& c : cases) {
        std::atomic<bool> stop{false};
        std::atomic<int> result{0};
        std::thread worker([&] { result = platform::MessageBoxStoppable(nullptr, L"?", L"Tolmo", c.type, &stop); });
        // Gives the worker time to enter its wait. The zero checked next shows that it has not
        // returned on its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(result, 0);
        const auto begin = std::chrono::steady_clock::now();
        // No events run between here and the join, so only the flag can release the worker; if it
        // went unheeded, the join would never return.
        stop = true;
        worker.join();
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
        EXPECT_EQ(result, c.closed) << c.type;
    }
    // The calls left queued find their callers gone and show nothing.
    bool shown = false;
    // This looks from inside the event loop and so also notices a box that is open only while
    // events are handled; the last check covers one that stays.
    QTimer::singleShot(0, [&] { shown = QApplication::activeModalWidget() != nullptr; });
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(shown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ConnectionTest, EveryRequestIsConnectedUntilABackendTakesOver)
{
    namespace conn = platform::connection;
    conn::ConnectionInfo info;
    info.params = conn::kParamDestination;
    info.destination = conn::kInternetDestination;
    conn::ConnectionHandle a = 0, b = 0;
    ASSERT_TRUE(conn::EstablishConnection(info, &a));
    ASSERT_TRUE(conn::EstablishConnection(info, &b));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    uint32_t status = 0;
    ASSERT_TRUE(conn::GetConnectionStatus(a, &status));
    EXPECT_EQ(status, conn::kStatusConnected);
    // Zero is no valid handle, which is why the requests above must give other values and why
    // asking for its status fails.
    EXPECT_TRUE(conn::ReleaseConnection(a, 0));
    EXPECT_FALSE(conn::GetConnectionStatus(0, &status));

    // The three functions establish, report and release, in that order. They answer for
    // connections made earlier too: b came from the built-in manager, yet its status now comes
    // from here.
    conn::SetConnectionBackend({[](const conn::ConnectionInfo&, conn::ConnectionHandle*) { return false; },
                                [](conn::ConnectionHandle, uint32_t* s) {
                                    *s = conn::kStatusWaitingForNetwork;
                                    return true;
                                },
                                [](conn::ConnectionHandle, uint32_t) { return false; }});
    EXPECT_FALSE(conn::EstablishConnection(info, &a));
    // The backend's function leaves the handle alone, so it is EstablishConnection that clears it
    // on failure; a still held its old value before the call.
    EXPECT_EQ(a, 0u);
    ASSERT_TRUE(conn::GetConnectionStatus(b, &status));
    EXPECT_EQ(status, conn::kStatusWaitingForNetwork);
    // An empty backend brings the built-in answers back, and the one replaced is returned. The
    // backend is shared by the process, so it must not outlive this test.
    const conn::ConnectionBackend previous = conn::SetConnectionBackend({});
    EXPECT_TRUE(static_cast<bool>(previous.establish));
    ASSERT_TRUE(conn::GetConnectionStatus(b, &status));
    EXPECT_EQ(status, conn::kStatusConnected);
}

} // namespace
