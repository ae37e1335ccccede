// The program as a user meets it: started by its own start-up on a real X server (Xvfb) with a
// private home, a ROM root of three systems and a library of their games. The test runs itself
// again under "xvfb-run" and drives the windows in that copy; then it runs the built program,
// waits for its load line and stops it with SIGTERM.
#include "app/AppController.h"
#include "app/EndToEndGame.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppPrefs.h"
#include "library/LibraryBackupManager.h"
#include "library/LibraryJsonFile.h"
#include "support/EventLoop.h"
#include "support/FileTree.h"
#include "support/FrontendShown.h"
#include "support/QStringPrinter.h"
#include "support/RequireReal.h"
#include "support/RerunTest.h"
#include "support/Screenshot.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"
#include "ui/WindowPresenter.h"
#include "ui/browser/ConsoleListSidebar.h"
#include "ui/browser/ConsoleLogoButton.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {
using namespace std::chrono_literals;

const char* const insideXvfb = "ZORVANE_END_TO_END_INSIDE";

// Runs this test again in a copy of the test program on its own virtual screen, with a session
// bus that ends with it (without one, the first program to want a bus would start one for good).
void runInsideXvfb()
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    rerunCurrentTestInsideSessionAndXvfb(insideXvfb, environment);
}

QSet<QUuid> idsIn(const QString& libraryPath)
{
    QSet<QUuid> ids;
    for (const Game& g : gamesFromJsonData(FileTree::read(libraryPath)).value_or(QList<Game>()))
        ids.insert(g.id);
    return ids;
}

} // namespace

TEST(EndToEnd, StartsIntoTheLibraryScansOnCtrlRAndQuitsCleanlyOnSigterm)
{
    if (!qEnvironmentVariableIsSet(insideXvfb)) {
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xauth")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
            ZORVANE_SKIP_UNLESS_REAL(
                "needs xvfb-run, xauth and dbus-run-session (Debian packages xvfb, xauth and dbus)");
        runInsideXvfb();
        return;
    }

    // The test program's start gave this process a private home and XDG folders.
    const QString roms = QDir::homePath() + QStringLiteral("/Games/ROMs");
    QList<Game> games;
    const struct {
        const char* file;
        const char* system;
        const char* core;
    } entries[] = {{"SNES/Mario World.sfc", "SNES", "snes9x"},
                   {"Megadrive/Sonic.md", "Megadrive", "genesis_plus_gx"},
                   {"NES/Zelda.nes", "NES", "nestopia"}};
    for (const auto& e : entries) {
        const QString rom = roms + QLatin1Char('/') + QString::fromUtf8(e.file);
        FileTree::write(rom, QByteArray(1024, 'z'));
        games.append(endToEndGame(QFileInfo(rom).baseName(), rom, QString::fromUtf8(e.system),
                                  QString::fromUtf8(e.core)));
    }
    AppPrefs::setValue(AppPrefs::romRootKey, roms);
    AppPrefs::setValue(Preferences::disclaimerAcceptedKey, true);
    const QString libraryPath = LibraryBackupManager::defaultLibraryPath();
    FileTree::write(libraryPath, LibraryJsonFile::encode(games));
    const QSet<QUuid> written = idsIn(libraryPath);
    ASSERT_EQ(written.size(), 3);

    {
        // What main() does after setting up the application.
        AppController controller;
        QSignalSpy startup(&controller, &AppController::startupFinished);
        controller.start();
        MainWindow& window = controller.mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(processEventsUntil(
            [&] { return controller.router().route() == RouterState::Route::welcome; }, 30000));
        auto* joypad = controller.page(RouterState::Route::welcome)
                           ->findChild<QPushButton*>(QStringLiteral("welcomeEnterButton"));
        ASSERT_TRUE(processEventsUntil([joypad] { return joypad->isVisible(); }, 30000));
        QTest::mouseClick(joypad, Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil(
            [&] { return controller.router().route() == RouterState::Route::frontend; }, 30000));
        RoutedPage* frontend = controller.page(RouterState::Route::frontend);
        auto* sidebar = frontend->findChild<ConsoleListSidebar*>(QStringLiteral("consoleListSidebar"));
        ASSERT_TRUE(sidebar);
        ASSERT_TRUE(processEventsUntil([&] { return sidebar->tiles().size() >= 3; }, 30000));
        QStringList names;
        for (ConsoleLogoButton* tile : sidebar->tiles())
            names << tile->text();
        EXPECT_EQ(names, (QStringList{"Megadrive", "NES", "SNES"}));
        // The first system is chosen and its games are listed.
        EXPECT_TRUE(sidebar->tiles().first()->isSelected());
        QListView* list = nullptr;
        ASSERT_TRUE(processEventsUntil(
            [&] {
                list = frontend->findChild<QListView*>(QStringLiteral("gameList"));
                return list != nullptr;
            },
            30000));
        ASSERT_TRUE(processEventsUntil([&] { return list->model()->rowCount() >= 1; }, 30000));
        EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Sonic");
        EXPECT_FALSE(frontend->findChild<QWidget*>(QStringLiteral("loadingLibraryOverlay"))->isVisible());
        ASSERT_TRUE(processEventsUntil([&] { return frontendShowsGames(*frontend); }, 30000));
        drainEvents(); // the panel's layout, asked for as it came on screen
        saveScreenshot(window, QStringLiteral("end-to-end-frontend"));

        // Ctrl+R once the start-up's own rescan is over: the overlay opens, the scan runs to its end.
        ASSERT_TRUE(processEventsUntil([&] { return startup.count() > 0; }, 60000));
        int finishedScans = 0;
        const ObservationToken scans =
            AppEventBus::observe(AppEvent::scanProgressUpdate, [&finishedScans](const QVariantMap& payload) {
                if (payload.value(AppEventKey::finished).toBool())
                    ++finishedScans;
            });
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        EXPECT_TRUE(processEventsUntil(
            [&] { return window.presenter().current() == ContentView::manualScanSheet; }, 60000));
        ASSERT_TRUE(processEventsUntil([&] { return !window.presenter().current(); }, 60000));
        EXPECT_EQ(finishedScans, 1);
        EXPECT_EQ(controller.context().library.games().size(), 3);
    }

    // The built program on the same home.
    QProcess program;
    program.setProgram(QStringLiteral(ZORVANE_PROGRAM));
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start();
    ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
    // Standard output goes to a pipe in blocks; the log on standard error comes line by line.
    QByteArray log;
    program.setReadChannel(QProcess::StandardError);
    const QDeadlineTimer deadline(hangBound(30s));
    while (!log.contains("Library loaded: 3 games") && !deadline.hasExpired() &&
           program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        log += program.readAllStandardError();
    }
    ASSERT_TRUE(log.contains("Library loaded: 3 games")) << log.toStdString();
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(int(hangBound(30s).count())));
    EXPECT_TRUE(program.readAllStandardOutput().contains("✅ Loaded 3 games from Library.json\n"));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(idsIn(libraryPath), written);
}
