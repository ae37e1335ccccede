#include "platform/QuitSignals.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <array>
#include <csignal>

namespace {

// Puts back the dispositions the test changes, so later tests in this process die on a
// signal as usual instead of quitting an event loop that is no longer running.
class SavedSignalDispositions {
  public:
    SavedSignalDispositions()
    {
        for (std::size_t i = 0; i < handled.size(); ++i)
            sigaction(handled[i], nullptr, &saved[i]);
    }
    ~SavedSignalDispositions()
    {
        for (std::size_t i = 0; i < handled.size(); ++i)
            sigaction(handled[i], &saved[i], nullptr);
    }
    SavedSignalDispositions(const SavedSignalDispositions&) = delete;
    SavedSignalDispositions& operator=(const SavedSignalDispositions&) = delete;

    static constexpr std::array<int, 3> handled{SIGTERM, SIGINT, SIGHUP};

  private:
    std::array<struct sigaction, 3> saved{};
};

} // namespace

// SIGTERM ends the event loop through quit(), so aboutToQuit handlers run.
TEST(QuitSignals, TermQuitsTheEventLoopCleanly)
{
    const SavedSignalDispositions restore;
    QuitSignals::install();
    bool aboutToQuit = false;
    auto connection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { aboutToQuit = true; });
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(10000);
    const int code = QCoreApplication::exec();
    QObject::disconnect(connection);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(aboutToQuit);
}
