/*
 * Raises SIGTERM inside a running event loop and expects exit code 0 with aboutToQuit emitted.
 */
#include "platform/QuitSignals.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <csignal>

// SIGTERM ends the event loop through quit(), so aboutToQuit handlers run.
TEST(QuitSignals, TermQuitsTheEventLoopCleanly)
{
    QuitSignals::install();
    bool aboutToQuit = false;
    auto connection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { aboutToQuit = true; });
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer guard;
    guard.setSingleShot(true);
    // If the signal does not stop the loop, code 2 after ten seconds fails the test instead of
    // hanging it.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(10000);
    const int code = QCoreApplication::exec();
    QObject::disconnect(connection);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(aboutToQuit);
}
