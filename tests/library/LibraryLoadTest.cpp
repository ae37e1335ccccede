/*
 * Runs the load of the library file from end to end: recovery of a missing, damaged or unreadable
 * file, edits made while a load runs, pruning and re-pointing of roms, what a load leaves to be
 * written, shared statistics, and enrichment from the catalogue. A typical test writes a library
 * file, sets up env, makes a manager, loads, and then compares the games in memory, the events and
 * the file on disk. Where timing matters, a semaphore holds a worker at a known point while the
 * test acts on the GUI thread, and processEventsUntil turns the event loop until the awaited state
 * is reached. Tests that loop over cases drop or rebuild the manager between them, so that each
 * case starts from the file and not from the list in memory.
 */
#include "LibraryManagerFixture.h"
#include "RuleTestGames.h"
#include "library/EnrichmentLedger.h"
#include "library/LibraryBackupManager.h"
#include "library/LibraryNormalizer.h"
#include "support/LogRecorder.h"
#include "support/ManualScheduler.h"
#include "support/SonicCatalogue.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>

#include <atomic>

#include <sys/stat.h>

namespace {

// A catalogue that knows one Master System game, "sonic", as a platform game.
MetadataCatalog::Contents sonicCatalogue(const QByteArray& key = {})
{
    // Two arguments do not fit the function being defined, so this goes to the overload that also
    // takes a genre.
    return sonicCatalogue(QStringLiteral("Platform"), key);
}

// Adds to the shared fixture a list of the damaged files that were set aside and a clock for
// debounced saves that the test moves by hand.
class LibraryLoadTest : public LibraryManagerFixture {
  protected:
    QStringList corruptCopies() const
    {
        // Gives bare file names without their directory, and an empty list when the backups
        // directory does not exist.
        return QDir(env.backupsDirectory).entryList({QStringLiteral("Corrupt-Library-*")}, QDir::Files);
    }
    // Debounced saves run only when the test advances this clock.
    void holdSaves() { env.scheduler = &saves; }

    // env holds only a pointer to this once holdSaves has run, so it has to live as long as a
    // manager may use it.
    ManualScheduler saves;
};

Game arcadeGame(const QString& title, const QString& rom)
{
    return testGame(title, rom, QStringLiteral("Arcade"), QStringLiteral("fbneo"));
}

} // namespace

TEST_F(LibraryLoadTest, RecoveryOutcomesGiveTheirNoticesAndWriteBlock)
{
    const QList<Game> one{arcadeGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip"))};
    const QList<Game> two{arcadeGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip")),
                          arcadeGame(QStringLiteral("Beta"), QStringLiteral("/r/Arcade/b.zip"))};
    // prepare runs after the manager is made and before the load. It gets the fixture as a
    // parameter, so a case can change the files and the list of unreadable paths.
    struct Case {
        const char* name;
        std::function<void(LibraryLoadTest&)> prepare;
        QString notice; // "" = none; "*" in it stands for the set-aside copy's name
        bool blocked;
        qsizetype games;
    };
    // The parts of a notice are divided by '|'. For a recovery they are the outcome, the set-aside
    // copy, or a dash if there was no file to set aside, the snapshot that was restored, and the
    // number of games it gave.
    const QList<Case> cases{
        {"missing, no snapshot", [](LibraryLoadTest& t) { QFile::remove(t.env.libraryPath); }, {}, false, 0},
        {"missing, one snapshot",
         [&](LibraryLoadTest& t) {
             QFile::remove(t.env.libraryPath);
             t.writeSnapshot(QStringLiteral("2026-01-01_10-00-00"), one);
         },
         QStringLiteral("recovered|—|Library-2026-01-01_10-00-00.json|1"), false, 1},
        {"empty file, two snapshots: the newer is restored",
         [&](LibraryLoadTest& t) {
             FileTree::write(t.env.libraryPath, "");
             t.writeSnapshot(QStringLiteral("2026-01-01_10-00-00"), one);
             t.writeSnapshot(QStringLiteral("2026-02-01_10-00-00"), two);
         },
         QStringLiteral("recovered|*|Library-2026-02-01_10-00-00.json|2"), false, 2},
        {"undecodable, no snapshot",
         [](LibraryLoadTest& t) { FileTree::write(t.env.libraryPath, "{not json"); },
         QStringLiteral("corrupt|*"), false, 0},
        {"unreadable",
         [&](LibraryLoadTest& t) {
             // The file still holds two games although none can be loaded. That is why this case
             // alone blocks writes: saving the empty list would wipe out a library that may be
             // readable again later.
             t.writeLibrary(two);
             t.files.unreadable.insert(t.env.libraryPath);
         },
         QStringLiteral("unreadable|Permission denied"), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One test body goes through all the cases, so the fixture is torn down and set up again
        // by hand. The documents are removed in between, or a snapshot or set-aside copy of the
        // case before could be found and change the outcome.
        TearDown();
        events.clear();
        files.unreadable.clear();
        QDir(dir.filePath(QStringLiteral("Documents"))).removeRecursively();
        SetUp();
        GameLibraryManager& m = makeManager();
        // Has to follow makeManager, which writes an empty list on first launch; prepared any
        // earlier, the case with the missing file would get a file again.
        c.prepare(*this);
        LogRecorder log;
        load();

        // The full name of the set-aside copy is not fixed beforehand. Exactly one such copy must
        // exist, and its name takes the place of '*' before the notices are compared.
        QString expected = c.notice;
        if (expected.contains(QLatin1Char('*'))) {
            ASSERT_EQ(corruptCopies().size(), 1);
            expected.replace(QLatin1Char('*'), corruptCopies().first());
        }
        // A notice that was not given counts as an empty string, which is how the first case
        // states that it expects none.
        EXPECT_EQ(m.libraryLoadNotice().value_or(QString()), expected);
        EXPECT_EQ(m.libraryWritesBlocked(), c.blocked);
        EXPECT_EQ(m.games().size(), c.games);
        EXPECT_TRUE(m.isCacheWarm());
        EXPECT_FALSE(m.isRefreshingLibrary());
        EXPECT_FALSE(log.contains(QStringLiteral("è vuoto")))
            << "the restored file is read, not the empty one";
        // True for three cases: no file, a file that cannot be decoded and one that cannot be
        // read. They log the same line, so the notice and the write block are what tells them
        // apart.
        if (c.games == 0) {
            EXPECT_TRUE(log.contains(QStringLiteral("No library file found - starting with empty library")));
        }
    }
}

TEST_F(LibraryLoadTest, UnreadableLibraryIsNeverOverwrittenUntilItReadsAgain)
{
    const QList<Game> games{arcadeGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip"))};
    writeLibrary(games);
    GameLibraryManager& m = makeManager();
    files.unreadable.insert(env.libraryPath);
    load();
    ASSERT_TRUE(m.libraryWritesBlocked());
    // Empties the list in memory and asks for a save as well. If either reached the disk, the one
    // game in the file would be lost.
    m.replaceAll({}, true);
    m.saveGames();
    settle();
    EXPECT_EQ(writes.load(), 0);
    EXPECT_EQ(onDisk().size(), 1);

    // Once the file can be read again, a load lifts the block and brings in the game that stayed
    // on disk.
    files.unreadable.clear();
    load();
    EXPECT_FALSE(m.libraryWritesBlocked());
    EXPECT_EQ(m.games().size(), 1);
}

TEST_F(LibraryLoadTest, EmptyListLoadsWarmsTheCacheAndSchedulesASave)
{
    // With the clock standing still, the save that the load schedules stays pending and can be
    // observed below.
    holdSaves();
    GameLibraryManager& m = makeManager(); // writes "[]" on first launch
    LogRecorder log;
    load();
    // The log calls the file suspiciously small, but an empty list is still a valid library: the
    // cache becomes warm and a save is scheduled as after other loads.
    EXPECT_TRUE(log.contains(QStringLiteral("Library.json sospettosamente piccolo (")));
    EXPECT_TRUE(m.isCacheWarm());
    EXPECT_TRUE(m.saveIsPending());
    EXPECT_TRUE(m.games().isEmpty());
}

TEST_F(LibraryLoadTest, SecondLoadWhileOneRunsIsSkipped)
{
    writeLibrary({arcadeGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip"))});
    GameLibraryManager& m = makeManager();
    // The load is only begun here, and the refreshing flag is already up when startTask returns.
    // The second call finds it raised and ends without loading; the game comes from the first
    // call, which needs the event loop to finish.
    auto first = startTask(m.loadUnifiedLibraryAsync());
    ASSERT_TRUE(m.isRefreshingLibrary());
    auto second = runTask(m.loadUnifiedLibraryAsync());
    EXPECT_TRUE(second->done);
    processEventsUntil([&] { return first->done; });
    EXPECT_TRUE(first->done);
    EXPECT_FALSE(m.isRefreshingLibrary());
    EXPECT_EQ(m.games().size(), 1);
}

TEST_F(LibraryLoadTest, EditsMadeWhileTheLoadRunsSurviveIt)
{
    // A slow disk: the check before the load waits until the edits below are made.
    struct GatedFiles : FaultyFileSystem {
        // Set on the test's thread and read on the one that does the load's file check, hence
        // atomic. While it is true, a call to info from the GUI thread would hang the test, since
        // the gate is opened from there.
        std::atomic<bool> blocking = false;
        mutable QSemaphore gate;
        FileResult<Info> info(const QString& path, Links links) const override
        {
            if (blocking) {
                // Each caller hands the permit on after taking it, so a single release by the test
                // lets through the waiting call and those that come later.
                gate.acquire();
                gate.release();
            }
            return FaultyFileSystem::info(path, links);
        }
    };
    GatedFiles gated;
    env.files = &gated;
    holdSaves(); // no save runs while the writes fail
    const Game alpha = arcadeGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip"));
    const Game beta = arcadeGame(QStringLiteral("Beta"), QStringLiteral("/r/Arcade/b.zip"));
    writeLibrary({alpha, beta});
    GameLibraryManager& m = makeManager();
    load();
    // Lets the save that the first load scheduled run now. After this the edits below are the only
    // changes that are not on disk.
    saves.runAll();
    settle();

    writeLibrary({alpha, beta}); // rewritten by another program: the load reads it again
    gated.blocking = true;
    auto loading = startTask(m.loadUnifiedLibraryAsync());
    ASSERT_FALSE(loading->done);
    failWrites = true; // the edits stay in memory: only the reconcile can keep them
    m.setFavorite(true, alpha.id);
    m.updateNote(beta.id, QStringLiteral("boss at level 3"));
    // Copied from the manager after setFavorite, so the update carries the favorite along.
    // Updating with a copy of alpha as built above would take it away again.
    Game played = *m.game(alpha.id);
    played.openCount = 4;
    played.totalPlayTimeSeconds = 600;
    m.update(played);
    gated.gate.release();
    processEventsUntil([&] { return loading->done; });
    ASSERT_TRUE(loading->done);
    failWrites = false;
    // The edits could not be written while the load ran, so they must have been merged into the
    // loaded list and a save must be waiting. With writes working again, runAll then brings them
    // to the file.
    EXPECT_TRUE(m.saveIsPending());

    const Game a = *m.game(alpha.id);
    EXPECT_TRUE(a.favorite.value_or(false));
    EXPECT_EQ(a.openCount.value_or(0), 4);
    EXPECT_EQ(a.totalPlayTimeSeconds.value_or(0), 600);
    EXPECT_EQ(m.game(beta.id)->note.value_or(QString()), QStringLiteral("boss at level 3"));
    saves.runAll();
    settle();
    const QList<Game> saved = onDisk();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(
        std::any_of(saved.begin(), saved.end(), [](const Game& g) { return g.favorite.value_or(false); }));
}

TEST_F(LibraryLoadTest, AnEditMadeWhileAWaitingSaveIsWrittenFirstSurvivesTheLoad)
{
    const Game alpha = arcadeGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip"));
    writeLibrary({alpha});
    GameLibraryManager& m = makeManager();
    load();
    settle();

    // This edit leaves a save waiting, which the load has to write before it reads the file.
    Game launched = *m.game(alpha.id);
    launched.openCount = 1;
    m.update(launched);
    ASSERT_TRUE(m.saveIsPending());
    // Runs while the load writes the waiting save, before it reads the file back.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&m, id = alpha.id] {
            Game played = *m.game(id);
            played.totalPlayTimeSeconds = 30;
            m.update(played);
        },
        Qt::QueuedConnection);
    auto loading = startTask(m.loadUnifiedLibraryAsync());
    ASSERT_TRUE(processEventsUntil([&] { return loading->done; }));

    // The count was set before the load and the play time during it. Both have to be there: the
    // first shows that the waiting save was not lost, the second that reading the file back did
    // not overwrite the newer edit.
    EXPECT_EQ(m.game(alpha.id)->openCount.value_or(0), 1);
    EXPECT_EQ(m.game(alpha.id)->totalPlayTimeSeconds.value_or(0), 30);
    settle();
    ASSERT_EQ(onDisk().size(), 1);
    EXPECT_EQ(onDisk().first().totalPlayTimeSeconds.value_or(0), 30);
}

TEST_F(LibraryLoadTest, LaunchCountsAboveOneHundredAreKept)
{
    Game busy = arcadeGame(QStringLiteral("Busy"), QStringLiteral("/r/Arcade/busy.zip"));
    // The smallest count above one hundred, so a load that capped or reset such counts would
    // change it.
    busy.openCount = 101;
    Game fresh = arcadeGame(QStringLiteral("Fresh"), QStringLiteral("/r/Arcade/fresh.zip"));
    writeLibrary({busy, fresh});
    GameLibraryManager& m = makeManager();
    load();
    EXPECT_EQ(m.game(busy.id)->openCount, 101);
    EXPECT_EQ(m.game(fresh.id)->openCount, 0) << "absent counts become 0 in the normal form";
}

TEST_F(LibraryLoadTest, LoadPrunesOnlyAgainstAReadableRoot)
{
    // Only kept.zip exists on disk. The library also lists gone.zip, which is therefore the one
    // game that pruning can remove.
    roms.file(QStringLiteral("Arcade/kept.zip"));
    const QList<Game> games{
        arcadeGame(QStringLiteral("Gone"), roms.path(QStringLiteral("Arcade/gone.zip"))),
        arcadeGame(QStringLiteral("Kept"), roms.path(QStringLiteral("Arcade/kept.zip"))),
    };
    struct Case {
        const char* name;
        std::optional<QString> root;
        qsizetype games;
        int cleanedUp;
    };
    // In the first three cases there is no root that can be read, so a file that is not found
    // proves nothing and both games stay. Pruning there would empty the library whenever a disk is
    // unplugged. The readable root loses one game and posts one event with a removed count of 1.
    const QList<Case> cases{
        {"no root configured", std::nullopt, 2, 0},
        {"root on a disk that is not there", QStringLiteral("/media/nobody/USBDISK/roms"), 2, 0},
        {"root missing", roms.path(QStringLiteral("vanished")), 2, 0},
        {"readable root", roms.root(), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // The preference outlasts the manager, so a case without a root has to remove it and not
        // merely leave it unset.
        if (c.root)
            AppPrefs::setValue(AppPrefs::romRootKey, *c.root);
        else
            AppPrefs::remove(AppPrefs::romRootKey);
        writeLibrary(games);
        GameLibraryManager& m = makeManager();
        load();
        EXPECT_EQ(m.games().size(), c.games);
        const auto cleaned = eventsNamed(AppEvent::romsCleanedUp);
        ASSERT_EQ(cleaned.size(), c.cleanedUp);
        if (c.cleanedUp) {
            EXPECT_EQ(cleaned.first().payload.value(AppEventKey::removedCount).toLongLong(), 1);
        }
        manager.reset();
    }
}

TEST_F(LibraryLoadTest, MovedRootIsRebasedAndStatisticsAreReconciledBeforeFavorites)
{
    roms.file(QStringLiteral("Arcade/a.zip"));
    configureRoot();
    Game moved = arcadeGame(QStringLiteral("Alpha"), QStringLiteral("/old/place/roms/Arcade/a.zip"));
    writeLibrary({moved});
    QStringList order;
    // Each hook returns the list that the next step works on. The count of 9 set here is how the
    // favorites hook can tell that it runs on the result of this one and not on the list as read
    // from the file.
    env.sync.reconcileStats = [&](const QList<Game>& games) {
        order << QStringLiteral("stats");
        QList<Game> out = games;
        out.first().openCount = 9;
        return out;
    };
    env.sync.reconcileFavorites = [&](const QList<Game>& games) {
        order << QStringLiteral("favorites");
        EXPECT_EQ(games.first().openCount, 9) << "favorites see the statistics result";
        return games;
    };
    GameLibraryManager& m = makeManager();
    LogRecorder log;
    load();
    EXPECT_EQ(order, (QStringList{QStringLiteral("stats"), QStringLiteral("favorites")}));
    ASSERT_EQ(m.games().size(), 1);
    // The part of the path below the old root is kept: /old/place/roms/Arcade/a.zip becomes
    // Arcade/a.zip under the configured root, where that file exists.
    EXPECT_EQ(m.games().first().rom, roms.path(QStringLiteral("Arcade/a.zip")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("🔗 Re-pointed 1 game(s) from an old ROM location to ") + roms.root()));
    // The new path must also reach the file, or the next start would have to re-point the game
    // again.
    settle();
    EXPECT_EQ(onDisk().first().rom, roms.path(QStringLiteral("Arcade/a.zip")));
}

TEST_F(LibraryLoadTest, AFileUnchangedSinceItWasReadIsNotDecodedAgain)
{
    FaultyFileSystem counting;
    env.files = &counting;
    int statsReconciles = 0;
    env.sync.reconcileStats = [&](const QList<Game>& games) {
        ++statsReconciles;
        QList<Game> out = games;
        // Counts up with each call, so the first load leaves 1 and the second 2. The value in the
        // list thus shows that the hook ran although the file was not read.
        out.first().openCount = statsReconciles; // another machine keeps playing
        return out;
    };
    const Game alpha = arcadeGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip"));
    writeLibrary({alpha});
    GameLibraryManager& m = makeManager();
    load();
    settle();
    // Taken after settle, so that reads belonging to the first load and its save are already
    // counted and cannot be mistaken for reads by the second.
    const int readsAfterFirstLoad = counting.calls(FaultyFileSystem::Op::read);

    events.clear();
    load();
    EXPECT_EQ(counting.calls(FaultyFileSystem::Op::read), readsAfterFirstLoad) << "nothing changed on disk";
    EXPECT_EQ(m.game(alpha.id)->openCount, 2) << "shared statistics are still merged in";
    // Progress is still posted, once, when the file is not read again.
    EXPECT_EQ(eventsNamed(AppEvent::scanProgressUpdate).size(), 1);
    EXPECT_FALSE(m.isRefreshingLibrary());
    settle();
    EXPECT_EQ(onDisk().first().openCount, 2);

    // Another program replaces the file: it is read again.
    Game renamed = alpha;
    // The id stays that of alpha and just the title differs, so the title shows whether the list
    // came from the new file or from memory.
    renamed.titolo = QStringLiteral("Alpha Special");
    writeLibrary({renamed});
    load();
    EXPECT_GT(counting.calls(FaultyFileSystem::Op::read), readsAfterFirstLoad);
    EXPECT_EQ(m.game(alpha.id)->titolo, QStringLiteral("Alpha Special"));
}

// The file a load read is known to hold games: the first write after it keeps that file as its
// snapshot under a second name, without reading it again. A file changed after the load is
// examined afresh, and a damaged one set aside.
TEST_F(LibraryLoadTest, TheFileALoadReadIsNotDecodedAgainByTheNextWrite)
{
    // Two names of one hard-linked file have the same inode number, while a copy gets its own.
    // Comparing the numbers therefore tells whether a snapshot is the very file that was read. A
    // path that cannot be examined gives 0.
    const auto inode = [](const QString& path) {
        struct stat s {};
        return ::stat(QFile::encodeName(path).constData(), &s) == 0 ? s.st_ino : ino_t(0);
    };
    const struct {
        const char* name;
        QByteArray replacement; // written after the load; none: the file stays as read
        bool snapshotIsTheReadFile;
        bool setAside;
    } cases[] = {
        {"unchanged", {}, true, false},
        {"damaged after the load", "[{\"id\":", false, true},
        {"replaced by another library after the load", {}, false, false},
    };
    const Game alpha = arcadeGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip"));
    const Game beta = arcadeGame(QStringLiteral("Beta"), QStringLiteral("/r/Arcade/b.zip"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file as a load leaves it, so the next start's load writes nothing itself.
        writeLibrary({alpha});
        makeManager();
        load();
        settle();
        // Ends the first session and removes its backups, so a snapshot found below comes from
        // this case's second manager and not from the writes that prepared the file.
        GameLibraryManager::resetSessionForTesting();
        QDir(env.backupsDirectory).removeRecursively();
        const int writesBefore = writes;
        GameLibraryManager& m = makeManager();
        load();
        settle();
        // The second start must not have written anything, or the update below would not be the
        // first write after the load.
        ASSERT_EQ(writes, writesBefore);
        // An empty replacement has two meanings, which the next field decides: the file stays as
        // it was read, or another valid library with two games is put in its place.
        if (!c.replacement.isEmpty()) {
            FileTree::write(env.libraryPath, c.replacement);
        } else if (!c.snapshotIsTheReadFile) {
            writeLibrary({beta, alpha});
        }
        // Taken before the update, because the save that follows writes to this path again.
        const ino_t read = inode(env.libraryPath);

        Game renamed = alpha;
        renamed.titolo = QStringLiteral("Alpha Special");
        m.update(renamed);
        settle();
        // Holds in the third case too. The file had two games by then, but the list in memory
        // knows only alpha and replaces it.
        ASSERT_EQ(onDisk().size(), 1);
        EXPECT_EQ(onDisk().first().titolo, QStringLiteral("Alpha Special"));
        const QStringList snapshots =
            QDir(env.backupsDirectory).entryList({QStringLiteral("Library-*")}, QDir::Files);
        // A damaged file is not kept as a snapshot but as a set-aside copy, so the second case
        // expects none here and one there, and the others the reverse.
        ASSERT_EQ(snapshots.size(), c.setAside ? 0 : 1);
        if (!c.setAside) {
            EXPECT_EQ(inode(env.backupsDirectory + QLatin1Char('/') + snapshots.first()) == read,
                      c.snapshotIsTheReadFile);
        }
        EXPECT_EQ(corruptCopies().size(), c.setAside ? 1 : 0);
    }
}

// The save a load schedules is flushed before the next load only when the load changed the list.
TEST_F(LibraryLoadTest, ALoadThatChangedNothingLeavesNothingToFlush)
{
    const Game alpha = arcadeGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip"));
    const Game beta = arcadeGame(QStringLiteral("Beta"), QStringLiteral("/r/Arcade/b.zip"));
    // The debounced save never comes due by itself here: only a flush writes.
    env.saveDelay = std::chrono::hours(1);

    // Out of order, and without the fields a load fills in: the load changes the list.
    writeLibrary({beta, alpha});
    makeManager();
    load();
    // The first load put the list in order and left a save waiting. This one flushes that save
    // before it does its own work, which makes the single write counted next.
    load();
    EXPECT_EQ(writes, 1);
    const QByteArray written = FileTree::read(env.libraryPath);

    // The next start reads the list it wrote and changes nothing.
    writes = 0;
    GameLibraryManager& m = makeManager();
    load();
    // A save is pending even after a load that changed nothing, yet the next load does not flush
    // it. A pending save alone is thus no sign that the file is out of date.
    EXPECT_TRUE(m.saveIsPending());
    load();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(FileTree::read(env.libraryPath), written);
    EXPECT_EQ(m.games().size(), 2);
    // The file was first written with Beta in front, so this shows that the order made by the
    // first load was saved and read back.
    EXPECT_EQ(m.games().first().titolo, QStringLiteral("Alpha"));
}

// One field of one record changed by the load (statistics played elsewhere) leaves the file to
// be written, though the order and every id stayed.
TEST_F(LibraryLoadTest, ALoadThatChangedOneRecordIsFlushed)
{
    const Game alpha = arcadeGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip"));
    const Game beta = arcadeGame(QStringLiteral("Beta"), QStringLiteral("/r/Arcade/b.zip"));
    env.saveDelay = std::chrono::hours(1);
    writeLibrary({beta, alpha});
    makeManager();
    load();
    load();
    ASSERT_EQ(writes, 1) << "the file holds the list in the order a load leaves";

    writes = 0;
    env.sync.reconcileStats = [](const QList<Game>& games) {
        QList<Game> out = games;
        // Touches one field of the last record, which is Beta once a load has put the list in
        // order. The number of games, their order and their ids stay as in the file, so comparing
        // those alone would miss the change.
        out.last().openCount = 9;
        return out;
    };
    GameLibraryManager& m = makeManager();
    load();
    EXPECT_TRUE(m.saveIsPending());
    // Flushes the save of the load before. The hook sets the same 9 again here, so this load adds
    // no further difference.
    load();
    EXPECT_EQ(writes, 1);
    ASSERT_EQ(onDisk().size(), 2);
    EXPECT_EQ(onDisk().last().openCount, 9);
    // Compared with an optional, so an absent count would pass as well as any number other than 9.
    // What matters is that the change did not spread to Alpha.
    EXPECT_NE(onDisk().first().openCount, std::optional<qint64>(9));
}

// The shared statistics and favorites are brought into the loaded list off the GUI thread;
// what the list contributed is recorded back on it, and an edit made meanwhile survives.
TEST_F(LibraryLoadTest, SharedStateIsBroughtInOffTheGuiThreadWithoutLosingEditsMadeMeanwhile)
{
    const Game alpha = arcadeGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip"));
    const Game beta = arcadeGame(QStringLiteral("Beta"), QStringLiteral("/r/Arcade/b.zip"));
    writeLibrary({alpha, beta});
    std::atomic<int> launches = 0; // what the other machines say Alpha was launched
    // Raised by the test for one apply at a time. The exchange in apply lowers it again, so the
    // first call waits at the gate and later ones pass.
    std::atomic<bool> gating = false;
    QSemaphore started;
    QSemaphore gate;
    // Starts out true and turns false for good as soon as one apply runs on the GUI thread, also
    // during the load before the cases.
    std::atomic<bool> offTheGuiThread = true;
    QList<bool> finishedOnTheGuiThread;
    // Each step in turn: read (worker), take (GUI thread), apply (worker), finish (GUI thread).
    QStringList order;
    QMutex ordering;
    // Adds the step's name, with a '!' behind it if it ran on the other thread than expected:
    // "take" on a worker becomes "take!". The steps come from two threads, so the list is changed
    // under the lock.
    const auto note = [&](const char* step, bool onGuiThread) {
        const QMutexLocker locked(&ordering);
        order << QString::fromLatin1(step) + (onGuiThread == (QThread::currentThread() == qApp->thread())
                                                  ? QString()
                                                  : QStringLiteral("!"));
    };
    env.sync.prepareReconcile = [&] {
        LibrarySyncHooks::Reconciliation steps;
        steps.read = [&] { note("read", false); };
        steps.take = [&] { note("take", true); };
        steps.apply = [&](const QList<Game>& games) {
            note("apply", false);
            offTheGuiThread = offTheGuiThread && QThread::currentThread() != qApp->thread();
            if (gating.exchange(false)) {
                started.release();
                gate.acquire();
            }
            QList<Game> out = games;
            for (Game& g : out)
                if (g.id == alpha.id)
                    g.openCount = launches.load();
            return out;
        };
        steps.finish = [&] {
            note("finish", true);
            finishedOnTheGuiThread << (QThread::currentThread() == qApp->thread());
        };
        return steps;
    };
    GameLibraryManager& m = makeManager();
    // Runs with the gate out of use and gives the manager a settled list, which the case with an
    // unchanged file needs to have something to keep.
    load();
    settle();

    struct Case {
        const char* name;
        bool fileChanged; // false: the list in memory is kept and only the shared state brought in
        int launches;
    };
    // The two cases expect different counts, 7 and 8, so a value left over from the first cannot
    // pass in the second.
    for (const Case& c : {Case{"a fresh read", true, 7}, Case{"a kept list", false, 8}}) {
        SCOPED_TRACE(c.name);
        if (c.fileChanged)
            writeLibrary({alpha, beta});
        launches = c.launches;
        finishedOnTheGuiThread.clear();
        order.clear();
        gating = true;
        auto loading = startTask(m.loadUnifiedLibraryAsync());
        // Waits until apply stands at the gate. It already holds the list it works on, so the note
        // set next is not in its result and survives only if the load merges that result with the
        // newer edit.
        ASSERT_TRUE(processEventsUntil([&] { return started.available() > 0; }));
        started.acquire();
        m.updateNote(beta.id, QString::fromLatin1(c.name));
        gate.release();
        ASSERT_TRUE(processEventsUntil([&] { return loading->done; }));
        EXPECT_TRUE(offTheGuiThread.load());
        EXPECT_EQ(finishedOnTheGuiThread, QList<bool>{true});
        // Only the beginning and the end of the order are fixed, so the number of applies between
        // them is left open. That finish runs exactly once follows from the comparison above with
        // a list of one entry.
        EXPECT_EQ(order.mid(0, 2), (QStringList{"read", "take"}));
        EXPECT_EQ(order.last(), QStringLiteral("finish"));
        EXPECT_FALSE(order.join(QString()).contains(QLatin1Char('!')))
            << order.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(m.game(alpha.id)->openCount.value_or(0), c.launches);
        EXPECT_EQ(m.game(beta.id)->note.value_or(QString()), QString::fromLatin1(c.name));
        settle();
    }
}

TEST_F(LibraryLoadTest, GamesAreEnrichedWhetherTheCatalogueIsInBeforeTheFileOrOnlyAfterIt)
{
    MetadataCatalog::Contents contents = sonicCatalogue();
    const Game sonic = testGame(QStringLiteral("Sonic"), QStringLiteral("/r/MasterSystem/sonic.sms"),
                                QStringLiteral("Master System"), QStringLiteral("genesis_plus_gx"));

    struct Case {
        const char* name;
        bool catalogueFirst; // false: the catalogue comes in once the file's games are ready
    };
    for (const Case& c : {Case{"catalogue first", true}, Case{"file first", false}}) {
        SCOPED_TRACE(c.name);
        events.clear();
        // The catalogue's loader waits here for a permit, which lets the test decide whether the
        // catalogue or the file comes in first.
        QSemaphore gate;
        // A running load is waited for, never made again, however long it takes.
        MetadataCatalog held{[&] {
                                 gate.acquire();
                                 return contents;
                             },
                             std::chrono::minutes(5)};
        env.catalog = &held;
        writeLibrary({sonic});
        GameLibraryManager& m = makeManager();
        if (c.catalogueFirst) {
            gate.release();
            ASSERT_TRUE(processEventsUntil([&] { return !held.isLoading(); }));
        }
        auto loading = startTask(m.loadUnifiedLibraryAsync());
        if (!c.catalogueFirst) {
            // The progress is posted once the decoded games are ready for the catalogue.
            ASSERT_TRUE(
                processEventsUntil([&] { return !eventsNamed(AppEvent::scanProgressUpdate).isEmpty(); }));
            // The games are decoded while the catalogue is still held back, which is the order
            // this case is about. Opening the gate then lets both the catalogue and the load
            // finish.
            EXPECT_TRUE(held.isLoading());
            gate.release();
        }
        ASSERT_TRUE(processEventsUntil([&] { return loading->done; }));
        ASSERT_EQ(m.games().size(), 1);
        // The library file gives the game no genre, so the value must come from the catalogue,
        // whichever of the two was ready first.
        EXPECT_EQ(m.games().first().genere.value_or(QString()), QStringLiteral("Platform"));
        // env.catalog points to a local of this loop, so the manager has to go before that
        // catalogue is destroyed at the end of the turn.
        manager.reset();
    }
}

TEST_F(LibraryLoadTest, AStartKeepsTheGamesTheLedgerOfAnEarlierStartNamesUnderTheSameCatalogue)
{
    const Game sonic = testGame(QStringLiteral("Sonic"), QStringLiteral("/r/MasterSystem/sonic.sms"),
                                QStringLiteral("Master System"), QStringLiteral("genesis_plus_gx"));
    env.enrichmentLedgerPath = dir.filePath(QStringLiteral("cache/Enrichment.ledger"));
    // The ledger claims the game as it is came out of catalogue "A": a start that believes it
    // leaves the genre empty.
    const auto claimEnriched = [&] {
        // The steps build on each other: a pass is begun under a catalogue key, given the folder's
        // stamp and the game, then recorded in the ledger and written to disk.
        EnrichmentLedger ledger;
        EnrichmentLedger::Pass pass = ledger.begin(1, QByteArrayLiteral("A"));
        pass.stampFolderOf(sonic);
        pass.noteEnriched(sonic);
        ledger.record(std::move(pass));
        ASSERT_TRUE(ledger.write(env.enrichmentLedgerPath));
    };
    struct Case {
        const char* name;
        QByteArray catalogue;
        std::function<void()> ledger;
        QString genre;
    };
    // An empty genre means that the ledger was believed and the game left as it was. That needs a
    // sound ledger and a catalogue with the same key; in the other four cases the game is enriched
    // and gets its genre.
    const QList<Case> cases{
        {"same catalogue", QByteArrayLiteral("A"), claimEnriched, QString()},
        {"another catalogue", QByteArrayLiteral("B"), claimEnriched, QStringLiteral("Platform")},
        {"a catalogue without key", QByteArray(), claimEnriched, QStringLiteral("Platform")},
        {"no ledger", QByteArrayLiteral("A"), [&] { QFile::remove(env.enrichmentLedgerPath); },
         QStringLiteral("Platform")},
        {"a damaged ledger", QByteArrayLiteral("A"),
         [&] {
             claimEnriched();
             QByteArray bytes = FileTree::read(env.enrichmentLedgerPath);
             // Changing one bit is enough for the ledger not to be believed. The index assumes
             // that the written file is longer than 20 bytes.
             bytes[20] = char(bytes[20] ^ 1);
             FileTree::write(env.enrichmentLedgerPath, bytes);
         },
         QStringLiteral("Platform")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetadataCatalog catalogue{[&] { return sonicCatalogue(c.catalogue); }, std::chrono::minutes(5)};
        env.catalog = &catalogue;
        // The catalogue is completely in before the manager is made, so the result depends on its
        // key and the ledger and not on which of them is ready first.
        ASSERT_TRUE(processEventsUntil([&] {
            catalogue.loadIfNeeded();
            return !catalogue.isLoading();
        }));
        writeLibrary({sonic});
        c.ledger();
        GameLibraryManager& m = makeManager();
        load();
        ASSERT_EQ(m.games().size(), 1);
        EXPECT_EQ(m.games().first().genere.value_or(QString()), c.genre);
        settle();
        manager.reset();
    }
}

TEST_F(LibraryLoadTest, ALoadWaitsForTheCatalogueUnlessTheLedgerShowsItChangesNoGame)
{
    MetadataCatalog::Contents contents = sonicCatalogue(QByteArrayLiteral("A"));
    const Game sonic = testGame(QStringLiteral("Sonic"), QStringLiteral("/r/MasterSystem/sonic.sms"),
                                QStringLiteral("Master System"), QStringLiteral("genesis_plus_gx"));
    Game retitled = sonic;
    retitled.titolo = QStringLiteral("Sonic the Hedgehog");
    env.enrichmentLedgerPath = dir.filePath(QStringLiteral("cache/Enrichment.ledger"));

    struct Case {
        const char* name;
        QByteArray ledgerKey;                 // the catalogue the ledger recorded the game under
        Game inFile;                          // the game the library file holds
        MetadataCatalog::KeyReader keyReader; // what the loading catalogue tells of its key
        bool waits;
        QString genre; // empty: left as the ledger claims the catalogue leaves it
    };
    const auto keyA = [] { return QByteArrayLiteral("A"); };
    const QString enriched = QStringLiteral("Platform");
    // The last case waits and still ends without a genre. The key is unknown until the catalogue
    // is in, so the load cannot decide earlier; once it is in, its key turns out to be "A" and the
    // ledger keeps the game. In the second case the key matches, but the title differs from the
    // one the ledger noted, so the game is enriched.
    const QList<Case> cases{
        {"same catalogue, game unchanged", "A", sonic, keyA, false, QString()},
        {"same catalogue, game changed since", "A", retitled, keyA, true, enriched},
        {"another catalogue", "B", sonic, keyA, true, enriched},
        {"a catalogue that cannot tell its key early", "A", sonic, {}, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        EnrichmentLedger ledger;
        EnrichmentLedger::Pass pass = ledger.begin(1, c.ledgerKey);
        pass.stampFolderOf(sonic);
        pass.noteEnriched(sonic);
        ledger.record(std::move(pass));
        ASSERT_TRUE(ledger.write(env.enrichmentLedgerPath));
        QSemaphore gate;
        MetadataCatalog held{[&] {
                                 gate.acquire();
                                 return contents;
                             },
                             std::chrono::minutes(5), c.keyReader};
        // The catalogue's load ends with the case, whatever its outcome.
        const auto opening = qScopeGuard([&] { gate.release(); });
        env.catalog = &held;
        writeLibrary({c.inFile});
        GameLibraryManager& m = makeManager();
        auto loading = startTask(m.loadUnifiedLibraryAsync());
        if (c.waits) {
            ASSERT_TRUE(
                processEventsUntil([&] { return !eventsNamed(AppEvent::scanProgressUpdate).isEmpty(); }));
            // The progress event shows that the games are decoded, so what the load still waits
            // for is the catalogue.
            EXPECT_FALSE(loading->done);
            gate.release();
        }
        ASSERT_TRUE(processEventsUntil([&] { return loading->done; }));
        ASSERT_EQ(m.games().size(), 1);
        EXPECT_EQ(m.games().first().genere.value_or(QString()), c.genre);
        if (!c.waits) {
            // The load has ended although the catalogue is still at its gate, which proves that it
            // did not wait. The gate opens only after this check.
            EXPECT_TRUE(held.isLoading());
            gate.release();
        }
        settle();
        manager.reset();
    }
}

TEST_F(LibraryLoadTest, ALoadLeavesALedgerTheNextStartKeepsItsGamesBy)
{
    MetadataCatalog::Contents contents = sonicCatalogue(QByteArrayLiteral("A"));
    MetadataCatalog catalogue{[&] { return contents; }, std::chrono::minutes(5)};
    env.catalog = &catalogue;
    env.enrichmentLedgerPath = dir.filePath(QStringLiteral("cache/Enrichment.ledger"));
    writeLibrary({testGame(QStringLiteral("Sonic"), QStringLiteral("/r/MasterSystem/sonic.sms"),
                           QStringLiteral("Master System"), QStringLiteral("genesis_plus_gx"))});
    GameLibraryManager& m = makeManager();
    load();
    ASSERT_EQ(m.games().size(), 1);
    // The game as the load left it, with its genre. The ledger has to name it in this state, not
    // as the library file had it before.
    const Game enriched = m.games().first();
    ASSERT_EQ(enriched.genere.value_or(QString()), QStringLiteral("Platform"));
    // Written in the background once the load recorded its pass.
    const auto keeps = [&](const QByteArray& key) {
        EnrichmentLedger::Pass pass = EnrichmentLedger::read(env.enrichmentLedgerPath).begin(9, key);
        pass.stampFolderOf(enriched);
        return pass.stampedAlready(enriched);
    };
    ASSERT_TRUE(processEventsUntil([&] { return keeps(QByteArrayLiteral("A")); }));
    // The same ledger must not vouch for the game under another key, because a different catalogue
    // may have other data for it.
    EXPECT_FALSE(keeps(QByteArrayLiteral("B")));
    settle();
}

// The looks at the decoded games that go side by side with their preparation hold only for the
// catalogue and the list they were made under.
TEST_F(LibraryLoadTest, ALedgerLookMadeBesideThePreparationKeepsGamesOnlyUnderTheCatalogueAndListItLookedAt)
{
    // Both paths end in MasterSystem/sonic.sms, so a load with the root configured turns the old
    // one into the new one.
    const QString oldRom = QStringLiteral("/old/place/roms/MasterSystem/sonic.sms");
    const QString rom = roms.file(QStringLiteral("MasterSystem/sonic.sms"));
    configureRoot();
    env.enrichmentLedgerPath = dir.filePath(QStringLiteral("cache/Enrichment.ledger"));
    const auto sonicAt = [](const QString& path) {
        return testGame(QStringLiteral("Sonic"), path, QStringLiteral("Master System"),
                        QStringLiteral("genesis_plus_gx"));
    };
    struct Case {
        const char* name;
        QString inFile;          // where the library file has the game
        QByteArray loaded;       // the key of the catalogue that comes in
        bool comesInWhileLooked; // false: only once the load waits for it
        QString genre;           // empty: left as the ledger claims the catalogue leaves it
    };
    const QString enriched = QStringLiteral("Platform");
    // In the third case the ledger's claim is about the game at its old path. Re-pointing changes
    // the game after the look, so the claim no longer covers it, and it has to wait for the
    // catalogue and be enriched although the key is the same.
    const QList<Case> cases{
        {"the catalogue looked under comes in meanwhile", rom, "A", true, QString()},
        {"another catalogue comes in meanwhile", rom, "B", true, enriched},
        {"the game is re-pointed to the root after the look", oldRom, "A", false, enriched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // The ledger claims the game, where the file has it, came out of catalogue "A" as it is.
        // In the form a load leaves, so that the list needs no normal form made.
        const Game sonic = LibraryNormalizer::loadedNormalForm({sonicAt(c.inFile)}).first();
        EnrichmentLedger ledger;
        EnrichmentLedger::Pass pass = ledger.begin(1, QByteArrayLiteral("A"));
        // Uses the game as the file has it, so in the third case the ledger knows the old folder
        // and not the one under the root.
        pass.stampFolderOf(sonic);
        pass.noteEnriched(sonic);
        ledger.record(std::move(pass));
        ASSERT_TRUE(ledger.write(env.enrichmentLedgerPath));
        QSemaphore gate;
        // Declared before it is made because the key reader below uses held itself. The reader
        // must therefore not run until the assignment is complete.
        std::unique_ptr<MetadataCatalog> held;
        // The key is told early as "A"; the catalogue is let in while the ledger looks, or later.
        held = std::make_unique<MetadataCatalog>(
            [&] {
                gate.acquire();
                return sonicCatalogue(c.loaded);
            },
            std::chrono::minutes(5),
            [&] {
                // Opens the gate from within the key reader and keeps the reader there until the
                // catalogue is in, so the catalogue has arrived by the time the early key is
                // returned. The deadline of 30 seconds ends the wait should the catalogue never
                // come in.
                if (c.comesInWhileLooked) {
                    gate.release();
                    QDeadlineTimer deadline(std::chrono::seconds(30));
                    while (held->isLoading() && !deadline.hasExpired())
                        QThread::msleep(1);
                }
                // Stays "A" even when the catalogue that comes in has the key "B". In that case a
                // look made under the early key must not count, and the game gets its genre.
                return QByteArrayLiteral("A");
            });
        const auto opening = qScopeGuard([&] { gate.release(); });
        env.catalog = held.get();
        writeLibrary({sonic});
        GameLibraryManager& m = makeManager();
        auto loading = startTask(m.loadUnifiedLibraryAsync());
        if (!c.comesInWhileLooked) {
            ASSERT_TRUE(
                processEventsUntil([&] { return !eventsNamed(AppEvent::scanProgressUpdate).isEmpty(); }));
            EXPECT_FALSE(loading->done) << "the re-pointed game waits for the catalogue";
            gate.release();
        }
        ASSERT_TRUE(processEventsUntil([&] { return loading->done; }));
        ASSERT_EQ(m.games().size(), 1);
        // Expected in each case: the first two have the game at this path already, and the third
        // gets there by re-pointing.
        EXPECT_EQ(m.games().first().rom, rom);
        EXPECT_EQ(m.games().first().genere.value_or(QString()), c.genre);
        settle();
        manager.reset();
    }
}
