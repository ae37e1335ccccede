#include "platform/QuitSignals.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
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

class RefusingDialog : public QDialog {
  protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

// SIGTERM ends the event loop through exit(), so aboutToQuit handlers run, whatever is on screen:
// a window that refuses to close, or a modal dialog running its own event loop, neither holds it.
TEST(QuitSignals, TermEndsTheEventLoopWhateverIsOnScreen)
{
    enum class Screen { nothing, windowRefusingToClose, modalDialogRefusingToClose };
    const struct {
        const char* name;
        Screen screen;
    } cases[] = {{"nothing", Screen::nothing},
                 {"a window refusing to close", Screen::windowRefusingToClose},
                 {"a modal dialog refusing to close", Screen::modalDialogRefusingToClose}};
    const SavedSignalDispositions restore;
    QuitSignals::install(); // once per process
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Screen screen = c.screen;
        bool aboutToQuit = false;
        auto connection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { aboutToQuit = true; });
        RefusingDialog dialog;
        if (screen == Screen::windowRefusingToClose)
            dialog.show();
        int dialogResult = -1;
        QTimer::singleShot(0, [&] {
            if (screen != Screen::modalDialogRefusingToClose) {
                ::raise(SIGTERM);
                return;
            }
            QTimer::singleShot(0, [] { ::raise(SIGTERM); });
            dialogResult = dialog.exec();
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        guard.start(10000);
        const int code = QCoreApplication::exec();
        QObject::disconnect(connection);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(aboutToQuit);
        if (screen == Screen::modalDialogRefusingToClose) {
            EXPECT_EQ(dialogResult, 0);
        }
    }
}
