// A quit signal ends the program whatever is on screen: the program's own start and event loop
// run in a child of the test binary on its own X server (Xvfb) with a private home; once the
// child is in the state of the case it says so, gets SIGTERM as a desktop logout sends it, and
// must end, its pending edit written, a running game left running.
#include "app/AppController.h"
#include "app/EndToEndGame.h"
#include "app/ZorvaneProgram.h"

#include "core/AppPrefs.h"
#include "launching/CoreResolver.h"
#include "launching/RetroArchSession.h"
#include "library/GameLibraryManager.h"
#include "library/LibraryBackupManager.h"
#include "library/LibraryJsonFile.h"
#include "services/UpdateService.h"
#include "support/ChildRole.h"
#include "support/EventLoop.h"
#include "support/FileTree.h"
#include "support/GroupProcess.h"
#include "support/RequireReal.h"
#include "support/RerunTest.h"
#include "support/Screenshot.h"
#include "support/TestClip.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"
#include "ui/WindowPresenter.h"
#include "ui/detail/GameInfoPanel.h"
#include "ui/detail/VideoPreviewView.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <future>
#include <unistd.h>

namespace {

// Two processes of one binary work together here. The test names a case in this variable, and the
// child looks the name up in `cases`, prepares its home, starts the program and lets timed steps
// bring up the state. It answers on standard output with one line that starts with readyLine and
// carries its process id and three file paths. The test then sends SIGTERM to that id, waits for
// the end and inspects the files under those paths. The variable, the line and the order of its
// fields must therefore change on both sides at once.
const char* const stateVariable = "ZORVANE_QUIT_STATE";
const char* const readyLine = "QUIT-STATE-READY";
// The child stores this note in the first game just before it reports ready, and the test looks
// for the same text in the saved library.
const QString editedNote = QStringLiteral("Written at quit");

// Generous bounds: only a child that never gets there takes this long. Under a load of five times
// the cores, eight of these children took up to 50 s to be ready and 13 s to end.
constexpr int readyBoundMs = 90000;
// Bounds two waits: the one for the child's end after SIGTERM, and the later one for the game to
// note that its output has failed.
constexpr int quitBoundMs = 20000;

// A new value needs a row in `cases`, steps in the child's switch and a decision in hasLibrary.
// Without steps the ready line is not printed, because an empty list gives the driver nothing to
// finish, and the test would wait the whole of readyBoundMs.
enum class State { notice, folderDialog, sheetOnFrontend, scanRunning, gameRunning, previewPlaying };

// The name serves as the value handed to the child, as the suffix of the test's name and as part
// of the screenshot's file name, so it has to be unique among the cases.
struct Case {
    const char* name;
    State state;
};

const Case cases[] = {{"FirstStartNotice", State::notice},
                      {"ConfigurationFolderDialog", State::folderDialog},
                      {"SheetOnTheFrontend", State::sheetOnFrontend},
                      {"ScanBlockedOnAHash", State::scanRunning},
                      {"GameRunning", State::gameRunning},
                      {"PreviewPlaying", State::previewPlaying}};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Asked on both sides: the child seeds two games when this holds, and the test then requires them
// and the edited note in the saved file. The two must agree, so the list of states is kept here
// alone.
bool hasLibrary(State state)
{
    return state == State::sheetOnFrontend || state == State::scanRunning || state == State::gameRunning ||
           state == State::previewPlaying;
}

// The fake game: notes its process id, then writes to its standard error all along. Once this
// program has ended those writes fail, and the first failure is noted too.
const char fakeRetroArch[] = "#!/bin/sh\n"
                             "echo $$ > \"$1\"\n"
                             "while :; do echo frame >&2 || touch \"$2\"; sleep 0.05; done\n";

// The result of the save is ignored, so a picture that can't be written doesn't change the outcome
// of the case.
void screenshot(QWidget& widget, const QString& name)
{
    widget.grab().save(screenshotFile(QStringLiteral("quit-on-signal-") + name));
}

// Steps run in order from a timer, each once its condition holds, so that they also run inside
// the nested event loop of a modal dialog.
struct Step {
    // Polled from the driver until it holds, so it may run many times before the page or dialog
    // exists. It should just look, and cope with null.
    std::function<bool()> ready;
    // Runs once, in the same call in which `ready` held. It has to return promptly, since the
    // driver moves to the next step after it returns: an act that sat in a modal loop would hold
    // up all the steps behind it.
    std::function<void()> act;
};

} // namespace

ZORVANE_CHILD_ROLE(QuitsOnSignalInState)
{
    const QString name = qEnvironmentVariable(stateVariable);
    const auto found = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const Case& c) { return name == QLatin1String(c.name); });
    // Ending here, or with 3 below, leaves the ready line unprinted. The test stops waiting once
    // the process it started is gone, and fails with the output collected so far.
    if (found == std::end(cases))
        return 2;
    const State state = found->state;

    // These paths are worked out in the child because the home is its own. The test learns them
    // from the ready line and can't compute them itself.
    const QString home = QDir::homePath();
    const QString roms = home + QStringLiteral("/Games/ROMs");
    const QString libraryPath = LibraryBackupManager::defaultLibraryPath();
    const QString gamePidFile = home + QStringLiteral("/game.pid");
    const QString gameOutlivedFile = home + QStringLiteral("/game.outlived");
    QList<Game> games;
    // The first-start case waits for the disclaimer sheet and so leaves the key unset. The others
    // accept it beforehand to get on to their own page.
    if (state != State::notice)
        AppPrefs::setValue(Preferences::disclaimerAcceptedKey, true);
    if (hasLibrary(state)) {
        const QString mario = roms + QStringLiteral("/SNES/Mario World.sfc");
        const QString sonic = roms + QStringLiteral("/Megadrive/Sonic.md");
        FileTree::write(mario, QByteArray(1024, 'z'));
        FileTree::write(sonic, QByteArray(1024, 'z'));
        // Mario World must stay first: the edit, the fake game's session and the preview clip all
        // refer to it. In the two states without a library the list stays empty, so their steps
        // must not use games.first().
        games = {endToEndGame(QStringLiteral("Mario World"), mario, QStringLiteral("SNES"),
                              QStringLiteral("snes9x")),
                 endToEndGame(QStringLiteral("Sonic"), sonic, QStringLiteral("Megadrive"),
                              QStringLiteral("genesis_plus_gx"))};
        FileTree::write(libraryPath, LibraryJsonFile::encode(games));
        AppPrefs::setValue(AppPrefs::romRootKey, roms);
    }
    // The clip has the folder and base name of the first game's ROM, Mario World.mp4 beside Mario
    // World.sfc. The test has already skipped this case where no clip can be made.
    if (state == State::previewPlaying && !TestClip::make(roms + QStringLiteral("/SNES/Mario World.mp4")))
        return 3;

    // Replacements go into the environment before it is moved into the start below; later changes
    // to `env` would not reach the program.
    AppController::Environment env = AppController::Environment::standard();
    env.updates = std::make_unique<NoUpdateService>();
    // Atomic, so that whichever thread computes the digest can set it while the driver reads it
    // from the event loop.
    static std::atomic<bool> hashBlocked{false};
    if (state == State::scanRunning) {
        // A new ROM whose digest never comes, as from a disk that stopped answering.
        FileTree::write(roms + QStringLiteral("/NES/Blocked.nes"),
                        QByteArray("NES\x1a") + QByteArray(1020, 'z'));
        ScanHashing& hashing = env.library.scanEnvironment.hashing;
        // The original function is copied into the lambda before the assignment replaces it.
        // Calling hashing.sha1 from inside would come back to this lambda.
        hashing.sha1 = [digest = hashing.sha1](const QString& path,
                                               const ScanHashing::Stamp& stamp) -> std::optional<QString> {
            // The seeded ROMs still get their real digest, so the scan is held by one file and not
            // by all.
            if (!path.endsWith(QLatin1String("/Blocked.nes")))
                return digest(path, stamp);
            // Set before the wait, since nothing after the wait is reached. The scan step needs
            // this flag to know that the digest is really being held.
            hashBlocked = true;
            // The promise gets no value and stays alive in this frame, so the wait doesn't end.
            // The return after it just satisfies the signature.
            std::promise<void> never;
            never.get_future().wait();
            return std::nullopt;
        };
    }

    const std::unique_ptr<AppController> controller = ZorvaneProgram::start(std::move(env));
    MainWindow& window = controller->mainWindow();
    WindowPresenter& presenter = window.presenter();
    // Makes a condition for a step. The route is captured by value because the condition is asked
    // long after this call has returned; the controller is borrowed and outlives the steps.
    const auto onRoute = [&controller](RouterState::Route route) {
        return [&controller, route] { return controller->router().route() == route; };
    };
    // Being the current sheet is not enough: its dialog must exist and be visible, so that the
    // signal arrives with the sheet on screen. The order of the checks keeps a missing dialog from
    // being dereferenced.
    const auto sheetShown = [&presenter](const QString& id) {
        return [&presenter, id] {
            return presenter.current() == id && presenter.currentDialog() &&
                   presenter.currentDialog()->isVisible();
        };
    };
    // Used as the act of a last step. The driver prints the ready line in that same call, so no
    // turn of the main event loop lies between the edit and the report.
    const auto edit = [&controller, games] {
        controller->context().library.updateNote(games.first().id, editedNote);
    };

    // The preview in the detail panel of the browser on screen, if any.
    const auto shownPreview = [&controller]() -> VideoPreviewView* {
        // Looked up afresh on each call, as the page, its browser and the preview may not exist
        // yet. Callers must expect null until they do.
        auto* content = qobject_cast<ContentView*>(controller->page(RouterState::Route::frontend));
        return content && content->browser() ? content->browser()->infoPanel()->findChild<VideoPreviewView*>()
                                             : nullptr;
    };
    // Runs the next step once its condition holds: from a timer, and from the signals a step
    // watches through `watcher`.
    std::function<void()> advance;
    // Receiver of the preview's signals, which ties those connections to its lifetime. It is
    // declared after `advance`, so it is destroyed first and no connection outlasts the function
    // it calls. `advance` itself is still empty here and is filled once the steps are listed.
    QObject watcher;

    QList<Step> steps;
    switch (state) {
    case State::notice:
        // The act is empty because reaching the sheet is the whole case.
        steps << Step{sheetShown(AppController::disclaimerSheet), [] {}};
        break;
    case State::folderDialog:
        // The click is put off to the event loop because it doesn't return while the dialog is
        // open. Made directly, it would keep the driver from moving on to the step that waits for
        // the dialog.
        steps << Step{onRoute(RouterState::Route::configuration), [&controller] {
                          auto* choose =
                              controller->page(RouterState::Route::configuration)
                                  ->findChild<QPushButton*>(QStringLiteral("configurationChooseButton"));
                          // The dialog runs its own event loop inside the click.
                          QTimer::singleShot(0, choose, [choose] { choose->click(); });
                      }};
        // Met from inside the dialog's nested event loop, where the driver's timer goes on firing.
        // The signal thus finds two loops running, and the quit has to end both.
        steps << Step{[] {
                          auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                          return dialog && dialog->isVisible();
                      },
                      [] {}};
        break;
    case State::sheetOnFrontend:
        steps << Step{onRoute(RouterState::Route::welcome), [&controller] {
                          controller->page(RouterState::Route::welcome)
                              ->findChild<QPushButton*>(QStringLiteral("welcomeEnterButton"))
                              ->click();
                      }};
        // Presenting and seeing the sheet are separate steps, so the edit waits until the sheet is
        // really visible above the frontend.
        steps << Step{onRoute(RouterState::Route::frontend),
                      [&presenter] { presenter.present(AppController::aboutSheet); }};
        steps << Step{sheetShown(AppController::aboutSheet), edit};
        break;
    case State::scanRunning:
        // No step asks for a scan: the case relies on the one the program runs by itself meeting
        // the new ROM. Both conditions count, the digest being held and the library still
        // reporting a scan.
        steps << Step{
            [&controller] { return hashBlocked && controller->context().library.isScanningInProgress(); },
            edit};
        break;
    case State::gameRunning:
        steps << Step{
            onRoute(RouterState::Route::welcome), [&] {
                const QString engine = home + QStringLiteral("/bin/retroarch");
                FileTree::write(engine, fakeRetroArch);
                QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                AppPrefs::setValue(CoreResolver::execPathKey, engine);
                auto process = std::make_unique<QProcess>();
                process->setProgram(engine);
                // These become $1 and $2 of the script: where it writes its process id, and the
                // file it touches when a write to its standard error fails.
                process->setArguments({gamePidFile, gameOutlivedFile});
                if (const auto error =
                        RetroArchSession::start(std::move(process), {games.first().id, games.first().titolo}))
                    std::fprintf(stderr, "the fake game did not start: %s\n", qPrintable(*error));
            }};
        // The session must count the game as running, and the file with its process id must be
        // there, because the test reads it to find the game after the program has ended.
        steps << Step{[&] { return RetroArchSession::isRetroArchRunning() && QFile::exists(gamePidFile); },
                      edit};
        break;

    case State::previewPlaying:
        steps << Step{onRoute(RouterState::Route::welcome), [&controller] {
                          controller->page(RouterState::Route::welcome)
                              ->findChild<QPushButton*>(QStringLiteral("welcomeEnterButton"))
                              ->click();
                      }};
        // Mario World, whose clip was made, is an SNES game, so that console is chosen to bring up
        // its preview.
        steps << Step{onRoute(RouterState::Route::frontend), [&controller] {
                          qobject_cast<ContentView*>(controller->page(RouterState::Route::frontend))
                              ->state()
                              .setSelectedConsole(ConsoleType::snes);
                      }};
        // The driver looks again at each change of the preview, not only at its next tick.
        steps << Step{[&] { return shownPreview() != nullptr; },
                      [&] {
                          // The two signals that can complete the next step's condition are
                          // queued, so `advance` runs after the emitting code has returned and not
                          // in the middle of its change.
                          VideoPreviewState& preview = shownPreview()->state();
                          const auto again = [&advance] { advance(); };
                          const auto watchPlayer = [&watcher, again](PreviewPlayer* player) {
                              if (player)
                                  QObject::connect(player, &PreviewPlayer::playingChanged, &watcher, again,
                                                   Qt::QueuedConnection);
                          };
                          QObject::connect(&preview, &VideoPreviewState::faceChanged, &watcher, again,
                                           Qt::QueuedConnection);
                          // A preview can change its player, so each new one is watched as it
                          // arrives. This connection is not queued, so the new player is watched
                          // at once.
                          QObject::connect(&preview, &VideoPreviewState::playerChanged, &watcher,
                                           watchPlayer);
                          // A player that is already there announced itself before the connection
                          // was made, so it is hooked up by hand; null is accepted.
                          watchPlayer(preview.player());
                      }};
        steps << Step{[&] {
                          VideoPreviewView* preview = shownPreview();
                          return preview && preview->state().face() == VideoPreviewState::Face::playing &&
                                 preview->state().player()->isPlaying();
                      },
                      edit};
        break;
    }

    // The line is printed from the event loop that the quit must end.
    qsizetype next = 0;
    // Takes at most one step per call. With the three steps of the sheet case, the first two calls
    // that find their condition met move `next` to 1 and 2 and return; the third moves it to 3 and
    // goes on to print. After that `next` equals the size, so further ticks do nothing and the
    // line is printed once.
    advance = [&] {
        if (next < steps.size() && steps[next].ready()) {
            steps[next].act();
            ++next;
            if (next < steps.size())
                return;
            // A modal dialog is a window of its own and would be missing from a grab of the main
            // window, so it is preferred when there is one.
            QWidget* shown = QApplication::activeModalWidget();
            screenshot(shown ? *shown : static_cast<QWidget&>(window), QLatin1String(found->name));
            // Five fields separated by tabs, in the order in which the test splits them. The
            // process id has to be sent because the process the test starts is dbus-run-session,
            // not this one.
            std::printf("%s\t%lld\t%s\t%s\t%s\n", readyLine, static_cast<long long>(::getpid()),
                        qPrintable(libraryPath), qPrintable(gamePidFile), qPrintable(gameOutlivedFile));
            // Standard output is a pipe here and so is buffered in blocks. Without the flush the
            // line would stay in the child while the test waits for it.
            std::fflush(stdout);
        }
    };
    QTimer driver;
    // The connection stores a copy of `advance`, so this must come after its assignment. The copy
    // shares `next` and `steps` by reference with the calls made from the preview's signals.
    QObject::connect(&driver, &QTimer::timeout, &driver, advance);
    driver.start(20);
    ZorvaneProgram::runUntilQuit();
}

class QuitOnSignalEndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(QuitOnSignalEndToEnd, EndsInTimeWithTheEditWrittenAndTheGameLeftRunning)
{
    // Checked before anything is started: without these programs the child couldn't run, and the
    // case would fail for a reason that has nothing to do with quitting.
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xauth")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        ZORVANE_SKIP_UNLESS_REAL(
            "needs xvfb-run, xauth and dbus-run-session (Debian packages xvfb, xauth and dbus)");
    const Case& c = GetParam();
    if (c.state == State::previewPlaying && !TestClip::canMake())
        ZORVANE_SKIP_UNLESS_REAL("needs ffmpeg to make the clip it plays (Debian package ffmpeg)");

    // Its X server and session bus too end with it, whichever way the test ends.
    GroupProcess child;
    // Starts from the test's own environment, so that PATH and the like still work, then selects
    // the role and the case. The xcb platform makes Qt use the X server of xvfb-run even if the
    // test itself runs on another platform.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ChildRole::variable), QStringLiteral("QuitsOnSignalInState"));
    environment.insert(QLatin1String(stateVariable), QLatin1String(c.name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    // Messages on standard error would otherwise be mixed into the stream in which the ready line
    // is searched. They are kept apart and shown on failure.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QStringLiteral("dbus-run-session"),
                {QStringLiteral("--"), QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("-n"),
                 firstDisplayToTry(), QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24"),
                 QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();

    QByteArray output;
    const QDeadlineTimer readyDeadline(readyBoundMs);
    qsizetype at = -1;
    // The tag alone is not enough, since a read can end in the middle of the line:
    // "QUIT-STATE-READY" and a tab without a line end would split into two fields instead of five.
    // The short waits let the deadline and the child's state be looked at again.
    while (((at = output.indexOf(readyLine)) < 0 || output.indexOf('\n', at) < 0) &&
           !readyDeadline.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        output += child.readAllStandardOutput();
    }
    // The loop also ends on the deadline or on the child's early end, so the same condition is
    // asked once more to tell these from success.
    if (at < 0 || output.indexOf('\n', at) < 0) {
        child.endGroup();
        FAIL() << "the child never reached the state:\n"
               << output.toStdString() << child.readAllStandardError().toStdString();
    }
    const QList<QByteArray> fields = output.mid(at, output.indexOf('\n', at) - at).split('\t');
    ASSERT_EQ(fields.size(), 5) << output.toStdString();
    const pid_t pid = pid_t(fields[1].toLongLong());
    const QString libraryPath = QFile::decodeName(fields[2]);
    const QString gamePidFile = QFile::decodeName(fields[3]);
    const QString gameOutlivedFile = QFile::decodeName(fields[4]);

    // Sent to the program itself and not to the wrappers around it. A result of 0 also shows that
    // the process still existed when the signal was sent.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // A playing preview or a running game must not hold the quit up either.
    const bool ended = child.waitForFinished(quitBoundMs);
    // `ended` keeps the verdict while the child is cleared away. The assertion on it waits until
    // the guard for the game is in place, as a failed ASSERT leaves the function at once.
    if (!ended) {
        ::kill(pid, SIGKILL);
        child.waitForFinished();
    }
    // Without a process id to read this is 0, and the guard then must not call kill: a target of 0
    // means the caller's whole process group, the test included.
    const pid_t game = pid_t(FileTree::read(gamePidFile).trimmed().toLongLong());
    const auto endGame = qScopeGuard([game] {
        if (game > 0)
            ::kill(game, SIGKILL);
    });
    ASSERT_TRUE(ended) << "still running " << quitBoundMs << " ms after SIGTERM";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    // The wrappers hand on the program's own status. A program that simply died of SIGTERM would
    // show here as 143, which is 128 + 15, and not as 0.
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

    // The library file is whole and holds the edit made just before the signal.
    if (hasLibrary(c.state)) {
        const std::optional<QList<Game>> saved = gamesFromJsonData(FileTree::read(libraryPath));
        ASSERT_TRUE(saved.has_value());
        QStringList titles;
        QStringList notes;
        for (const Game& g : *saved) {
            titles << g.titolo;
            // A game without a note counts as an empty string; the edit gave a note to just one of
            // the two seeded games.
            notes << g.note.value_or(QString());
        }
        // Asks that both seeded games are there, not that they are the only ones, as a scan may
        // add others.
        EXPECT_TRUE(titles.contains(QStringLiteral("Mario World")) &&
                    titles.contains(QStringLiteral("Sonic")))
            << titles.join(u',').toStdString();
        EXPECT_TRUE(notes.contains(editedNote));
    } else if (QFile::exists(libraryPath)) {
        // Without a seeded library there need not be a file at all, but one that was written must
        // be readable as a whole.
        EXPECT_TRUE(gamesFromJsonData(FileTree::read(libraryPath)).has_value());
    }

    // The game wrote on after the program had ended, and runs on.
    if (c.state == State::gameRunning) {
        ASSERT_GT(game, 0);
        // Signal 0 sends nothing and just tells whether the process exists. The wait also stops if
        // the game has died, and the two checks after it then show which of the two happened.
        EXPECT_TRUE(processEventsUntil(
            [&] { return QFile::exists(gameOutlivedFile) || ::kill(game, 0) != 0; }, quitBoundMs));
        EXPECT_TRUE(QFile::exists(gameOutlivedFile));
        EXPECT_EQ(::kill(game, 0), 0) << "the game ended with the program";
    }
}

INSTANTIATE_TEST_SUITE_P(States, QuitOnSignalEndToEnd, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts just ASCII letters, digits and underscores in
                             // these names, so a case can't have spaces or hyphens in its name.
                             return std::string(info.param.name);
                         });
