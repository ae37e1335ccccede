/*
 * Drives GameLibraryManager through its public calls and compares four things afterwards: the list
 * in memory, the JSON file in a temporary directory, the sync hooks that were called and the
 * number of writes. Time is split in two: delayed saves fire only when a test advances the manual
 * scheduler, while writes and tasks that finish on other threads are seen only once the event loop
 * is pumped. Hooks, delays and paths therefore go into the shared environment before the manager
 * is built from it. The later tests hold a statistics reset open with semaphores, so that an edit
 * or launch falls at a known point inside it.
 */
#include "library/GameLibraryManager.h"
#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppPrefs.h"
#include "core/FileSystemActor.h"
#include "library/LibraryBackupManager.h"
#include "platform/SharedSavesFolder.h"
#include "support/EventLoop.h"
#include "support/GameBuilder.h"
#include "support/ManualScheduler.h"
#include "support/TaskRunner.h"
#include "sync/GameStatsSyncManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

#include <atomic>
#include <optional>
#include <tuple>

namespace {

// Leaves the favorite flag, counters, dates, note and variants unset, so a test can tell "absent"
// from zero or false. A test that edits a game copies the returned value instead of calling this
// again, because update() has to meet the same id.
Game makeGame(const QString& title, const QString& rom)
{
    return GameBuilder()
        .titolo(title)
        .anno(1994)
        .sviluppatore(QStringLiteral("Capcom"))
        .voto(8)
        .rom(rom)
        .core(QStringLiteral("fbneo"))
        .system(QStringLiteral("Arcade"));
}

// Each test gets its own directory, clock and hook log. Managers are locals of the test body, so
// they are gone before the scheduler and file system that the environment points to.
class GameLibraryManagerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Events queued by earlier tests (a ROM root change starts a rescan) go nowhere.
        drainEvents();
        GameLibraryManager::resetSessionForTesting();
        // Preferences live in the temporary directory too, so that a run neither reads nor changes
        // the settings of the user who starts it.
        AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("prefs.conf")));
        // Neither this folder nor the backup folder is created here, so the first write has to
        // make the missing parent folder itself.
        env.libraryPath = dir.filePath(QStringLiteral("Zorvane/Library.json"));
        env.backupsDirectory = dir.filePath(QStringLiteral("Zorvane/Backups"));
        // This is time on the manual scheduler: a save falls due after advance() has covered 20
        // ms, however long the test really takes.
        env.saveDelay = std::chrono::milliseconds(20);
        env.scheduler = &scheduler;
        env.fileSystem = &fileSystem;
        // Start from hooks that do nothing and replace just the ones to be logged. prepareClear
        // stays as none() leaves it, which is why the plain reset tests see the one-step
        // clearStats hook.
        env.sync = LibrarySyncHooks::none();
        env.sync.flushFavorites = [this] { calls << QStringLiteral("flushFavorites"); };
        env.sync.flushStats = [this] { calls << QStringLiteral("flushStats"); };
        env.sync.setFavorite = [this](bool v, const Game& g) {
            calls << QStringLiteral("setFavorite %1 %2").arg(v).arg(g.titolo);
        };
        env.sync.clearStats = [this](const QList<Game>& games) {
            calls << QStringLiteral("clearStats %1").arg(games.size());
        };
        // Counts the write, then does it for real, so that tests can check both the number and the
        // file. The empty library written at first launch does not come through here: tests expect
        // a count of 0 after makeManager().
        env.writeLibrary = [this](const QList<Game>& games, const QString& path, const QString& backups,
                                  const QDateTime& now) {
            ++writes;
            return GameLibraryManager::writeLibraryToDisk(games, path, backups, now);
        };
    }
    // Runs before the members are destroyed, so the preferences stop pointing into the directory
    // while it still exists.
    void TearDown() override { AppPrefs::useSettingsFile({}); }

    // With an empty list setGames() is skipped and the manager keeps what it loaded itself.
    // Managers made one after another in a test share the library path, so a later one starts from
    // the file an earlier one left.
    std::unique_ptr<GameLibraryManager> makeManager(const QList<Game>& games = {})
    {
        auto m = std::make_unique<GameLibraryManager>(env);
        if (!games.isEmpty())
            m->setGames(games);
        return m;
    }
    // A missing or unreadable file gives an empty list, the same as a library without games.
    // Callers read it with value(0), which yields a default Game instead of failing on an empty
    // list.
    QList<Game> onDisk() const
    {
        QFile f(env.libraryPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return gamesFromJsonData(f.readAll()).value_or(QList<Game>());
    }
    // The raw bytes, for tests that must show the file was not rewritten; comparing parsed games
    // would miss a change in formatting.
    QByteArray bytesOnDisk() const
    {
        QFile f(env.libraryPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    ManualScheduler scheduler;
    // Runs a delayed task at once on the calling thread, so that no test waits for real time here.
    FileSystemActor fileSystem{[](std::chrono::milliseconds, std::function<void()> task) { task(); }};
    // Holds pointers to the scheduler and the file system, so it is declared after them and
    // destroyed before them.
    GameLibraryManager::Environment env;
    // Has no lock, so hooks may append to it only on the test's thread; steps that run on a worker
    // record their results elsewhere.
    QStringList calls;
    // Atomic because an asynchronous save increments it on another thread while the test reads it.
    std::atomic<int> writes = 0;
};

} // namespace

TEST_F(GameLibraryManagerTest, FirstLaunchWritesAnEmptyLibraryUnlessASnapshotExists)
{
    // The manager is destroyed at the end of this statement and the scheduler is not advanced, so
    // the file has to come from construction itself and not from a delayed save.
    makeManager();
    EXPECT_TRUE(QFile::exists(env.libraryPath));
    EXPECT_EQ(bytesOnDisk().trimmed(), QByteArray("[\n]"));

    QTemporaryDir other;
    // Fresh paths with no library file, but with a snapshot in the backups folder: a library
    // existed here once, so the missing file must not be replaced by an empty one.
    env.libraryPath = other.filePath(QStringLiteral("Library.json"));
    env.backupsDirectory = other.filePath(QStringLiteral("Backups"));
    QDir().mkpath(env.backupsDirectory);
    QFile snapshot(env.backupsDirectory + QStringLiteral("/Library-2026-01-01_10-00-00.json"));
    ASSERT_TRUE(snapshot.open(QIODevice::WriteOnly));
    // The snapshot holds no games, and its presence is still enough to hold back the empty
    // library.
    snapshot.write("[]");
    snapshot.close();
    makeManager();
    EXPECT_FALSE(QFile::exists(env.libraryPath));
}

TEST_F(GameLibraryManagerTest, BurstOfEditsWritesOnceAndQuietGapsWriteAgain)
{
    const Game a = makeGame(QStringLiteral("Alpha"), QStringLiteral("/roms/Arcade/a.zip"));
    auto m = makeManager({a});
    int finished = 0;
    // The write ends on another thread after advance() has returned, so the test waits for this
    // signal before it reads the file.
    QObject::connect(m.get(), &GameLibraryManager::saveFinished, [&] { ++finished; });
    for (const char* title : {"One", "Two", "Three"}) {
        Game g = a;
        g.titolo = QString::fromUtf8(title);
        m->update(g);
        // The edits fall at 0, 10 and 20 ms and each restarts the 20 ms delay. The loop ends at 30
        // ms, 10 ms short of the last due time; a delay counted from the first edit would have
        // written at 20 ms.
        scheduler.advance(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(writes.load(), 0) << "edits closer than the delay wait for a quiet gap";
    // Moves the clock from 30 to 50 ms, past the due time of 40 ms set by the last edit. The one
    // write carries the list as it is then, hence the title "Three".
    scheduler.advance(std::chrono::milliseconds(20));
    ASSERT_TRUE(processEventsUntil([&] { return finished >= 1; }));
    EXPECT_EQ(writes.load(), 1);
    EXPECT_EQ(onDisk().value(0).titolo, QStringLiteral("Three"));
    EXPECT_FALSE(m->saveIsPending());

    // An edit after a finished save has to start a new delay; a pending flag left over from the
    // first save would swallow it.
    Game g = a;
    g.titolo = QStringLiteral("Four");
    m->update(g);
    scheduler.advance(std::chrono::milliseconds(20));
    ASSERT_TRUE(processEventsUntil([&] { return finished >= 2; }));
    EXPECT_EQ(writes.load(), 2);
    EXPECT_EQ(onDisk().value(0).titolo, QStringLiteral("Four"));
}

TEST_F(GameLibraryManagerTest, AnEditDuringAnAsyncWriteKeepsTheSavePending)
{
    // writeStarted tells the test that the writer has the first list in hand; release keeps the
    // writer there until the second edit is made. Without the pair the write could end before the
    // edit and the overlap would not be tested.
    QSemaphore writeStarted, release;
    std::atomic<int> writeCalls = 0;
    // Copied before the hook is replaced, so that the new function calls the counting writer from
    // SetUp and not itself.
    const auto realWrite = env.writeLibrary;
    env.writeLibrary = [&](const QList<Game>& games, const QString& path, const QString& backups,
                           const QDateTime& now) {
        if (writeCalls++ == 0) { // hold the first write until the second edit is in
            writeStarted.release();
            release.acquire();
        }
        return realWrite(games, path, backups, now);
    };
    const Game a = makeGame(QStringLiteral("Alpha"), QStringLiteral("/roms/Arcade/a.zip"));
    auto m = makeManager({a});
    int finished = 0;
    QObject::connect(m.get(), &GameLibraryManager::saveFinished, [&] { ++finished; });
    Game first = a;
    first.titolo = QStringLiteral("First");
    m->update(first);
    scheduler.advance(env.saveDelay);
    // available() only looks at the semaphore and takes nothing, so the condition can be asked
    // repeatedly while events are pumped.
    ASSERT_TRUE(processEventsUntil([&] { return writeStarted.available() > 0; }));
    Game second = a;
    second.titolo = QStringLiteral("Second");
    m->update(second);
    // The clock is not advanced after the second edit, so its save cannot have fired. The end of
    // the first write must therefore leave the pending flag set, since that write holds only the
    // title "First".
    release.release();
    ASSERT_TRUE(processEventsUntil([&] { return finished >= 1; }));
    EXPECT_EQ(finished, 1) << "the second save waits for its delay";
    EXPECT_TRUE(m->saveIsPending()) << "the second edit is not on disk yet";

    // Quitting now still writes the second edit.
    m->handleTermination();
    // Read straight after handleTermination() without pumping events: the write on quitting has to
    // be complete when the call returns, as no event loop follows it.
    EXPECT_EQ(onDisk().value(0).titolo, QStringLiteral("Second"));
}

TEST_F(GameLibraryManagerTest, QuitFlushesFavoritesThenStatsAndWritesThePendingEdit)
{
    const Game a = makeGame(QStringLiteral("Alpha"), QStringLiteral("/roms/Arcade/a.zip"));
    // With an hour's delay and a clock that is not advanced, the delayed save cannot be what
    // writes the note; only the quit can.
    env.saveDelay = std::chrono::hours(1);
    auto m = makeManager({a});
    Game g = a;
    g.note = QStringLiteral("remember the secret");
    m->update(g);
    EXPECT_TRUE(m->saveIsPending());
    m->handleTermination();
    // The order matters as well as the presence: comparing the whole list also fails on a repeated
    // or an extra hook call.
    EXPECT_EQ(calls, (QStringList{"flushFavorites", "flushStats"}));
    EXPECT_EQ(onDisk().value(0).note, QStringLiteral("remember the secret"));
    EXPECT_FALSE(m->saveIsPending());
}

// The sidebar depends on where the ROM is, on whether a game is a favorite and on whether it was
// opened. Absent and false, or absent and 0, mean the same to it, so such a change of the stored
// value must not set off a refresh.
TEST_F(GameLibraryManagerTest, UpdateRefreshesTheSidebarOnlyForRomFavoriteOrOpenCount)
{
    const Game a = makeGame(QStringLiteral("Alpha"), QStringLiteral("/roms/Arcade/a.zip"));
    struct Case {
        const char* name;
        std::function<void(Game&)> change;
        bool refresh;
    };
    const std::vector<Case> cases{
        {"title", [](Game& g) { g.titolo = QStringLiteral("B"); }, false},
        {"favorite absent to false", [](Game& g) { g.favorite = false; }, false},
        {"open count absent to 0", [](Game& g) { g.openCount = 0; }, false},
        {"favorite absent to true", [](Game& g) { g.favorite = true; }, true},
        {"open count to 1", [](Game& g) { g.openCount = 1; }, true},
        {"rom", [](Game& g) { g.rom = QStringLiteral("/roms/SNES/a.sfc"); }, true},
    };
    for (const Case& c : cases) {
        // A new manager for each case, so that the change is measured from the unedited game and
        // no refresh of an earlier case is counted.
        auto m = makeManager({a});
        int refreshes = 0;
        QObject::connect(m.get(), &GameLibraryManager::cachedAvailableConsolesChanged, [&] { ++refreshes; });
        Game g = a;
        c.change(g);
        m->update(g);
        drainEvents();
        // The result is not checked here, because for a case without a refresh running into the
        // shorter limit is the expected end. The check below decides both kinds.
        processEventsUntil([&] { return refreshes > 0; }, c.refresh ? 5000 : 100);
        EXPECT_EQ(refreshes > 0, c.refresh) << c.name;
    }
}

TEST_F(GameLibraryManagerTest, NotesDescriptionsAndUnknownIds)
{
    Game a = makeGame(QStringLiteral("Alpha"), QStringLiteral("/roms/Arcade/a.zip"));
    a.note = QStringLiteral("old");
    auto m = makeManager({a});
    // An empty note is stored as no note at all, whereas an empty description is kept as a value
    // and marks the game as edited by the user.
    m->updateNote(a.id, QString());
    EXPECT_FALSE(m->games()[0].note.has_value());
    m->updateDescription(a.id, QString());
    EXPECT_EQ(m->games()[0].descrizione, QString());
    EXPECT_EQ(m->games()[0].userEdited, true);
    // The scheduler has not been advanced, so this text can only have got to the file through an
    // immediate save, unlike the delayed save that update() asks for.
    EXPECT_EQ(onDisk().value(0).descrizione, QString()) << "description edits save at once";

    // Taken after the edits above, so the calls with unknown ids are compared with a file and a
    // write count that are already settled. An id that matches no game has to leave both as they
    // are.
    const QByteArray before = bytesOnDisk();
    const int writesBefore = writes;
    m->updateNote(QUuid::createUuid(), QStringLiteral("x"));
    m->setFavorite(true, QUuid::createUuid());
    m->setCompleted(true, QUuid::createUuid());
    m->resetStats(QUuid::createUuid());
    EXPECT_EQ(writes.load(), writesBefore);
    EXPECT_EQ(bytesOnDisk(), before);
}

TEST_F(GameLibraryManagerTest, FavoriteIsRecordedForSyncBeforeTheLibraryIsSaved)
{
    const Game a = makeGame(QStringLiteral("Alpha"), QStringLiteral("/roms/Arcade/a.zip"));
    // Empty until the hook runs, so the last check tells three outcomes apart: hook not called,
    // called after the save, and called before it.
    std::optional<bool> savedWhenRecorded;
    env.sync.setFavorite = [&](bool v, const Game& g) {
        calls << QStringLiteral("setFavorite %1 %2").arg(v).arg(g.titolo);
        // Reads the file at the moment of the hook. An absent flag counts as false, so only a save
        // made before the hook could give true.
        savedWhenRecorded = onDisk().value(0).favorite.value_or(false);
    };
    auto m = makeManager({a});
    m->setFavorite(true, a.id);
    EXPECT_EQ(onDisk().value(0).favorite, true);
    EXPECT_EQ(calls, QStringList{"setFavorite 1 Alpha"});
    EXPECT_EQ(savedWhenRecorded, false);
}

// A game is reset when it was opened and its play time is under the limit. Absent play time counts
// as 0, so "Opened" with 3 launches qualifies, while "Long" with exactly 600 seconds does not, as
// the limit itself is excluded.
TEST_F(GameLibraryManagerTest, ResetStatsUnderAPlaytime)
{
    Game never = makeGame(QStringLiteral("Never"), QStringLiteral("/r/Arcade/n.zip"));
    never.openCount = 0;
    never.totalPlayTimeSeconds = 0;
    Game absentCount = makeGame(QStringLiteral("Absent"), QStringLiteral("/r/Arcade/x.zip"));
    Game openedNoTime = makeGame(QStringLiteral("Opened"), QStringLiteral("/r/Arcade/o.zip"));
    openedNoTime.openCount = 3;
    openedNoTime.lastOpened = QDateTime::currentDateTimeUtc();
    Game long_ = makeGame(QStringLiteral("Long"), QStringLiteral("/r/Arcade/l.zip"));
    long_.openCount = 2;
    long_.totalPlayTimeSeconds = 600;
    auto m = makeManager({never, absentCount, openedNoTime, long_});
    const auto reset = runTask(m->resetStats(600));
    ASSERT_TRUE(reset->done);
    // Only "Opened" counts. "Never" is at zero already and "Absent" has no launch count, so
    // neither is reported or passed to the clear hook.
    EXPECT_EQ(reset->value, 1);
    EXPECT_EQ(calls, QStringList{"clearStats 1"});
    EXPECT_EQ(m->games()[2].openCount, 0);
    EXPECT_FALSE(m->games()[2].lastOpened.has_value());
    EXPECT_EQ(m->games()[3].openCount, 2);
    // A game that is not reset keeps its absent count; it is not turned into 0 along the way.
    EXPECT_FALSE(m->games()[1].openCount.has_value());
}

TEST_F(GameLibraryManagerTest, ReplaceAllWithoutPersistWritesNothing)
{
    auto m = makeManager();
    const QByteArray before = bytesOnDisk();
    m->replaceAll({makeGame(QStringLiteral("A"), QStringLiteral("/r/Arcade/a.zip"))}, false);
    // Lets queued work run first, so that a save started through the event loop would show in the
    // checks below.
    drainEvents();
    EXPECT_EQ(m->games().size(), 1);
    EXPECT_TRUE(m->games()[0].variants.has_value()) << "installed lists are in normal form";
    EXPECT_FALSE(m->saveIsPending());
    EXPECT_EQ(bytesOnDisk(), before);
}

// Tries the different ways to the file once writing is blocked: a note, a direct save, a delayed
// save and the flush on quitting.
TEST_F(GameLibraryManagerTest, BlockedWritesNeverTouchTheFile)
{
    const Game a = makeGame(QStringLiteral("Alpha"), QStringLiteral("/roms/Arcade/a.zip"));
    auto m = makeManager({a});
    const QByteArray before = bytesOnDisk();
    m->blockLibraryWrites();
    m->updateNote(a.id, QStringLiteral("n"));
    m->saveGames();
    Game g = a;
    g.titolo = QStringLiteral("Changed");
    m->update(g);
    // The quit would normally write the edit made just above, so this is the call most likely to
    // get past the block.
    m->handleTermination();
    drainEvents();
    EXPECT_EQ(bytesOnDisk(), before);
    EXPECT_EQ(writes.load(), 0);
}

TEST_F(GameLibraryManagerTest, RetroArchTerminationRaisesTheCrashAlert)
{
    // The test does not use the manager directly, but it has to stay alive: it is what turns the
    // termination event into the alert.
    auto m = makeManager();
    QList<QVariant> alerts;
    // The token keeps the observer registered, so it must live as long as the loop below.
    auto token = AppEventBus::observe(AppEvent::showRetroArchCrashAlert, [&](const QVariantMap& p) {
        alerts << p.value(AppEventKey::exitCode);
    });
    struct Case {
        QVariantMap payload;
        std::optional<int> alert;
    };
    // No alert comes only with an explicit success of true. Without that key the exit is taken as
    // a crash, and a missing code is reported as 0. Values of the wrong type count as missing: the
    // text "9" gives 0 and not 9, and the text "yes" is not success.
    const std::vector<Case> cases{
        {{{AppEventKey::exitCode, 0}, {AppEventKey::success, true}}, std::nullopt},
        {{{AppEventKey::exitCode, 3}, {AppEventKey::success, false}}, 3},
        {{{AppEventKey::exitCode, 139}}, 139},
        {{}, 0},
        {{{AppEventKey::exitCode, QStringLiteral("9")}, {AppEventKey::success, QStringLiteral("yes")}}, 0},
    };
    for (const Case& c : cases) {
        alerts.clear();
        AppEventBus::post(AppEvent::retroArchDidTerminate, c.payload);
        if (c.alert) {
            // Checked right after post() without pumping events, so both the termination event and
            // the alert have to be delivered synchronously.
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_EQ(alerts[0].toInt(), *c.alert);
            // toInt() also gives 0 for an empty variant, so the type is checked to show that a
            // real integer was sent.
            EXPECT_EQ(alerts[0].typeId(), QMetaType::Int);
        } else {
            EXPECT_TRUE(alerts.isEmpty());
        }
    }
}

TEST_F(GameLibraryManagerTest, AvailableSystems)
{
    auto m = makeManager();
    const auto consoles = [&] {
        bool done = false;
        QList<ConsoleType> result;
        // The coroutine takes pointers as parameters and captures nothing. Parameters are copied
        // into its frame, while captures would live in this temporary lambda, which is gone after
        // the statement although the coroutine may still be suspended.
        [](GameLibraryManager* m, bool* done, QList<ConsoleType>* result) -> QCoro::Task<> {
            QCoro::Task<QList<ConsoleType>> detection = m->detectAvailableConsoles();
            *result = co_await std::move(detection);
            *done = true;
        }(m.get(), &done, &result);
        processEventsUntil([&] { return done; });
        return result;
    };
    EXPECT_TRUE(consoles().isEmpty());

    // makeGame() sets the system to Arcade for all three games, yet Arcade is not in the expected
    // list: the system is found from the folder in the ROM path.
    Game snes = makeGame(QStringLiteral("Mario"), QStringLiteral("/home/u/roms/SNES/mario.sfc"));
    Game aes = makeGame(QStringLiteral("Slug"), QStringLiteral("/home/u/roms/NeoGeoAES/mslug.zip"));
    // The variant lies in another system's folder, so this one game has to bring in both Neo Geo
    // and Neo Geo CD.
    aes.variants = QList<GameVariant>{{QUuid::createUuid(), QStringLiteral("CD"),
                                       QStringLiteral("/home/u/roms/NeoGeoCD/mslug.chd"),
                                       QStringLiteral("neocd"), QStringLiteral("Neo Geo CD")}};
    // No folder in this path names a known system, so the game adds nothing to the list.
    Game stray = makeGame(QStringLiteral("Stray"), QStringLiteral("/home/u/elsewhere/x.bin"));
    m->setGames({snes, aes, stray});
    QStringList raw;
    for (const ConsoleType& c : consoles())
        raw << c.displayName();
    EXPECT_EQ(raw, (QStringList{"Neo Geo", "Neo Geo CD", "SNES"}));

    // A launch count is enough for the recently played entry; lastOpened stays unset here. The two
    // virtual entries come before the real systems, favorites first.
    aes.openCount = 1;
    snes.favorite = true;
    m->setGames({snes, aes, stray});
    const QList<ConsoleType> withVirtual = consoles();
    ASSERT_GE(withVirtual.size(), 2);
    EXPECT_EQ(withVirtual[0], ConsoleType::favorites);
    EXPECT_EQ(withVirtual[1], ConsoleType::recentlyPlayed);
}

// Covers three starting points: absent counters, used counters and counters at zero. All end at 0
// without a date, but only the first two count as changes, so going from absent to 0 is announced.
TEST_F(GameLibraryManagerTest, ResetAllStatsZeroesEveryGameClearsItsSharedEntriesAndSaves)
{
    const Game never = makeGame(QStringLiteral("Never"), QStringLiteral("/r/Arcade/n.zip"));
    Game brief = makeGame(QStringLiteral("Brief"), QStringLiteral("/r/Arcade/b.zip"));
    brief.openCount = 1;
    brief.totalPlayTimeSeconds = 599;
    brief.lastOpened = QDateTime::currentDateTimeUtc();
    Game zeroed = makeGame(QStringLiteral("Zeroed"), QStringLiteral("/r/Arcade/z.zip"));
    zeroed.openCount = 0;
    zeroed.totalPlayTimeSeconds = 0;
    QList<Game> cleared;
    env.sync.clearStats = [&cleared](const QList<Game>& games) { cleared = games; };
    auto m = makeManager({never, brief, zeroed});
    QList<QUuid> announced;
    // Connected after makeManager(), so the change made by setGames() is not recorded. The ids are
    // expected in list order.
    QObject::connect(m.get(), &GameLibraryManager::gameChanges,
                     [&announced](const GameListChange& change) { announced = change.changed; });

    ASSERT_TRUE(runTask(m->resetAllStats())->done);
    EXPECT_EQ(cleared.size(), 3) << "every game's shared entry goes, so no reconciliation restores it";
    for (const Game& g : m->games()) {
        EXPECT_EQ(g.openCount, 0) << g.titolo.toStdString();
        EXPECT_EQ(g.totalPlayTimeSeconds, 0) << g.titolo.toStdString();
        EXPECT_FALSE(g.lastOpened.has_value()) << g.titolo.toStdString();
    }
    EXPECT_EQ(announced, (QList<QUuid>{never.id, brief.id})) << "the game already at zero did not change";
    EXPECT_EQ(writes.load(), 0) << "saved after the debounce";
    scheduler.advance(env.saveDelay);
    ASSERT_TRUE(processEventsUntil([&] { return !m->saveIsPending(); }));
    // Index 1 is "Brief", the game that had a launch and a date, so the file shows that its old
    // values are gone.
    EXPECT_EQ(onDisk().value(1).openCount, 0);
    EXPECT_FALSE(onDisk().value(1).lastOpened.has_value());
}

// With the sync's clear in steps, the clear runs off the GUI thread and is taken in on it before
// the list changes; an edit and a launch recorded while it runs stay.
TEST_F(GameLibraryManagerTest, ResetAllStatsClearsOffTheGuiThreadAndKeepsWhatHappensMeanwhile)
{
    Game played = makeGame(QStringLiteral("Played"), QStringLiteral("/r/Arcade/p.zip"));
    played.openCount = 3;
    played.totalPlayTimeSeconds = 900;
    played.lastOpened = QDateTime::currentDateTimeUtc().addDays(-1);
    const Game other = makeGame(QStringLiteral("Other"), QStringLiteral("/r/Arcade/o.zip"));
    // Keeps the clear running on its worker until the note and the launch are in, which makes sure
    // they fall within the reset.
    QSemaphore edited;
    // Starts as true, so the check below also fails if the step is not run at all.
    std::atomic<bool> ranOnGuiThread = true;
    QList<Game> cleared;
    env.sync.prepareClear = [&](const LibrarySyncHooks::GamesMaker& makeGames) {
        calls << QStringLiteral("prepareClear");
        LibrarySyncHooks::Clearing steps;
        // makeGames is captured by value: it arrives as a reference parameter, and this step runs
        // after prepareClear has returned.
        steps.run = [&, makeGames] {
            ranOnGuiThread = QThread::currentThread() == qApp->thread();
            cleared = makeGames();
            edited.acquire();
        };
        steps.finish = [&] { calls << QStringLiteral("finish"); };
        return steps;
    };
    auto m = makeManager({played, other});
    // Only starts the reset. The edits below are made while it is suspended, and it goes on when
    // events are pumped.
    auto resetting = startTask(m->resetAllStats());
    m->updateNote(other.id, QStringLiteral("kept"));
    Game launched = *m->game(played.id);
    launched.openCount = 4;
    launched.lastOpened = QDateTime::currentDateTimeUtc();
    m->update(launched);
    edited.release();
    ASSERT_TRUE(processEventsUntil([&] { return resetting->done; }));
    EXPECT_FALSE(ranOnGuiThread.load());
    EXPECT_EQ(calls, (QStringList{"prepareClear", "finish"})) << "the one-step clear is not used";
    EXPECT_EQ(cleared.size(), 2);
    EXPECT_EQ(m->game(other.id)->note, QStringLiteral("kept"));
    EXPECT_EQ(m->game(other.id)->openCount, 0);
    // The reset takes away what it cleared instead of writing zeros: 4 launches now less the 3 at
    // its start leaves 1, and 900 seconds less 900 leaves 0. The newer date stays because it
    // belongs to the launch that remains.
    EXPECT_EQ(m->game(played.id)->openCount, 1) << "the launch made meanwhile counts";
    EXPECT_EQ(m->game(played.id)->totalPlayTimeSeconds, 0);
    EXPECT_EQ(m->game(played.id)->lastOpened, launched.lastOpened);
}

// A large library is chosen a block per turn of the event loop: each game as it was when the reset
// began, whatever happens to the list between the blocks.
TEST_F(GameLibraryManagerTest, ResetAllStatsOfALargeLibraryTakesEachGameAsItWasWhenItBegan)
{
    // The first case changes a game's contents between blocks, the second its place in the list. A
    // walk by position would meet some games twice and miss others after the reversal.
    enum class Meanwhile { launchOnALaterGame, listReversed };
    for (const Meanwhile meanwhile : {Meanwhile::launchOnALaterGame, Meanwhile::listReversed}) {
        SCOPED_TRACE(int(meanwhile));
        QList<Game> games;
        for (int i = 0; i < 9000; ++i) {
            Game g = makeGame(QStringLiteral("Game %1").arg(i), QStringLiteral("/r/Arcade/g%1.zip").arg(i));
            g.openCount = 2;
            g.totalPlayTimeSeconds = 100;
            g.lastOpened = QDateTime::currentDateTimeUtc().addDays(-1);
            games.append(g);
        }
        QList<Game> chosen;
        env.sync.prepareClear = [&](const LibrarySyncHooks::GamesMaker& makeGames) {
            LibrarySyncHooks::Clearing steps;
            steps.run = [&, makeGames] { chosen = makeGames(); };
            steps.finish = [] {};
            return steps;
        };
        auto m = makeManager(games);
        auto resetting = startTask(m->resetAllStats());
        // The last game is the one reached latest, so a launch on it is made before its block is
        // due. The copy is taken before the list may be reversed.
        Game launched = games.last();
        if (meanwhile == Meanwhile::launchOnALaterGame) {
            launched.openCount = 3;
            launched.lastOpened = QDateTime::currentDateTimeUtc();
            m->update(launched);
        } else {
            std::reverse(games.begin(), games.end());
            m->setGames(games);
        }
        ASSERT_TRUE(processEventsUntil([&] { return resetting->done; }));
        ASSERT_EQ(chosen.size(), 9000) << "every game cleared once";
        for (const Game& g : chosen)
            ASSERT_EQ(g.openCount, 2) << "cleared as it was when the reset began";
        for (const Game& g : m->games()) {
            // The launch raised the count from 2 to 3 and the reset takes off the 2 it began with,
            // which leaves 1. Reordering alone adds nothing, so there each count is 0.
            const qint64 expected = meanwhile == Meanwhile::launchOnALaterGame && g.id == launched.id ? 1 : 0;
            ASSERT_EQ(g.openCount, expected) << g.titolo.toStdString();
        }
    }
}

// A launch or play time recorded just as a reset's clear reaches the shared statistics file counts
// once after the reset, whether the shared statistics counted it before the clear was written (on
// top of what was cleared) or after (alone), and whether the library takes it in at once or as
// the window does, once counted on a worker, which may end after the reset is over. At every
// change the library shows a last-played date only beside launches, and ends with what the
// shared statistics show; the list is reset where it stands, no second list made beside it.
TEST_F(GameLibraryManagerTest, ALaunchAsTheResetsClearIsWrittenCountsOnceAfterIt)
{
    enum class When { beforeTheClearIsWritten, afterTheClearIsWritten };
    enum class What { launch, playtime };
    // Taken in at once; as the window does, counted on a worker and taken in when that ends; or
    // so with the worker's first step done as the clear is written and the rest after the reset.
    enum class Counted { atOnce, asTheWindowDoes, endingAfterTheReset };
    struct Case {
        const char* name;
        When when;
        What what;
        Counted counted;
        std::optional<qint64> opensAtOnce;           // shown once taken in at once, before the reset ends
        std::tuple<qint64, qint64, bool> shownAfter; // launches, seconds, a last-played date
    };
    const auto before = When::beforeTheClearIsWritten;
    const auto after = When::afterTheClearIsWritten;
    // The game starts with 5 launches and 500 seconds. Taken in at once, a launch counted before
    // the clear shows 6, and one counted after it shows 1, because the shared counters already
    // start again from zero. Both end at 1.
    const QList<Case> cases{
        {"a launch counted before the clear is written",
         before,
         What::launch,
         Counted::atOnce,
         6,
         {1, 0, true}},
        {"a launch counted after the clear is written",
         after,
         What::launch,
         Counted::atOnce,
         1,
         {1, 0, true}},
        {"a launch counted before the clear is written, ending after the reset",
         before,
         What::launch,
         Counted::endingAfterTheReset,
         std::nullopt,
         {1, 0, true}},
        {"a launch counted before the clear is written, as the window does",
         before,
         What::launch,
         Counted::asTheWindowDoes,
         std::nullopt,
         {1, 0, true}},
        {"a launch counted after the clear is written, as the window does",
         after,
         What::launch,
         Counted::asTheWindowDoes,
         std::nullopt,
         {1, 0, true}},
        {"play time counted before the clear is written, ending after the reset",
         before,
         What::playtime,
         Counted::endingAfterTheReset,
         std::nullopt,
         {0, 60, false}},
        {"play time counted before the clear is written, as the window does",
         before,
         What::playtime,
         Counted::asTheWindowDoes,
         std::nullopt,
         {0, 60, false}},
        {"play time counted after the clear is written, as the window does",
         after,
         What::playtime,
         Counted::asTheWindowDoes,
         std::nullopt,
         {0, 60, false}},
    };
    // Its destructor takes the environment away even when a failed check leaves the test early;
    // otherwise later tests would use hooks that refer to locals of this one.
    struct RealSync {
        ~RealSync() { GameStatsSyncManager::useEnvironment(std::nullopt); }
    } realSync;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared folder, journals and copies are new for each case, so no counters carry over
        // from the case before.
        QTemporaryDir run;
        QDir().mkpath(run.filePath(QStringLiteral("shared")));
        AppPrefs::setValue(SharedSavesFolder::preferenceKey, run.filePath(QStringLiteral("shared")));
        SyncEnvironment sync = SyncEnvironment::standard();
        sync.journalPath = [&run](const QString& name) {
            return run.filePath(QStringLiteral("journals/") + name);
        };
        sync.copiesFolder = [&run] { return run.filePath(QStringLiteral("copies")); };
        sync.scheduler = &scheduler;
        sync.now = [&now] { return now; };
        GameStatsSyncManager::useEnvironment(sync);
        Game zelda = makeGame(QStringLiteral("Zelda"), QStringLiteral("/r/Arcade/z.zip"));
        for (int i = 0; i < 5; ++i) {
            // The clock moves on before each recording, so that every launch has a later time than
            // the one before it.
            now = now.addSecs(60);
            // Both calls return the updated game, so the result has to be passed on; five rounds
            // give 5 launches and 500 seconds.
            zelda = GameStatsSyncManager::recordLaunch(zelda);
            zelda = GameStatsSyncManager::recordPlaytime(100, zelda);
        }
        ASSERT_EQ(zelda.openCount, 5);
        ASSERT_EQ(zelda.totalPlayTimeSeconds, 500);

        // The clear's step stops before or after it writes the file, until the launch is in.
        QSemaphore reached;
        QSemaphore resume;
        // Let go even when a check stops the case early.
        const auto resumed = qScopeGuard([&resume] { resume.release(); });
        env.sync = LibrarySyncHooks::standard();
        const auto standardClear = env.sync.prepareClear;
        env.sync.prepareClear = [&, standardClear](LibrarySyncHooks::GamesMaker makeGames) {
            LibrarySyncHooks::Clearing steps = standardClear(std::move(makeGames));
            // The capture copies the standard step before steps.run is overwritten, so write()
            // does the real clear and does not call this wrapper.
            steps.run = [&, write = steps.run] {
                if (c.when == after)
                    write();
                // Reached in both orders. With "after" the file is already cleared at this point,
                // with "before" it still holds the old counters, and in either case the reset
                // cannot finish until resume is released.
                reached.release();
                resume.acquire();
                if (c.when == before)
                    write();
            };
            return steps;
        };
        auto m = makeManager({zelda});
        // Kept only to compare addresses after the reset; the same address means that the list was
        // edited where it stands and not copied.
        const Game* const storage = m->games().constData();
        const auto shown = [&] {
            const Game g = *m->game(zelda.id);
            return std::make_tuple(g.openCount.value_or(0), g.totalPlayTimeSeconds.value_or(0),
                                   g.lastOpened.has_value());
        };
        // Filled at each change and checked at the end, so that a wrong state in between is caught
        // even when the final one is right.
        QStringList disagreeing;
        QObject::connect(m.get(), &GameLibraryManager::gamesChanged, [&] {
            const auto [opens, seconds, dated] = shown();
            if ((opens > 0) != dated)
                disagreeing << QStringLiteral("%1 launches, %2").arg(opens).arg(dated ? "a date" : "no date");
        });
        auto resetting = startTask(m->resetAllStats());
        ASSERT_TRUE(processEventsUntil([&] { return reached.available() > 0; }));
        EXPECT_EQ(shown(), std::make_tuple(qint64(5), qint64(500), true)) << "not reset before the clear";

        // As the main window counts: the shared counters taken into the library.
        now = now.addSecs(60);
        // Starts from the library's current game and takes over only the fields of this event.
        // Copying the whole counted game would bring back old values of the other counters after a
        // reset.
        const auto takeIn = [&](const Game& counted) {
            Game current = *m->game(zelda.id);
            if (c.what == What::launch) {
                current.openCount = counted.openCount;
                current.lastOpened = counted.lastOpened;
            } else {
                current.totalPlayTimeSeconds = counted.totalPlayTimeSeconds;
            }
            m->update(current);
        };
        GameStatsSyncManager::Recording steps =
            c.what == What::launch ? GameStatsSyncManager::prepareLaunch(*m->game(zelda.id))
                                   : GameStatsSyncManager::preparePlaytime(60, *m->game(zelda.id));
        // Counted on a worker and taken in when that ends, which may be once the reset is over.
        const auto countThenTakeIn = [&]() -> QCoro::Task<> {
            // This lambda does capture by reference, which holds because it is a named local that
            // outlives the task; steps too has to stay in place until the task is done.
            QCoro::Task<Game> counting = GameStatsSyncManager::count(steps, *QThreadPool::globalInstance());
            takeIn(co_await std::move(counting));
        };
        std::shared_ptr<TaskOutcome<void>> counting;
        bool asked = false; // whether the counters were asked if settled
        if (c.counted == Counted::atOnce) {
            steps.run();
            takeIn(steps.finish());
            EXPECT_EQ(std::get<0>(shown()), c.opensAtOnce);
        } else if (c.counted == Counted::asTheWindowDoes) {
            // Until the worker's step is over and the library took the counters in, or was told
            // to wait for the reset.
            steps.settled = [&asked, settled = steps.settled] {
                asked = true;
                return settled();
            };
            counting = startTask(countThenTakeIn());
            // Waiting for the end alone could hang: the counting may wait for the reset, and the
            // reset is held until resume is released further down. Having asked is therefore
            // enough to go on.
            ASSERT_TRUE(processEventsUntil([&] { return counting->done || asked; }));
        } else {
            // Counts now, while the clear is held, and then empties the step. The task started
            // after the reset runs the step again, and without this the event would be counted
            // twice.
            steps.run();
            steps.run = [] {};
        }

        // The available systems are worked out from the list on a worker: let go of before the
        // reset ends, so that the reset finds the list its own.
        ASSERT_TRUE(processEventsUntil([&] { return m->games().isDetached(); }));
        resume.release();
        ASSERT_TRUE(processEventsUntil([&] { return resetting->done; }));
        if (c.counted != Counted::asTheWindowDoes) {
            EXPECT_EQ(m->games().constData(), storage) << "reset where it stands";
        }
        // No task exists yet for the cases taken in at once or ending after the reset, so a null
        // pointer counts as finished.
        ASSERT_TRUE(processEventsUntil([&] { return !counting || counting->done; }));
        if (c.counted == Counted::endingAfterTheReset) {
            EXPECT_EQ(shown(), std::make_tuple(qint64(0), qint64(0), false)) << "reset";
            // The rest of the recording comes in once the library is at zero, so it must add just
            // its own share: 1 launch, or 60 seconds without a date.
            counting = startTask(countThenTakeIn());
            ASSERT_TRUE(processEventsUntil([&] { return counting->done; }));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(), c.shownAfter) << "counted once, after the reset";
        // Given the game as it was before the reset, with 5 launches and 500 seconds, so the
        // result has to come from the shared statistics and not from the values passed in.
        const Game shared = GameStatsSyncManager::reconcile({zelda}).constFirst();
        EXPECT_EQ(std::make_tuple(shared.openCount.value_or(0), shared.totalPlayTimeSeconds.value_or(0),
                                  shared.lastOpened.has_value()),
                  shown())
            << "as the shared statistics show it";
        EXPECT_EQ(disagreeing, QStringList()) << "launches and date agree at every change";
    }
}

// A list a worker reads (a save being written) is not edited under it: the reset makes the new
// list beside it, from the list as it is then.
TEST_F(GameLibraryManagerTest, AResetOfAListAWorkerReadsMakesTheNewListBesideIt)
{
    Game played = makeGame(QStringLiteral("Played"), QStringLiteral("/r/Arcade/p.zip"));
    played.openCount = 3;
    played.totalPlayTimeSeconds = 900;
    played.lastOpened = QDateTime::currentDateTimeUtc().addDays(-1);
    auto m = makeManager({played});
    // Shares its storage with the manager's list, as a list handed to a save would. While this
    // copy lives the storage is not the manager's own, so the reset has to leave it alone.
    const QList<Game> saving = m->games();
    ASSERT_TRUE(runTask(m->resetAllStats())->done);
    EXPECT_EQ(saving.constFirst().openCount, 3) << "the worker's list stays as it was";
    EXPECT_EQ(m->game(played.id)->openCount, 0);
    EXPECT_EQ(m->game(played.id)->totalPlayTimeSeconds, 0);
    EXPECT_FALSE(m->game(played.id)->lastOpened.has_value());
}

TEST_F(GameLibraryManagerTest, AsynchronousReplaceMergesPairsMakesIdsUniqueAndSaves)
{
    Game aes =
        GameBuilder(makeGame(QStringLiteral("Metal Slug"), QStringLiteral("/roms/NeoGeoAES/mslug.zip")))
            .system(QStringLiteral("Neo Geo"));
    Game cd =
        GameBuilder(makeGame(QStringLiteral("Metal Slug CD"), QStringLiteral("/roms/NeoGeoCD/mslug.chd")))
            .system(QStringLiteral("Neo Geo CD"))
            .core(QStringLiteral("neocd"));
    Game first = makeGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip"));
    Game twin = makeGame(QStringLiteral("Beta"), QStringLiteral("/r/Arcade/b.zip"));
    // The same id on two different games: both have to stay, and one of them needs a new id, since
    // lookups and updates go by id.
    twin.id = first.id;
    auto m = makeManager({makeGame(QStringLiteral("Old"), QStringLiteral("/r/Arcade/old.zip"))});

    const QList<Game> imported{aes, cd, first, twin};
    // The function is offered the current list and ignores it, so "Old" is dropped. It refers to
    // the imported list, which outlives the task because runTask() is waited for here.
    ASSERT_TRUE(runTask(m->replaceAllAsync([&imported](const QList<Game>&) { return imported; }))->done);
    ASSERT_EQ(m->games().size(), 3) << "the AES/CD pair is one game";
    // A set drops repeated ids, so three ids for three games means that no two share one.
    QSet<QUuid> ids;
    for (const Game& g : m->games())
        ids.insert(g.id);
    EXPECT_EQ(ids.size(), 3);
    // Unlike replaceAll() with false, this call asks for a save, and the save goes through the
    // usual delay.
    EXPECT_TRUE(m->saveIsPending());
    scheduler.advance(env.saveDelay);
    ASSERT_TRUE(processEventsUntil([&] { return !m->saveIsPending(); }));
    EXPECT_EQ(onDisk().size(), 3);
}
