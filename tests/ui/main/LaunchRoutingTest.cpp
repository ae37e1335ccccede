#include "ui/main/LaunchRouter.h"

#include "launching/RetroArchSession.h"
#include "support/QStringPrinter.h"
#include "support/ScopedVariable.h"
#include "ui/main/MainWindowPlayFixture.h"

#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QFile>
#include <QPromise>
#include <QTimeZone>

namespace {

class LaunchRoutingTest : public MainWindowPlayFixture {
  protected:
    // The system is "Neo Geo" whatever folder the ROM is in, so a test can tell whether a launch
    // took its system from the variant: the copy under Arcade/ is expected to launch as "Arcade".
    static GameVariant variant(const QString& rom, const QString& core)
    {
        GameVariant v;
        v.id = QUuid::createUuid();
        v.label = QStringLiteral("alt");
        v.rom = rom;
        v.core = core;
        v.system = QStringLiteral("Neo Geo");
        return v;
    }

    // Sends the request without waiting for its effect; callers run the event loop before they
    // check anything.
    static void post(const QString& rom, const QString& core, const std::optional<QUuid>& id,
                     const std::optional<QString>& system = std::nullopt)
    {
        QVariantMap payload{{AppEventKey::rom, rom}, {AppEventKey::core, core}};
        // An absent id or system leaves its key out of the payload altogether, rather than sending
        // an empty value, so the cases can tell "not given" from "given".
        if (id)
            payload.insert(AppEventKey::gameID, QVariant::fromValue(*id));
        if (system)
            payload.insert(AppEventKey::system, *system);
        AppEventBus::post(AppEvent::launchGame, payload);
    }
};

} // namespace

// Table test of the routing rules. All rows share one window and one set of games, and each row
// differs in the console chosen in the window and in what the request carries.
TEST_F(LaunchRoutingTest, ChoosesCoreSystemRomAndEngine)
{
    Game snes = game(QStringLiteral("Mario"), rom(QStringLiteral("SNES/mario.sfc")), QStringLiteral("SNES"),
                     QStringLiteral("snes9x"));
    // The core is two spaces, not an empty string: a core of nothing but whitespace has to count
    // as blank too.
    Game blank = game(QStringLiteral("Blank"), rom(QStringLiteral("SNES/blank.sfc")), QStringLiteral("SNES"),
                      QStringLiteral("  "));
    // The game's own ROM is in the MVS folder, and its copies are in three other folders. The rows
    // refer to the copies by index: 0 has its own core, 1 has a blank one, and 2 has "x", which
    // must lose to "neocd" when the CD console is chosen.
    Game merged = game(QStringLiteral("Metal Slug"), rom(QStringLiteral("MVS/mslug.zip")),
                       QStringLiteral("Arcade"), QStringLiteral("fbalpha"));
    merged.variants =
        QList<GameVariant>{variant(rom(QStringLiteral("Arcade/mslug.zip")), QStringLiteral("mame")),
                           variant(rom(QStringLiteral("NeoGeoAES/mslug.zip")), QStringLiteral("")),
                           variant(rom(QStringLiteral("NeoGeoCD/mslug.cue")), QStringLiteral("x"))};
    // Its one copy is in a folder spelled with a hyphen and a space, and it has no CD copy, so it
    // serves both the folder matching row and the row where no reroute is possible.
    Game hyphen = game(QStringLiteral("Garou"), rom(QStringLiteral("MVS/garou.zip")),
                       QStringLiteral("Arcade"), QStringLiteral("fbalpha"));
    hyphen.variants =
        QList<GameVariant>{variant(rom(QStringLiteral("Neo-Geo AES/garou.zip")), QStringLiteral(""))};
    // The core differs from the expected "pcsx_rearmed", so the row shows the PSX override winning
    // over the game's core and not just over the request's.
    Game psx = game(QStringLiteral("Crash"), rom(QStringLiteral("PSX/crash.cue")), QStringLiteral("PSX"),
                    QStringLiteral("swanstation"));
    Game openbor = game(QStringLiteral("Beats"), rom(QStringLiteral("OpenBOR/beats.pak")),
                        QStringLiteral("OpenBOR"), QStringLiteral("openbor"));
    const QList<Game> games{snes, blank, merged, hyphen, psx, openbor};
    // An id that belongs to none of the games above, for a request whose game can't be found.
    const QUuid stranger = QUuid::createUuid();
    const std::optional<ConsoleType> none;
    const ConsoleType aes = ConsoleType::neogeo;
    const ConsoleType cd = ConsoleType::neogeocd;

    // The fields from chosen to system are the input; engine and those after it are the expected
    // outcome. An empty expected value means the launch must carry none, except in the OpenBOR
    // row, where just the engine and ROM are compared.
    struct Case {
        const char* name;
        std::optional<ConsoleType> chosen;
        QString rom;
        QString core;
        std::optional<QUuid> id;
        std::optional<QString> system;
        QString engine;
        QString launchedRom;
        std::optional<QString> launchedCore;
        std::optional<QString> launchedSystem;
        std::optional<QString> title;
    };
    // Example of a reroute: with AES chosen, a request for MVS/mslug.zip with "fbalpha" launches
    // NeoGeoAES/mslug.zip with "fbneo" as "Neo Geo". The "Neo-Geo AES" row does the same without
    // an id, so the game is found by its ROM; the title stays empty there, as it comes from the
    // id. The system overrides come last in precedence: "Sega CD" in the request gives
    // "genesis_plus_gx" even though the game names "snes9x". The last two rows show that the
    // spelling of "OpenBOR" matters, since "openbor" as a system goes to RetroArch.
    const Case cases[] = {
        {"the game's core beats the request's",
         none,
         snes.rom,
         "fbneo",
         snes.id,
         {},
         "retroarch",
         snes.rom,
         "snes9x",
         "SNES",
         "Mario"},
        {"a blank game core keeps the request's",
         none,
         blank.rom,
         "bsnes",
         blank.id,
         {},
         "retroarch",
         blank.rom,
         "bsnes",
         "SNES",
         "Blank"},
        {"a variant's ROM takes its core",
         none,
         merged.variants->at(0).rom,
         "fbneo",
         merged.id,
         {},
         "retroarch",
         merged.variants->at(0).rom,
         "mame",
         "Arcade",
         "Metal Slug"},
        {"a variant with a blank core keeps the request's",
         none,
         merged.variants->at(1).rom,
         "fbneo",
         merged.id,
         {},
         "retroarch",
         merged.variants->at(1).rom,
         "fbneo",
         "Neo Geo",
         "Metal Slug"},
        {"an unknown id launches without a title",
         none,
         snes.rom,
         "fbneo",
         stranger,
         {},
         "retroarch",
         snes.rom,
         "fbneo",
         "SNES",
         {}},
        {"an unknown folder has no system",
         none,
         rom(QStringLiteral("Misc/x.bin")),
         "core",
         {},
         {},
         "retroarch",
         rom(QStringLiteral("Misc/x.bin")),
         "core",
         {},
         {}},
        {"the request's system is kept",
         none,
         snes.rom,
         "core",
         {},
         QStringLiteral("Super Famicom"),
         "retroarch",
         snes.rom,
         "core",
         "Super Famicom",
         {}},
        {"AES chosen: the AES copy with fbneo",
         aes,
         merged.rom,
         "fbalpha",
         merged.id,
         {},
         "retroarch",
         merged.variants->at(1).rom,
         "fbneo",
         "Neo Geo",
         "Metal Slug"},
        {"CD chosen: the CD copy with neocd",
         cd,
         merged.rom,
         "fbalpha",
         merged.id,
         {},
         "retroarch",
         merged.variants->at(2).rom,
         "neocd",
         "Neo Geo CD",
         "Metal Slug"},
        {"a ROM in the chosen folder is not rerouted",
         aes,
         merged.variants->at(1).rom,
         "x",
         {},
         {},
         "retroarch",
         merged.variants->at(1).rom,
         "x",
         "Neo Geo",
         {}},
        {"a CD ROM in the chosen folder is not rerouted",
         cd,
         merged.variants->at(2).rom,
         "y",
         {},
         {},
         "retroarch",
         merged.variants->at(2).rom,
         "y",
         "Neo Geo CD",
         {}},
        {"no copy in the chosen folder: no reroute",
         cd,
         hyphen.rom,
         "fbalpha",
         {},
         {},
         "retroarch",
         hyphen.rom,
         "fbalpha",
         {},
         {}},
        {"another chosen system: no reroute",
         ConsoleType(ConsoleType::snes),
         merged.rom,
         "fbalpha",
         {},
         {},
         "retroarch",
         merged.rom,
         "fbalpha",
         {},
         {}},
        {"\"Neo-Geo AES\" keys as the AES folder",
         aes,
         hyphen.rom,
         "fbalpha",
         {},
         {},
         "retroarch",
         hyphen.variants->at(0).rom,
         "fbneo",
         "Neo Geo",
         {}},
        {"Sega CD overrides", none, snes.rom, "c", snes.id, QStringLiteral("Sega CD"), "retroarch", snes.rom,
         "genesis_plus_gx", "Sega CD", "Mario"},
        {"PSX overrides the game's core",
         none,
         psx.rom,
         "c",
         psx.id,
         {},
         "retroarch",
         psx.rom,
         "pcsx_rearmed",
         "PSX",
         "Crash"},
        {"PlayStation overrides",
         none,
         snes.rom,
         "c",
         {},
         QStringLiteral("Sony PlayStation"),
         "retroarch",
         snes.rom,
         "pcsx_rearmed",
         "Sony PlayStation",
         {}},
        {"Sega Saturn overrides",
         none,
         snes.rom,
         "c",
         {},
         QStringLiteral("Sega Saturn"),
         "retroarch",
         snes.rom,
         "mednafen_saturn",
         "Sega Saturn",
         {}},
        {"OpenBOR goes to its engine",
         none,
         openbor.rom,
         "openbor",
         openbor.id,
         {},
         "openbor",
         openbor.rom,
         {},
         {},
         {}},
        {"\"openbor\" goes to RetroArch",
         none,
         openbor.rom,
         "c",
         {},
         QStringLiteral("openbor"),
         "retroarch",
         openbor.rom,
         "c",
         "openbor",
         {}},
    };
    showWith(games);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each row, also when it is empty, so that the console chosen by the row before
        // does not reroute this one.
        state->setSelectedConsole(c.chosen);
        // Emptied so that the size check below counts this row's launches alone.
        launches.clear();
        post(c.rom, c.core, c.id, c.system);
        drainEvents();
        // Has to stop the test on failure, because first() must not be called on an empty list.
        ASSERT_EQ(launches.size(), 1);
        const Launch& launch = launches.first();
        EXPECT_EQ(launch.engine, c.engine);
        EXPECT_EQ(launch.request.rom, c.launchedRom);
        // The remaining fields are compared for RetroArch launches alone.
        if (c.engine == QLatin1String("openbor"))
            continue;
        EXPECT_EQ(launch.request.core, c.launchedCore);
        EXPECT_EQ(launch.request.system, c.launchedSystem);
        // The id is passed on as it came, even the one that matches no game.
        EXPECT_EQ(launch.request.gameID, c.id);
        EXPECT_EQ(launch.request.gameTitle, c.title);
    }
}

TEST_F(LaunchRoutingTest, CountsEveryLaunchTheLauncherWasAskedForButNotOneRefusedAsBusy)
{
    const Game g = game(QStringLiteral("Zelda"), rom(QStringLiteral("NES/zelda.nes")), QStringLiteral("NES"),
                        QStringLiteral("nestopia"));
    const Game beats = game(QStringLiteral("Beats"), rom(QStringLiteral("OpenBOR/beats.pak")),
                            QStringLiteral("OpenBOR"), QStringLiteral("openbor"));
    showWith({g, beats});

    post(g.rom, g.core, g.id);
    drainEvents();
    EXPECT_EQ(openCount(g.id), 1);

    // A launch that fails still counts as opened.
    retroArchAnswer = RetroArchLauncher::LaunchError{QStringLiteral("ROM missing"),
                                                     RetroArchLauncher::LaunchError::Reason::generic()};
    post(g.rom, g.core, g.id);
    drainEvents();
    EXPECT_EQ(openCount(g.id), 2);

    // While a game runs or starts, the request is refused and not counted.
    busy = true;
    retroArchAnswer = RetroArchLauncher::LaunchError{QStringLiteral("already running"),
                                                     RetroArchLauncher::LaunchError::Reason::generic()};
    post(g.rom, g.core, g.id);
    drainEvents();
    EXPECT_EQ(openCount(g.id), 2);
    // All three requests reached the launcher, the busy one included, while the count above stayed
    // at 2: being asked is not what counts, being refused as busy is what takes a launch out.
    EXPECT_EQ(launches.size(), 3);
    // The launcher's own text is shown, so a refused request is not dropped silently.
    EXPECT_EQ(state->message(MainWindowState::Message::backupAlert), QStringLiteral("already running"));

    // The OpenBOR engine starts beside a running RetroArch: its game counts.
    post(beats.rom, beats.core, beats.id);
    drainEvents();
    // The busy flag is still set from the step before, so this shows that it holds back RetroArch
    // counts and not those of OpenBOR.
    EXPECT_EQ(openCount(beats.id), 1);
}

// First applies each kind of refusal straight to a state of its own, then sends two through the
// window to check how a later one treats the request left by an earlier one.
TEST_F(LaunchRoutingTest, RefusalsOpenTheSheetOrAlertThatDealsWithThem)
{
    using Reason = RetroArchLauncher::LaunchError::Reason;
    using Message = MainWindowState::Message;
    const Game g = game(QStringLiteral("Zelda"), rom(QStringLiteral("NES/zelda.nes")), QStringLiteral("NES"),
                        QStringLiteral("nestopia"));
    showWith({g});

    // Each row sets exactly one of the two errors. The loop below looks at retroArch first and
    // otherwise dereferences openBOR, so a row with neither would be undefined behaviour.
    struct Case {
        const char* name;
        std::optional<RetroArchLauncher::LaunchError> retroArch;
        std::optional<OpenBORLauncher::LaunchError> openBOR;
        std::function<void(MainWindowState&)> check;
    };
    const Case cases[] = {
        {"core not found",
         RetroArchLauncher::LaunchError{"m", Reason::coreNotFound("nestopia_libretro.so")},
         {},
         [](MainWindowState& s) {
             // A failed ASSERT in a check returns from the lambda alone: it guards the dereference
             // below it, and the loop goes on with the next row.
             ASSERT_TRUE(s.coreInstallRequest());
             EXPECT_EQ(s.coreInstallRequest()->coreFileName, "nestopia_libretro.so");
             EXPECT_FALSE(s.message(Message::backupAlert));
         }},
        {"BIOS not found",
         RetroArchLauncher::LaunchError{"m", Reason::biosNotFound("PSX", {"b2.bin", "a1.bin"})},
         {},
         [](MainWindowState& s) {
             ASSERT_TRUE(s.biosImportRequest());
             EXPECT_EQ(s.biosImportRequest()->system, "PSX");
             // The names are given out of alphabetical order on purpose of the check: "b2.bin"
             // before "a1.bin" must come through unsorted.
             EXPECT_EQ(s.biosImportRequest()->expectedFileNames, (QStringList{"b2.bin", "a1.bin"}));
         }},
        {"RetroArch not found",
         RetroArchLauncher::LaunchError{"m", Reason::retroArchNotFound()},
         {},
         [](MainWindowState& s) { EXPECT_TRUE(s.isShowing(MainWindowState::Sheet::retroArchInstaller)); }},
        {"generic",
         RetroArchLauncher::LaunchError{"<b>not</b> started", Reason::generic()},
         {},
         [](MainWindowState& s) { EXPECT_EQ(s.message(Message::backupAlert), "<b>not</b> started"); }},
        {"OpenBOR engine missing",
         {},
         OpenBORLauncher::LaunchError{"m", OpenBORLauncher::LaunchError::Reason::engineNotFound},
         [](MainWindowState& s) {
             // The missing engine has its own dialog, and the error's text must not turn up in the
             // general alert as well.
             EXPECT_TRUE(s.isShowing(MainWindowState::Dialog::openBOREngineMissingAlert));
             EXPECT_FALSE(s.message(Message::backupAlert));
         }},
        {"OpenBOR generic",
         {},
         OpenBORLauncher::LaunchError{"no pak", OpenBORLauncher::LaunchError::Reason::generic},
         [](MainWindowState& s) { EXPECT_EQ(s.message(Message::backupAlert), "no pak"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each row, so a flag raised by one refusal can't satisfy or spoil the
        // check of the next.
        MainWindowState fresh(*context);
        if (c.retroArch)
            LaunchRouter::applyRefusal(fresh, *c.retroArch);
        else
            LaunchRouter::applyRefusal(fresh, *c.openBOR);
        c.check(fresh);
    }

    // Through the window: a second missing core replaces the first request.
    retroArchAnswer = RetroArchLauncher::LaunchError{"m", Reason::coreNotFound("nestopia_libretro.so")};
    post(g.rom, g.core, g.id);
    drainEvents();
    ASSERT_TRUE(state->coreInstallRequest());
    // Kept to tell the two requests apart: the second must be a new request with its own id, not
    // the first one with its file name changed.
    const QUuid first = state->coreInstallRequest()->id;
    retroArchAnswer = RetroArchLauncher::LaunchError{"m", Reason::coreNotFound("fceumm_libretro.so")};
    post(g.rom, g.core, g.id);
    drainEvents();
    ASSERT_TRUE(state->coreInstallRequest());
    EXPECT_NE(state->coreInstallRequest()->id, first);
    EXPECT_EQ(state->coreInstallRequest()->coreFileName, "fceumm_libretro.so");
}

// Covers the join between the real launcher's errors and the window state, which the other tests
// bypass by supplying the answers themselves. A missing core must lead to the install request and
// a missing ROM to the alert, each without the other.
TEST_F(LaunchRoutingTest, EachFailureOfTheRealLauncherReachesItsFlag)
{
    using Message = MainWindowState::Message;
    // The launcher itself, in a home of this test, over an engine that is there and core
    // folders that are empty; its waits end at once.
    const ScopedVariable home("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    // Setting HOME alone would not be enough: when the XDG variables are set in the environment,
    // they take precedence over the defaults below HOME.
    const ScopedVariable config("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const ScopedVariable data("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    const QString engine = dir.filePath(QStringLiteral("bin/retroarch"));
    FileTree::write(engine, "#!/bin/sh\nexit 0\n");
    // Adds the owner's execute bit to the permissions the file already has; a freshly written
    // script would otherwise not be an executable file.
    QFile::setPermissions(engine, QFile::permissions(engine) | QFile::ExeOwner);
    // Filled by position, so the entries must keep the order of the struct's members. The
    // coroutine returns at once, which keeps the test from spending real time on delays.
    const RetroArchLauncher::LaunchEnvironment environment{
        {engine},
        {std::nullopt, dir.filePath(QStringLiteral("cores/system")),
         dir.filePath(QStringLiteral("cores/user"))},
        [] { return false; },
        [](qint64) {},
        [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; },
        {}};
    // The closure holds its own copy of the environment and hands out a copy on each call.
    const PlayServices real = PlayServices::standard([environment] { return environment; });
    // Just the busy check and the RetroArch launch become real; the other services stay as the
    // fixture set them up.
    state->playServices().launcherBusy = real.launcherBusy;
    state->playServices().launchRetroArch = real.launchRetroArch;

    // The two games differ in whether the ROM is there. This one gets as far as the search for its
    // core, while the other stops at the missing ROM, although its core is missing too.
    const Game present = game(QStringLiteral("Zelda"), addROM(QStringLiteral("NES/zelda.nes")),
                              QStringLiteral("NES"), QStringLiteral("nestopia"));
    const Game gone = game(QStringLiteral("Metroid"), rom(QStringLiteral("NES/metroid.nes")),
                           QStringLiteral("NES"), QStringLiteral("nestopia"));
    showWith({present, gone});

    // Each row expects one of the two outcomes, and the empty one is checked as well.
    const struct {
        const char* name;
        Game game;
        std::optional<QString> coreToInstall;
        std::optional<QString> message;
    } cases[] = {
        {"core missing", present, QStringLiteral("nestopia_libretro.so"), std::nullopt},
        {"ROM missing", gone, std::nullopt, localizedText(QStringLiteral("error_rom_not_found"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outcomes are cleared before the post, because the wait below ends as soon as either
        // is set: a request left by the first row would end the second row's wait too early.
        state->setCoreInstallRequest(std::nullopt);
        state->setMessage(Message::backupAlert, std::nullopt);
        post(c.game.rom, c.game.core, c.game.id);
        // The real launcher answers in its own time, so the test waits for an outcome instead of
        // draining the events once.
        ASSERT_TRUE(processEventsUntil(
            [this] { return state->coreInstallRequest() || state->message(Message::backupAlert); }));
        EXPECT_EQ(state->coreInstallRequest().has_value(), c.coreToInstall.has_value());
        if (state->coreInstallRequest() && c.coreToInstall) {
            EXPECT_EQ(state->coreInstallRequest()->coreFileName, *c.coreToInstall);
        }
        EXPECT_EQ(state->message(Message::backupAlert), c.message);
        // The outcome can show before the launch has fully ended. Without this wait, the next
        // row's request could meet a launch still in progress.
        ASSERT_TRUE(processEventsUntil([] { return !RetroArchSession::isLaunchInProgress(); }));
    }
    // The launcher keeps state outside this test's objects, so it is reset for the tests that
    // follow.
    RetroArchLauncher::resetForTesting();
}

// The statistics are written on a worker: the counts reach the library when they are recorded,
// over what the game became meanwhile, and never bring back a game removed meanwhile.
TEST_F(LaunchRoutingTest, CountsTakenInLaterKeepWhatChangedMeanwhile)
{
    const Game g = game(QStringLiteral("Zelda"), rom(QStringLiteral("NES/zelda.nes")), QStringLiteral("NES"),
                        QStringLiteral("nestopia"));
    struct Case {
        const char* name;
        bool removed;
    };
    for (const Case c : {Case{"edited meanwhile", false}, Case{"removed meanwhile", true}}) {
        SCOPED_TRACE(c.name);
        // Shown anew in each round, so the second starts with the unedited game and a count of 0.
        showWith({g});
        launches.clear();
        // Holds both recorders back until finish() is called, which lets the test change the
        // library at a known point between the launch and the recorded counts.
        QPromise<void> gate;
        gate.start();
        PlayServices& services = state->playServices();
        services.recordLaunch = [future = gate.future()](const Game& game) -> QCoro::Task<Game> {
            // Copied before the first suspension: the parameter is a reference, which the
            // coroutine frame does not keep alive. The copy is therefore the game as it was before
            // the edit below.
            Game counted = game;
            // The closure may be gone when the wait ends: the frame waits on its own copy.
            QFuture<void> waiting = future;
            co_await waiting;
            // Counting one launch from 0 would give 1, so a 7 in the library can only have come
            // from this recorder.
            counted.openCount = 7;
            counted.lastOpened = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
            co_return counted;
        };
        services.recordPlaytime = [future = gate.future()](qint64 seconds,
                                                           const Game& game) -> QCoro::Task<Game> {
            Game counted = game;
            // The closure may be gone when the wait ends: the frame waits on its own copy.
            QFuture<void> waiting = future;
            co_await waiting;
            // The added 1000 marks the value as the recorder's: the 30 seconds posted below become
            // 1030.
            counted.totalPlayTimeSeconds = seconds + 1000;
            co_return counted;
        };
        post(g.rom, g.core, g.id);
        // Posted before the events are drained, so the count and the playtime are both pending
        // when the library changes.
        AppEventBus::post(AppEvent::gameSessionEnded, {{AppEventKey::gameID, QVariant::fromValue(g.id)},
                                                       {AppEventKey::elapsedSeconds, qint64(30)}});
        drainEvents();
        EXPECT_EQ(launches.size(), 1); // the launch does not wait for the count
        // The gate is still closed, so nothing recorded may show yet.
        EXPECT_EQ(openCount(g.id), 0);
        if (c.removed)
            library->setGames({});
        else
            library->setFavorite(true, g.id);

        gate.finish();
        const QDeadlineTimer deadline(10000);
        // Waits just in the edited round, where a count other than 0 marks the arrival. After a
        // removal there is nothing to wait for, and draining the events gives a wrongly restored
        // game its chance to appear.
        while (!c.removed && openCount(g.id) == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        drainEvents();
        if (c.removed) {
            EXPECT_TRUE(library->games().isEmpty());
            continue;
        }
        const Game shown = library->game(g.id).value();
        // The recorders returned copies made before the favorite was set, so this fails if the
        // library takes over the whole returned game and not just its counts.
        EXPECT_TRUE(shown.favorite.value_or(false));
        EXPECT_EQ(shown.openCount, 7);
        EXPECT_EQ(shown.lastOpened, QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));
        // Both results have to survive side by side: the playtime copy has no new open count, and
        // the launch copy has no playtime, so neither may overwrite the other.
        EXPECT_EQ(shown.totalPlayTimeSeconds, 1030);
    }
}
