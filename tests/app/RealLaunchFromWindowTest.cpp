// A game played from the main window in Debian's RetroArch: the program's own start on a real X
// server with a private home, the frontend entered, NES chosen and the game's launch requested as
// the game list asks for it. RetroArch runs through a wrapper that stops it after a number of
// frames and lasts at least one second; the session's end must reach the library and its file.
#include "app/AppController.h"
#include "app/EndToEndGame.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppPrefs.h"
#include "launching/CoreResolver.h"
#include "launching/RetroArchConfigurator.h"
#include "launching/RetroArchLauncher.h"
#include "library/GameLibraryManager.h"
#include "library/LibraryBackupManager.h"
#include "library/LibraryJsonFile.h"
#include "platform/PrivateRuntimeFolder.h"
#include "platform/RetroArchPaths.h"
#include "services/UpdateService.h"
#include "support/EventLoop.h"
#include "support/FileTree.h"
#include "support/NesRom.h"
#include "support/QStringPrinter.h"
#include "support/RequireReal.h"
#include "support/RerunTest.h"
#include "support/Screenshot.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"
#include "ui/browser/ConsoleListSidebar.h"
#include "ui/browser/ConsoleLogoButton.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowState.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {
using namespace std::chrono_literals;

// Tells the two runs of the test apart. The first finds it unset, checks that the needed programs
// are there and runs the same test again inside a session bus and Xvfb; the second finds it set
// and does the real work: seed the library, start the program, enter the frontend, launch the
// game, then follow the session's end into memory and file.
const char* const insideWrappers = "ZORVANE_REAL_WINDOW_LAUNCH_INSIDE";

// The two lists go together by index, so an entry must be added to both at the same place. A
// program that isn't found gives an empty path; the core's path is not empty, so its file is
// looked for on disk. If just the core is absent, index 4 gives "libretro-nestopia".
std::optional<QString> missingProgram()
{
    const QStringList programs{QStandardPaths::findExecutable(QStringLiteral("retroarch")),
                               QStandardPaths::findExecutable(QStringLiteral("xvfb-run")),
                               QStandardPaths::findExecutable(QStringLiteral("xauth")),
                               QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")),
                               RetroArchPaths::systemCoresDir() + QStringLiteral("/nestopia_libretro.so")};
    const QStringList names{QStringLiteral("retroarch"), QStringLiteral("xvfb-run"), QStringLiteral("xauth"),
                            QStringLiteral("dbus-run-session"), QStringLiteral("libretro-nestopia")};
    for (qsizetype i = 0; i < programs.size(); ++i)
        if (programs[i].isEmpty() || !QFile::exists(programs[i]))
            return names[i];
    return std::nullopt;
}

// Reads the file anew on each call. An unreadable file and an absent game both give nullopt, so a
// caller that polls while the library is being saved just tries again.
std::optional<Game> savedGame(const QString& libraryPath, const QUuid& id)
{
    for (const Game& g : gamesFromJsonData(FileTree::read(libraryPath)).value_or(QList<Game>()))
        if (g.id == id)
            return g;
    return std::nullopt;
}

} // namespace

// The program runs in the test's own process, so each wait has to process events; a plain sleep
// would stop the program as well.
TEST(RealLaunchFromWindow, NesGameChosenInTheFrontendRunsAndItsPlayTimeIsSaved)
{
    if (!qEnvironmentVariableIsSet(insideWrappers)) {
        if (const auto missing = missingProgram())
            ZORVANE_SKIP_UNLESS_REAL("needs " << missing->toStdString()
                                              << " (Debian packages retroarch, libretro-nestopia, xvfb, "
                                              << "xauth and dbus)");
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        rerunCurrentTestInsideSessionAndXvfb(insideWrappers, environment);
        return;
    }

    // The test program's start gave this process a private home and XDG folders.
    const QString roms = QDir::homePath() + QStringLiteral("/Games/ROMs");
    const QString nesRom = roms + QStringLiteral("/NES/Loop.nes");
    FileTree::write(nesRom, loopingNesRom());
    const QString snesRom = roms + QStringLiteral("/SNES/Other.sfc");
    FileTree::write(snesRom, QByteArray(1024, 'z'));
    // Two games on two consoles make choosing NES a real choice, and the second game later shows
    // that the session was counted for the right one.
    const Game nes =
        endToEndGame(QStringLiteral("Loop"), nesRom, QStringLiteral("NES"), QStringLiteral("nestopia"), 1986);
    const Game snes = endToEndGame(QStringLiteral("Other"), snesRom, QStringLiteral("SNES"),
                                   QStringLiteral("snes9x"), 1986);
    const QString libraryPath = LibraryBackupManager::defaultLibraryPath();
    // Library, ROM folder and accepted disclaimer are in place before the controller is made, so
    // start-up leads to the welcome page and not to a first-start page.
    FileTree::write(libraryPath, LibraryJsonFile::encode({nes, snes}));
    AppPrefs::setValue(AppPrefs::romRootKey, roms);
    AppPrefs::setValue(Preferences::disclaimerAcceptedKey, true);

    // RetroArch stops itself after 120 frames; the wrapper lasts at least a second whatever the
    // frame rate, so the session has play time to report.
    const QString engine = QDir::homePath() + QStringLiteral("/bin/retroarch-frames");
    // The exit status is saved before `wait`, which would replace it. At 60 frames a second the
    // 120 frames take 2 s and `wait` returns at once; at 600 they take 0.2 s and `wait` fills up
    // the rest of the second. The launcher's own arguments are passed on unchanged.
    FileTree::write(engine, "#!/bin/sh\n"
                            "sleep 1 &\n"
                            "retroarch --max-frames=120 \"$@\"\n"
                            "status=$?\n"
                            "wait\n"
                            "exit $status\n");
    QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AppPrefs::setValue(CoreResolver::execPathKey, engine);
    // The checks on the core and the content further down read this log.
    AppPrefs::setValue(RetroArchLauncher::enableLogKey, true);
    const QString log = PrivateRuntimeFolder::location() + QStringLiteral("/retroarch.log");
    // No sound card here; the merge of the base settings keeps this line.
    FileTree::write(RetroArchConfigurator::settingsFilePath(), "audio_driver = \"null\"\n");

    // Stays empty until the session's end is announced, which is what the wait after the launch
    // looks for. The observer is in place before the launch, so even a quick end is not missed.
    QVariantMap terminated;
    const ObservationToken termination = AppEventBus::observe(
        AppEvent::retroArchDidTerminate, [&terminated](const QVariantMap& payload) { terminated = payload; });

    AppController::Environment env = AppController::Environment::standard();
    env.updates = std::make_unique<NoUpdateService>();
    // Given as a function, so the current launch environment is taken when it is called and not
    // while the test is still setting up.
    env.launchEnvironment = [] {
        RetroArchLauncher::LaunchEnvironment environment = RetroArchLauncher::LaunchEnvironment::current();
        environment.timing = {0ms, 0ms, 0ms, 0, 0ms};
        // Other tests may run a RetroArch of their own meanwhile.
        environment.foreignRetroArchRuns = [] { return false; };
        return environment;
    };
    AppController controller(std::move(env));
    // Made before start(), as a signal emitted earlier than the spy would not be counted.
    QSignalSpy startup(&controller, &AppController::startupFinished);
    controller.start();
    MainWindow& window = controller.mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(processEventsUntil([&] { return controller.router().route() == RouterState::Route::welcome; },
                                   30000));
    auto* joypad = controller.page(RouterState::Route::welcome)
                       ->findChild<QPushButton*>(QStringLiteral("welcomeEnterButton"));
    // The route alone doesn't say that the button is on screen, and the simulated click needs a
    // visible target.
    ASSERT_TRUE(processEventsUntil([joypad] { return joypad->isVisible(); }, 30000));
    QTest::mouseClick(joypad, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil(
        [&] { return controller.router().route() == RouterState::Route::frontend; }, 30000));
    // The cast is unchecked and relies on the page of the frontend route being a ContentView.
    auto* frontend = static_cast<ContentView*>(controller.page(RouterState::Route::frontend));
    ConsoleListSidebar* sidebar = frontend->sidebar();
    // One tile for each seeded console is the least to expect. The sidebar may fill after the
    // route has changed, hence the wait.
    ASSERT_TRUE(processEventsUntil([&] { return sidebar->tiles().size() >= 2; }, 30000));
    ConsoleLogoButton* nesTile = nullptr;
    for (ConsoleLogoButton* tile : sidebar->tiles())
        if (tile->text() == QLatin1String("NES"))
            nesTile = tile;
    // Stays null when no tile has exactly this text, so it is checked before the click uses it.
    ASSERT_TRUE(nesTile);
    QTest::mouseClick(nesTile, Qt::LeftButton);
    // Checked without a wait: the selection has to change within the click itself.
    ASSERT_EQ(frontend->state().selectedConsole(), ConsoleType(ConsoleType::nes));

    // What the game list's Play button posts, while the start-up's own rescan may still reload
    // the library file.
    AppEventBus::post(AppEvent::launchGame, {{AppEventKey::rom, nes.rom},
                                             {AppEventKey::core, nes.core},
                                             {AppEventKey::gameID, QVariant::fromValue(nes.id)}});
    ASSERT_TRUE(processEventsUntil([&] { return !terminated.isEmpty(); }, 90000));
    saveScreenshot(window, QStringLiteral("real-launch-from-window"));
    // The wrapper hands on RetroArch's own status, so 0 means that RetroArch ended normally and
    // not merely that the script did.
    EXPECT_EQ(terminated.value(AppEventKey::exitCode).toInt(), 0);
    EXPECT_FALSE(frontend->state().message(MainWindowState::Message::backupAlert));
    EXPECT_FALSE(frontend->state().message(MainWindowState::Message::contentLoadFailed));

    // RetroArch ran the game's content with the NES core.
    const QByteArray logText = FileTree::read(log);
    // The full path shows that the core came from the system's folder and not from a copy
    // elsewhere.
    EXPECT_TRUE(
        logText.contains(QStringLiteral("Loading dynamic libretro core from: \"%1/nestopia_libretro.so\"")
                             .arg(RetroArchPaths::systemCoresDir())
                             .toUtf8()))
        << logText.toStdString();
    const QList<QByteArray> lines = logText.split('\n');
    // Prefix and path must be on the same line, as the path may also appear in other messages. The
    // quotes around it keep a longer path that contains this one from matching.
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QByteArray& line) {
        return line.startsWith("[INFO] [Content]: ") &&
               line.contains(QByteArray('"' + QFile::encodeName(nesRom) + '"'));
    })) << logText.toStdString();

    // The session ended and counted, in memory and in the saved library.
    ASSERT_TRUE(processEventsUntil([&] { return startup.count() > 0; }, 60000));
    GameLibraryManager& library = controller.context().library;
    // A game that was not played may have no play time, which counts as 0. The wrapper's one
    // second is what makes 1 a lower bound that can be relied on.
    ASSERT_TRUE(processEventsUntil(
        [&] { return library.game(nes.id)->totalPlayTimeSeconds.value_or(0) >= 1; }, 10000));
    // Compared as an optional, so a missing count fails as well as a session counted twice. The
    // other game may have no count or 0.
    EXPECT_EQ(library.game(nes.id)->openCount, 1);
    EXPECT_EQ(library.game(snes.id)->openCount.value_or(0), 0);
    // The file can be written later than the change in memory, so it is polled on its own. Both
    // values must be in the same reading of the file.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const std::optional<Game> saved = savedGame(libraryPath, nes.id);
            return saved && saved->openCount == 1 && saved->totalPlayTimeSeconds.value_or(0) >= 1;
        },
        10000));
}
