/*
 * Drives a LibraryStore through edits, background installs, splices, resets and saves, and checks
 * the list, the announcements and what is written. SetUp prepares three games and a writer that
 * touches no disk; makeStore installs the games and then starts recording signals in announced.
 * Tests about file content put LibraryDiskWriter in place of that writer, and reset its session
 * first because it remembers earlier writes. Tests about overlapping work hold a background step
 * on semaphores, edit the list on the test's thread, and then let the step go on. Table tests
 * build a fresh store for each case, while the fixture's state outlives them.
 */
#include "library/LibraryStore.h"
#include "ChangeDescription.h"
#include "RuleTestGames.h"
#include "core/AppPrefs.h"
#include "core/FileSystemActor.h"
#include "core/GameListReader.h"
#include "core/PlainText.h"
#include "library/GameFields.h"
#include "library/LibraryJsonFile.h"
#include "library/LibraryNormalizer.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/StdoutCapture.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>

namespace {

// The store alone, with a writer that only counts, and a record of what it announced.
class LibraryStoreTest : public ::testing::Test {
  public:
    void SetUp() override
    {
        drainEvents();
        AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("prefs.conf")));
        env.libraryPath = dir.filePath(QStringLiteral("Library.json"));
        env.backupsDirectory = dir.filePath(QStringLiteral("Backups"));
        env.saveDelay = std::chrono::milliseconds(10);
        env.fileSystem = &fileSystem;
        env.sync = LibrarySyncHooks::none();
        // Reports a write that reached the disk without making one, so tests with this writer can
        // check how often the store saves but not what a file holds.
        env.writeLibrary = [this](const QList<Game>&, const QString&, const QString&, const QDateTime&) {
            ++writes;
            return LibrarySaveOutcome{true, false};
        };
        // The play times lie on both sides of the 600 seconds used by the reset tests: Alpha has
        // 30, Beta 900 and Gamma none. Beta also has a digest already, so storing the same one
        // again can be told from storing a new one.
        Game alpha = testGame(QStringLiteral("Alpha"), QStringLiteral("/r/SNES/a.sfc"));
        alpha.openCount = 2;
        alpha.totalPlayTimeSeconds = 30;
        Game beta = testGame(QStringLiteral("Beta"), QStringLiteral("/r/SNES/b.sfc"));
        beta.openCount = 5;
        beta.totalPlayTimeSeconds = 900;
        beta.romSHA1 = QStringLiteral("b").repeated(40);
        const Game gamma = testGame(QStringLiteral("Gamma"), QStringLiteral("/r/SNES/c.sfc"));
        // The normal form, as every list the store installs from a load or a scan is.
        games = LibraryNormalizer::ensureUniqueIDs(LibraryNormalizer::deduplicateAESCD({alpha, beta, gamma}));
        for (const Game& g : std::as_const(games))
            titleOf.insert(g.id, g.titolo);
    }

    // `count` games in title order, each with a note: a list copied in several blocks.
    void useNumberedGames(int count)
    {
        // These games are not entered in titleOf, so idOf and gameNamed do not find them; tests
        // that use them pick games by place or by id.
        games.clear();
        for (int i = 0; i < count; ++i) {
            Game g = testGame(QStringLiteral("Game %1").arg(i, 4, 10, QLatin1Char('0')),
                              QStringLiteral("/r/SNES/%1.sfc").arg(i));
            g.note = QStringLiteral("note %1").arg(i);
            games.append(g);
        }
    }

    // The store is destroyed while the settings file and the environment it works with are still
    // in place.
    void TearDown() override
    {
        store.reset();
        AppPrefs::useSettingsFile({});
    }

    // The signals are connected after setGames, so installing the starting list is not recorded,
    // and announced is cleared of what an earlier store in the same test left. The store shares
    // the storage of games, so a test that needs the store to hold its list alone must empty games
    // afterwards.
    LibraryStore& makeStore()
    {
        store = std::make_unique<LibraryStore>(env, state);
        store->setGames(games);
        announced.clear();
        QObject::connect(store.get(), &LibraryStore::gamesChanged,
                         [this] { announced << QStringLiteral("list"); });
        QObject::connect(store.get(), &LibraryStore::gameChanges,
                         [this](const GameListChange& change) { announced << describe(change); });
        return *store;
    }

    // Looks up the title a game had at the start, so a game is still found by its old title after
    // a rename. An unknown title gives a null id, and gameNamed must not be called with one, since
    // it dereferences the result.
    QUuid idOf(const QString& title) const { return titleOf.key(title); }
    Game gameNamed(const QString& title) const { return *store->game(idOf(title)); }

    QString describe(const GameListChange& change) const { return describeChange(change, titleOf); }

    void editsWhileWritesHoldTheList(int count);

    QTemporaryDir dir;
    FileSystemActor fileSystem{[](std::chrono::milliseconds, std::function<void()> task) { task(); }};
    LibraryEnvironment env;
    // Kept outside the store, so a test can ask it directly whether the file holds the current
    // list.
    LibraryListState state;
    QList<Game> games;
    QHash<QUuid, QString> titleOf;
    std::unique_ptr<LibraryStore> store;
    QStringList announced;
    std::atomic<int> writes = 0;
};

} // namespace

// Each edit must announce "list" first and then one report naming the games concerned. An update
// that changes nothing is still announced, with an empty report, while an edit of an unknown id
// announces nothing at all.
TEST_F(LibraryStoreTest, EveryChangeOfTheListNamesTheGamesItConcerned)
{
    const Game delta = testGame(QStringLiteral("Delta"), QStringLiteral("/r/SNES/d.sfc"));
    // Delta is not in the starting list, so its title has to be registered for the report to name
    // it.
    titleOf.insert(delta.id, delta.titolo);
    struct Case {
        const char* name;
        std::function<void(LibraryStoreTest&)> edit;
        QString report; // empty: nothing announced at all
    };
    const QList<Case> cases{
        {"a new title",
         [](LibraryStoreTest& t) {
             Game g = t.gameNamed(QStringLiteral("Beta"));
             g.titolo = QStringLiteral("Beta II");
             t.store->update(g);
         },
         QStringLiteral("added - | removed - | changed Beta")},
        {"an update that changes nothing",
         [](LibraryStoreTest& t) { t.store->update(t.gameNamed(QStringLiteral("Beta"))); },
         QStringLiteral("added - | removed - | changed -")},
        {"favorite", [](LibraryStoreTest& t) { t.store->setFavorite(true, t.idOf(QStringLiteral("Alpha"))); },
         QStringLiteral("added - | removed - | changed Alpha")},
        {"completed",
         [](LibraryStoreTest& t) { t.store->setCompleted(true, t.idOf(QStringLiteral("Gamma"))); },
         QStringLiteral("added - | removed - | changed Gamma")},
        {"a note",
         [](LibraryStoreTest& t) {
             t.store->updateNote(t.idOf(QStringLiteral("Beta")), QStringLiteral("n"));
         },
         QStringLiteral("added - | removed - | changed Beta")},
        {"an empty note where there was none",
         [](LibraryStoreTest& t) { t.store->updateNote(t.idOf(QStringLiteral("Beta")), QString()); },
         QStringLiteral("added - | removed - | changed -")},
        {"a description",
         [](LibraryStoreTest& t) {
             t.store->updateDescription(t.idOf(QStringLiteral("Gamma")), QStringLiteral("A quest."));
         },
         QStringLiteral("added - | removed - | changed Gamma")},
        {"statistics under ten minutes",
         [](LibraryStoreTest& t) {
             // The limit is in seconds: Alpha with 30 is reset, Beta with 900 is not, and Gamma,
             // which has no play time, is not reported as changed.
             EXPECT_TRUE(runTask(t.store->resetStats(600, *QThreadPool::globalInstance()))->done);
         },
         QStringLiteral("added - | removed - | changed Alpha")},
        {"one game's statistics",
         [](LibraryStoreTest& t) { t.store->resetStats(t.idOf(QStringLiteral("Beta"))); },
         QStringLiteral("added - | removed - | changed Beta")},
        {"a new list",
         [&](LibraryStoreTest& t) {
             // Gamma and Alpha also trade places here, yet the expected report carries just the
             // game added and the game removed.
             t.store->replaceAll(
                 {t.gameNamed(QStringLiteral("Gamma")), t.gameNamed(QStringLiteral("Alpha")), delta}, true);
         },
         QStringLiteral("added Delta | removed Beta | changed -")},
        {"the same games in another order",
         [](LibraryStoreTest& t) {
             t.store->setGames({t.gameNamed(QStringLiteral("Gamma")), t.gameNamed(QStringLiteral("Alpha")),
                                t.gameNamed(QStringLiteral("Beta"))});
         },
         QStringLiteral("added - | removed - | changed - | reordered")},
        {"shared statistics from another machine",
         [](LibraryStoreTest& t) {
             // The store exists already when this hook is set, so the case relies on the store
             // seeing later changes of the fixture's environment.
             t.env.sync.reconcileStats = [&t](const QList<Game>& list) {
                 QList<Game> out = list;
                 for (Game& g : out)
                     if (g.id == t.idOf(QStringLiteral("Gamma")))
                         g.openCount = 7;
                 return out;
             };
             t.store->setCacheWarm(true);
             t.store->reconcileStatsFromCloud();
         },
         QStringLiteral("added - | removed - | changed Gamma")},
        {"an unknown id", [](LibraryStoreTest& t) { t.store->setFavorite(true, QUuid::createUuid()); },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the hook that the shared statistics case installs, so that it does not act on
        // the cases after it.
        env.sync = LibrarySyncHooks::none();
        makeStore();
        c.edit(*this);
        const QStringList expected =
            c.report.isEmpty() ? QStringList() : QStringList{QStringLiteral("list"), c.report};
        EXPECT_EQ(announced, expected);
        store.reset();
    }
}

// The count returned and the announcement differ on purpose. Alpha and Beta are both found, which
// gives 2, but Beta's digest equals the stored one, so the report names Alpha alone. The digest
// for an unknown id is neither counted nor announced, and the whole batch costs one write.
TEST_F(LibraryStoreTest, DigestsReportOnlyTheGamesWhoseDigestChanged)
{
    LibraryStore& s = makeStore();
    SHA1Calculator::BatchResult result;
    result.singleSHA1s.insert(idOf(QStringLiteral("Alpha")), QStringLiteral("a").repeated(40));
    result.singleSHA1s.insert(idOf(QStringLiteral("Beta")), QStringLiteral("b").repeated(40)); // as stored
    result.singleSHA1s.insert(QUuid::createUuid(), QStringLiteral("c").repeated(40));          // no such game
    const auto stored = runTask(s.storeDigestsAsync(result));
    ASSERT_TRUE(stored->done);
    EXPECT_EQ(stored->value, 2);
    EXPECT_EQ(announced,
              (QStringList{QStringLiteral("list"), QStringLiteral("added - | removed - | changed Alpha")}));
    EXPECT_EQ(writes.load(), 1);
}

// The writer reads the failing flag through a reference, so one store sees first a failing disk
// and then a working one.
TEST_F(LibraryStoreTest, OnlyWritesThatReachTheDiskAreAnnouncedAndRecorded)
{
    bool failing = false;
    env.writeLibrary = [&](const QList<Game>& list, const QString& path, const QString& backups,
                           const QDateTime& now) {
        if (failing)
            return LibrarySaveOutcome{};
        return LibraryDiskWriter::write(list, path, backups, now);
    };
    LibraryDiskWriter::resetSessionForTesting();
    LibraryStore& s = makeStore();
    QList<quint64> written;
    QObject::connect(&s, &LibraryStore::libraryWritten, [&](quint64 sequence) { written << sequence; });

    failing = true;
    s.saveGames();
    EXPECT_TRUE(written.isEmpty());
    EXPECT_FALSE(state.diskHoldsCurrentList(env.libraryPath));

    failing = false;
    s.saveGames();
    // The failed attempt used up number 1, so the first write announced carries 2. Sequence
    // numbers count writes started, not writes that succeeded.
    EXPECT_EQ(written, QList<quint64>{2});
    EXPECT_EQ(s.writesStarted(), 2u);
    EXPECT_EQ(s.lastSuccessfulWrite(), 2u);
    EXPECT_TRUE(state.diskHoldsCurrentList(env.libraryPath));

    // An edit makes the list newer than the file.
    s.setFavorite(false, idOf(QStringLiteral("Gamma")));
    EXPECT_TRUE(state.diskHoldsCurrentList(env.libraryPath)) << "setFavorite saves at once";
    Game g = gameNamed(QStringLiteral("Gamma"));
    g.note = QStringLiteral("later");
    // Unlike setFavorite, update leaves the write to the delayed save. No events are processed
    // between this call and the check, so the file is still the older one.
    s.update(g);
    EXPECT_FALSE(state.diskHoldsCurrentList(env.libraryPath));
}

// A write that reaches the disk leaves the portable copy of the list it was handed, as it was
// handed: an edit made once the write returned does not reach the copy. A write that fails or is
// refused leaves no copy, and an earlier copy as it was.
TEST_F(LibraryStoreTest, OnlyAWrittenListGoesToThePortableCopyAsItWasHanded)
{
    // Each case prepares the disk, writes a list, edits the handed list and then finishes the
    // copy, so that both the outcome and the content of the copy can be checked.
    const QString root = dir.filePath(QStringLiteral("ROMs"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/SNES")));
    AppPrefs::setRomRootPath(root);
    const QString copyPath = root + QStringLiteral("/Zorvane/Library.json");
    QList<Game> list;
    for (Game g : std::as_const(games)) {
        // The games are moved below the ROM root chosen for this test, which is also the folder
        // the portable copy goes into.
        g.rom = root + QStringLiteral("/SNES/") + QFileInfo(g.rom).fileName();
        list.append(g);
    }
    // A missing copy and one that cannot be read both give an empty list, which is what the cases
    // without a copy expect.
    const auto titlesInCopy = [&] {
        QFile file(copyPath);
        QStringList titles;
        if (file.open(QIODevice::ReadOnly))
            for (const Game& g : GameListReader::read(file.readAll()).value_or(QList<Game>()))
                titles << g.titolo;
        return titles;
    };
    QList<Game> renamed = list;
    for (Game& g : renamed)
        g.titolo += QStringLiteral(" II");
    const QStringList titles{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
    const QStringList renamedTitles{QStringLiteral("Alpha II"), QStringLiteral("Beta II"),
                                    QStringLiteral("Gamma II")};
    struct Case {
        const char* name;
        std::function<void(const QString& libraryPath)> before;
        QList<Game> handed;
        bool written;
        QStringList inCopy;
    };
    const QList<Case> cases{
        {"a changed list", [](const QString&) {}, list, true, titles},
        {"a folder where the library goes",
         [](const QString& path) { QDir().mkpath(path); },
         list,
         false,
         {}},
        {"an empty list over games",
         [&](const QString& path) {
             LibraryDiskWriter::write(list, path, env.backupsDirectory);
             LibraryDiskWriter::finishPortableCopy();
             QFile::remove(copyPath);
         },
         {},
         false,
         {}},
        // The write takes the unchanged text from the file it wrote before, and the copy comes after it.
        {"a change to the file the last write left",
         [&](const QString& path) {
             LibraryDiskWriter::write(list, path, env.backupsDirectory);
             LibraryDiskWriter::finishPortableCopy();
             QFile::remove(copyPath);
         },
         renamed, true, renamedTitles},
        {"a failed write after a copy",
         [&](const QString& path) {
             LibraryDiskWriter::write(list, path + QStringLiteral(".first"), env.backupsDirectory);
             LibraryDiskWriter::finishPortableCopy();
             QDir().mkpath(path);
         },
         renamed, false, titles},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryDiskWriter::resetSessionForTesting();
        // Each case gets a path of its own, because some of them leave a directory where the
        // library file would go.
        const QString libraryPath = dir.filePath(QStringLiteral("Library-%1.json").arg(++round));
        c.before(libraryPath);
        QList<Game> handed = c.handed;
        const LibrarySaveOutcome outcome =
            LibraryDiskWriter::write(handed, libraryPath, env.backupsDirectory);
        EXPECT_EQ(outcome.written, c.written);
        // Made after the write returned and before the copy is finished. If the copy were made
        // from the caller's list as it is now, "Edited" would appear in it.
        if (!handed.isEmpty())
            handed[0].titolo = QStringLiteral("Edited");
        // Must come before the copy is looked at, since write can return while the copy is still
        // to be made.
        LibraryDiskWriter::finishPortableCopy();
        EXPECT_EQ(titlesInCopy(), c.inCopy);
        // Nothing but the copy is left in its folder.
        EXPECT_EQ(QDir(QFileInfo(copyPath).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  c.inCopy.isEmpty() ? QStringList() : QStringList{QStringLiteral("Library.json")});
        // The next case must not find this one's copy, or a write that leaves none would seem to
        // have left one.
        QFile::remove(copyPath);
    }
}

// A list made off the GUI thread is installed in one step; an edit made while it is made is
// not lost: the list is made again from the edited one.
TEST_F(LibraryStoreTest, AListMadeInTheBackgroundIsInstalledInOneStepWithTheEditsMadeMeanwhile)
{
    LibraryStore& s = makeStore();
    QThreadPool pool;
    QSemaphore started;
    QSemaphore gate;
    std::atomic<int> made = 0;
    // The first call alone reports that it started and then waits at the gate; later calls run
    // straight through. The edit below is thus certain to fall between taking the list and
    // installing the result.
    const LibraryStore::ListMaker describeAll = [&](const QList<Game>& current) {
        if (made++ == 0) {
            started.release();
            gate.acquire();
        }
        QList<Game> out = current;
        for (Game& g : out)
            g.descrizione = QStringLiteral("made");
        return out;
    };
    QList<bool> consistentAtSignal;
    // Looks at the list from inside the signal, where a list installed piece by piece would show
    // some games without the new description.
    QObject::connect(&s, &LibraryStore::gamesChanged, [&] {
        consistentAtSignal << std::all_of(s.games().begin(), s.games().end(), [](const Game& g) {
            return g.descrizione == QStringLiteral("made");
        });
    });

    auto installing = startTask(s.installFromAsync(describeAll, pool, true));
    // Blocks the test's thread until the maker runs in the pool, which holds the list from before
    // the edit by then.
    started.acquire();
    s.setFavorite(true, idOf(QStringLiteral("Alpha"))); // while the first list is made
    // Forgets what the favorite edit announced, so that the checks below see the installation
    // alone.
    announced.clear();
    consistentAtSignal.clear();
    gate.release();
    ASSERT_TRUE(processEventsUntil([&] { return installing->done; }));

    // The first result was made from a list that is no longer current, so it is dropped and the
    // maker runs once more. The single announcement and the kept favorite show that the first
    // result was not installed on the way.
    EXPECT_EQ(made.load(), 2);
    EXPECT_EQ(announced, (QStringList{QStringLiteral("list"),
                                      QStringLiteral("added - | removed - | changed Alpha Beta Gamma")}));
    EXPECT_EQ(consistentAtSignal, QList<bool>{true});
    EXPECT_TRUE(gameNamed(QStringLiteral("Alpha")).favorite.value_or(false));
    EXPECT_EQ(s.games().size(), 3);
    // The task's value is the version of the list as installed.
    EXPECT_EQ(*installing->value, state.listVersion());
    EXPECT_TRUE(s.saveIsPending()) << "a scan result is saved";
}

// A reset finds each game it chose wherever the list moved it while the clear was written (the
// order turned round, a game gone, one come in, a launch recorded), resets it where the list
// stands and tells each change once; what happened meanwhile stays.
TEST_F(LibraryStoreTest, AResetFindsEveryChosenGameWhereverTheListMovedItMeanwhile)
{
    const QDateTime opened = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (const bool all : {true, false}) {
        SCOPED_TRACE(all ? "every game" : "played under ten minutes");
        useNumberedGames(5000); // chosen in several turns
        QHash<QUuid, Game> initial;
        for (qsizetype i = 0; i < games.size(); ++i) {
            // Games at odd places get 300 seconds and those at even places 1200, so a limit of 600
            // chooses 2500 of the 5000. Open counts run through 1, 2 and 3.
            games[i].openCount = 1 + i % 3;
            games[i].totalPlayTimeSeconds = i % 2 ? 300 : 1200;
            games[i].lastOpened = opened.addSecs(i);
            initial.insert(games[i].id, games[i]);
        }
        QSemaphore reached;
        QSemaphore resume;
        QThreadPool pool;
        // Let go even when a check stops the case early, before the pool waits for the step.
        const auto resumed = qScopeGuard([&resume] { resume.release(); });
        // Stands in for the step that writes the clear: run reports that it was reached and then
        // waits. By then the games are chosen but not yet reset, which is the moment at which the
        // test rearranges the list.
        env.sync.prepareClear = [&](const LibrarySyncHooks::GamesMaker&) {
            LibrarySyncHooks::Clearing steps;
            steps.run = [&] {
                reached.release();
                resume.acquire();
            };
            steps.finish = [] {};
            return steps;
        };
        LibraryStore& s = makeStore();
        // Drops the fixture's share of the list; with it, the later check that the store holds its
        // storage alone would fail.
        games = {};
        QList<QUuid> told;
        QObject::connect(&s, &LibraryStore::gameChanges,
                         [&told](const GameListChange& change) { told += change.changed; });
        std::shared_ptr<TaskOutcome<void>> resettingAll;
        std::shared_ptr<TaskOutcome<qint64>> resettingShort;
        if (all)
            resettingAll = startTask(s.resetAllStats(pool));
        else
            resettingShort = startTask(s.resetStats(600, pool));
        ASSERT_TRUE(processEventsUntil([&] { return reached.available() > 0; }));

        // After the reversal, place k holds game 4999 - k. Taking out place 10 removes game 4989,
        // and place 21 then holds game 4977. Both have odd numbers and so 300 seconds, which means
        // both kinds of reset chose them.
        QList<Game> moved(s.games().crbegin(), s.games().crend());
        const Game gone = moved.takeAt(10);
        Game& launched = moved[21];
        ASSERT_EQ(launched.totalPlayTimeSeconds, 300) << "a game both resets choose";
        launched.openCount = *launched.openCount + 1;
        launched.lastOpened = opened.addDays(1);
        // The id is copied now because launched refers into moved, and the insertion below may
        // move its elements.
        const QUuid launchedId = launched.id;
        Game added = testGame(QStringLiteral("Added"), QStringLiteral("/r/SNES/added.sfc"));
        added.openCount = 4;
        added.totalPlayTimeSeconds = 60;
        added.lastOpened = opened;
        moved.insert(100, added);
        s.setGames(moved);
        // Gives up the test's share, so that the store is left as the sole holder and can reset
        // the games without copying the list.
        moved = {};
        ASSERT_TRUE(s.games().isDetached());
        // The address of the list's storage. If it is the same after the reset, the games were
        // changed in place.
        const Game* const storage = s.games().constData();
        told.clear();
        resume.release();
        ASSERT_TRUE(processEventsUntil([&] { return all ? resettingAll->done : resettingShort->done; }));

        EXPECT_EQ(s.games().constData(), storage) << "reset where the list stands";
        ASSERT_EQ(s.games().size(), 5000);
        EXPECT_FALSE(s.game(gone.id));
        QList<QUuid> changed;
        for (const Game& g : s.games()) {
            const auto shown =
                std::make_tuple(g.openCount.value_or(0), g.totalPlayTimeSeconds.value_or(0), g.lastOpened);
            if (g.id == added.id) {
                EXPECT_EQ(shown, std::make_tuple(qint64(4), qint64(60), std::optional(opened)))
                    << "not chosen";
                continue;
            }
            const Game& was = initial.value(g.id);
            // With the limit, a game of 600 seconds or more was not chosen and must keep its
            // count, time and date.
            if (!all && was.totalPlayTimeSeconds >= 600) {
                ASSERT_EQ(shown, std::make_tuple(*was.openCount, qint64(1200), was.lastOpened))
                    << g.titolo.toStdString();
                continue;
            }
            changed.append(g.id);
            // Game 4977 had been opened once when it was chosen and twice when the reset arrived,
            // so 2 - 1 leaves 1. Its play time did not grow and falls to 0, while the later date
            // stays.
            if (g.id == launchedId)
                EXPECT_EQ(shown, std::make_tuple(qint64(1), qint64(0), std::optional(opened.addDays(1))))
                    << "the launch made meanwhile counts after the reset";
            else
                ASSERT_EQ(shown, std::make_tuple(qint64(0), qint64(0), std::optional<QDateTime>()))
                    << g.titolo.toStdString();
        }
        // One chosen game left the list and the added one was not chosen, so 5000 - 1 gives 4999
        // for the full reset and 2500 - 1 gives 2499 for the limited one.
        EXPECT_EQ(changed.size(), all ? 4999 : 2499);
        // Compares order as well as content: the games are told in the order of the list, none
        // missing and none twice.
        EXPECT_EQ(told, changed) << "each game reset told once";
        store.reset();
    }
}

// A scan's result made as an edit of the list goes in where the list stands, announcing only what
// it changed, unless the list moved on since or a reader keeps a share of it: nothing is done then,
// and the reader's list stays as it was.
TEST_F(LibraryStoreTest, AnEditOfTheListIsSplicedInOnlyWhileTheStoreHoldsThatListAlone)
{
    const Game delta = testGame(QStringLiteral("Delta"), QStringLiteral("/r/SNES/d.sfc"));
    titleOf.insert(delta.id, delta.titolo);
    struct Case {
        const char* name;
        std::function<void(LibraryStoreTest&, QList<Game>& reader)> before;
        bool spliced;
    };
    const QList<Case> cases{
        {"held alone", [](LibraryStoreTest&, QList<Game>&) {}, true},
        {"a reader here gives its share back",
         [](LibraryStoreTest& t, QList<Game>& reader) {
             reader = t.store->games();
             QObject::connect(t.store.get(), &LibraryStore::aboutToEditInPlace, [&reader] { reader = {}; });
         },
         true},
        {"a reader keeps its share",
         [](LibraryStoreTest& t, QList<Game>& reader) { reader = t.store->games(); }, false},
        {"edited since",
         [](LibraryStoreTest& t, QList<Game>&) {
             t.store->setFavorite(true, t.idOf(QStringLiteral("Gamma")));
         },
         false},
    };
    const QList<Game> initial = games;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        games = initial;
        // Separates the list from initial, which would otherwise count as another holder and make
        // every splice fail.
        games.detach();
        LibraryStore& s = makeStore();
        games = {}; // the store's list alone
        // Taken before the case's own step, as a scan would remember the version of the list it
        // started from.
        const quint64 version = s.listVersion();
        QList<Game> reader;
        c.before(*this, reader);
        // The 2 is a place in the finished list: without Beta the list is Alpha, Gamma, and Delta
        // becomes the third game.
        LibrarySplice splice{{1}, {delta}, {2}}; // Beta leaves, Delta comes in after Gamma
        const std::optional<GameListChange> change = splice.changeOf(s.games());
        ASSERT_TRUE(change);
        announced.clear();
        // A refusal is told by the return value alone; the list stays as it was and nothing is
        // announced, as the checks below require.
        EXPECT_EQ(s.spliceInPlace(splice, *change, version), c.spliced);
        const auto titles = [](const QList<Game>& games) {
            QStringList out;
            for (const Game& g : games)
                out.append(g.titolo);
            return out;
        };
        if (!reader.isEmpty()) {
            EXPECT_EQ(titles(reader), (QStringList{"Alpha", "Beta", "Gamma"}));
        }
        if (c.spliced) {
            EXPECT_EQ(titles(s.games()), (QStringList{"Alpha", "Gamma", "Delta"}));
            EXPECT_EQ(announced, (QStringList{QStringLiteral("list"),
                                              QStringLiteral("added Delta | removed Beta | changed -")}));
            EXPECT_TRUE(s.saveIsPending()) << "a scan result is saved";
        } else {
            EXPECT_EQ(titles(s.games()), (QStringList{"Alpha", "Beta", "Gamma"}));
            EXPECT_TRUE(announced.isEmpty());
        }
        store.reset();
    }
}

// The save after a splice takes the kept games' text from the file the splice's list came from
// without reading them again; an edit made between the splice and the save is written all the
// same: the file always equals a full encode of the list saved.
TEST_F(LibraryStoreTest, TheSaveAfterASpliceWritesTheListAsAFullEncodeWould)
{
    // The real writer is used because the test compares the bytes of the file.
    env.writeLibrary = [](const QList<Game>& list, const QString& path, const QString& backups,
                          const QDateTime& now) {
        return LibraryDiskWriter::write(list, path, backups, now);
    };
    useNumberedGames(12);
    Game added = testGame(QStringLiteral("Added"), QStringLiteral("/r/SNES/added.sfc"));
    const auto noted = [](Game g, const char* note) {
        g.note = QString::fromLatin1(note);
        return g;
    };
    struct Case {
        const char* name;
        std::function<void(LibraryStore&)> between;
    };
    const QList<Case> cases{
        {"no edit", [](LibraryStore&) {}},
        {"an edit of a game the splice kept",
         [&](LibraryStore& s) { s.update(noted(s.games()[7], "edited after the splice")); }},
        {"an edit of the game the splice put in",
         [&](LibraryStore& s) { s.update(noted(*s.game(added.id), "edited after the splice")); }},
        {"a removal",
         [](LibraryStore& s) {
             // Removes a game the splice kept, so the text taken from the old file has to leave
             // out one more game than the splice dropped.
             QList<Game> fewer = s.games();
             fewer.removeAt(2);
             s.replaceAll(fewer, false);
         }},
    };
    const QList<Game> initial = games;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither the writer's memory of earlier files nor a file from the last case may help
        // here, so that the first save writes the starting list afresh.
        LibraryDiskWriter::resetSessionForTesting();
        QFile::remove(env.libraryPath);
        games = initial;
        games.detach();
        LibraryStore& s = makeStore();
        games = {};
        s.saveGames(); // the file holds the list exactly
        // If the file did not hold exactly this list, its text could not be reused for the kept
        // games and the case would not test the reuse.
        ASSERT_TRUE(state.diskHoldsExactlyCurrentList(env.libraryPath));
        // Game 3 leaves, the new game comes in at place 5.
        LibrarySplice splice{{3}, {added}, {5}};
        const std::optional<GameListChange> change = splice.changeOf(s.games());
        ASSERT_TRUE(change);
        ASSERT_TRUE(s.spliceInPlace(splice, *change, s.listVersion()));
        c.between(s);
        ASSERT_TRUE(runTask(s.saveGamesAsync())->done);
        QFile file(env.libraryPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A byte comparison, so a game left out, doubled, misplaced or written with its old fields
        // shows up whichever way the file was put together.
        EXPECT_EQ(file.readAll(), LibraryJsonFile::encode(s.games()));
        store.reset();
    }
    // Leaves no memory of this test's file behind for the tests that follow.
    LibraryDiskWriter::resetSessionForTesting();
}

// A list made again with every game as it was (shared statistics that bring nothing new, a
// rescan that found nothing) is not installed: nothing is announced and the file, which holds
// the list already, is not written again. A list that differs is installed and saved.
TEST_F(LibraryStoreTest, AListMadeAsItWasIsNeitherAnnouncedNorWrittenAgain)
{
    env.writeLibrary = [this](const QList<Game>& list, const QString& path, const QString& backups,
                              const QDateTime& now) {
        // Counts and also writes, since the test needs both the number of writes and a file that
        // really holds the list.
        ++writes;
        return LibraryDiskWriter::write(list, path, backups, now);
    };
    struct Case {
        const char* name;
        LibraryStore::ListMaker make;
        QStringList announced;
        // The count includes the save made before the installation: 1 means that nothing was
        // written afterwards, 2 that the new list was saved once.
        int writes; // the first makes the file hold the list
    };
    const QList<Case> cases{
        {"the same games", [](const QList<Game>& current) { return current; }, {}, 1},
        {"a new description",
         [](const QList<Game>& current) {
             QList<Game> out = current;
             for (Game& g : out)
                 if (g.titolo == QStringLiteral("Beta"))
                     g.descrizione = QStringLiteral("A quest.");
             return out;
         },
         {QStringLiteral("list"), QStringLiteral("added - | removed - | changed Beta")},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryDiskWriter::resetSessionForTesting();
        writes = 0;
        LibraryStore& s = makeStore();
        s.saveGames();
        ASSERT_TRUE(state.diskHoldsExactlyCurrentList(env.libraryPath));
        QThreadPool pool;
        auto installing = startTask(s.installFromAsync(c.make, pool, true));
        // Waiting for the task alone would be too early, because the save of an installed list is
        // delayed and may still be pending when the task is done.
        ASSERT_TRUE(processEventsUntil([&] { return installing->done && !s.saveIsPending(); }));
        EXPECT_EQ(announced, c.announced);
        EXPECT_EQ(writes.load(), c.writes);
        EXPECT_TRUE(state.diskHoldsExactlyCurrentList(env.libraryPath));
        store.reset();
    }
}

// An edit in place while a reader (an index, a worker) holds the list: the store's list takes the
// edit and keeps every other game whole, across the blocks it is copied in, and the reader's list
// is left as it was.
TEST_F(LibraryStoreTest, AnEditLeavesTheListAReaderHoldsAsItWas)
{
    useNumberedGames(5000);
    struct Case {
        const char* name;
        // The places take in both ends of the list, the neighbours 2047 and 2048, and 4096, so the
        // edits do not all land in the same stretch.
        qsizetype edited;
        std::function<void(LibraryStore&, const Game&)> edit;
    };
    const QList<Case> cases{
        {"a record replaced", 0,
         [](LibraryStore& s, Game g) {
             g.titolo = QStringLiteral("Renamed");
             s.update(g);
         }},
        {"a favorite", 2047, [](LibraryStore& s, const Game& g) { s.setFavorite(true, g.id); }},
        {"a note", 2048,
         [](LibraryStore& s, const Game& g) { s.updateNote(g.id, QStringLiteral("edited")); }},
        {"completed", 4999, [](LibraryStore& s, const Game& g) { s.setCompleted(true, g.id); }},
        {"a description", 4096,
         [](LibraryStore& s, const Game& g) { s.updateDescription(g.id, QStringLiteral("A quest.")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryStore& s = makeStore();
        // Shares the store's storage, as a reader would, which obliges the store to copy before it
        // edits.
        const QList<Game> held = s.games();
        // Copied game by game into storage of its own. A plain copy of the list would share its
        // storage with held, and a wrong edit of the shared games would change both sides of the
        // comparison unnoticed.
        QList<Game> before;
        for (const Game& g : held)
            before.append(g);
        c.edit(s, held[c.edited]);
        ASSERT_EQ(s.games().size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            EXPECT_EQ(held[i].id, before[i].id) << i;
            EXPECT_FALSE(GameFields::anyDiffers(held[i], before[i])) << i;
            EXPECT_EQ(s.games()[i].id, before[i].id) << i;
            // Exactly one game may differ, the edited one. This catches a lost edit as well as a
            // game damaged while the list was copied.
            EXPECT_EQ(GameFields::anyDiffers(s.games()[i], before[i]), i == c.edited) << i;
        }
        store.reset();
    }
}

// A write, and the portable copy after it, keep reading the list they were handed; edits made
// meanwhile and after go to a list of the store's own: copied at the edit, or for a long list
// made aside while the write runs. Each list a write was handed stays as it was then, and the
// store's list ends with every edit and nothing else changed.
TEST_F(LibraryStoreTest, EditsWhileWritesStillHoldTheListKeepEveryChange)
{
    for (const int count : {5000, 12000}) {
        SCOPED_TRACE(count);
        editsWhileWritesHoldTheList(count);
    }
}

void LibraryStoreTest::editsWhileWritesHoldTheList(int count)
{
    useNumberedGames(count);
    // Copies into separate storage. The lists compared at the end must not share memory with the
    // store or a write, or an edit that reached too far would change the expected list too.
    const auto deepCopy = [](const QList<Game>& list) {
        QList<Game> copy;
        for (const Game& g : list)
            copy.append(g);
        return copy;
    };
    // A write may run on another thread, so the two records are filled under a lock.
    std::mutex lock;
    // Keeping each handed list stands for a write that has not let go of it. The store is then not
    // the sole holder, and an edit made on the shared storage would show up here.
    QList<QList<Game>> handed; // what each write was given, still held
    QList<QList<Game>> asHanded;
    env.writeLibrary = [&](const QList<Game>& list, const QString&, const QString&, const QDateTime&) {
        const std::lock_guard guard(lock);
        handed.append(list);
        asHanded.append(deepCopy(list));
        return LibrarySaveOutcome{true, false};
    };
    // Makes the same change to the expected list and to the store. The update itself starts no
    // write at once, unlike the two helpers after it.
    const auto renamed = [](LibraryStore& s, QList<Game>& expected, qsizetype at) {
        expected[at].titolo = QStringLiteral("Renamed %1").arg(at);
        s.update(expected[at]);
    };
    const auto favorite = [](LibraryStore& s, QList<Game>& expected, qsizetype at) {
        expected[at].favorite = true;
        s.setFavorite(true, expected[at].id); // writes at once
    };
    const auto completed = [](LibraryStore& s, QList<Game>& expected, qsizetype at) {
        expected[at].completato = true;
        s.setCompleted(true, expected[at].id); // writes at once
    };
    // New ids and titles keep these games apart from the written ones, so an edit that went to the
    // old list instead of the new one would be noticed.
    QList<Game> other; // a list installed over the written one
    for (const Game& g : std::as_const(games).first(100)) {
        Game moved = g;
        moved.id = QUuid::createUuid();
        moved.titolo += QStringLiteral(" (other)");
        other.append(moved);
    }
    struct Case {
        const char* name;
        std::function<void(LibraryStore&, QList<Game>&)> steps;
    };
    const QList<Case> cases{
        {"a write, then an edit",
         [&](LibraryStore& s, QList<Game>& expected) {
             s.saveGames();
             renamed(s, expected, 10);
         }},
        {"edits in a row after a write",
         [&](LibraryStore& s, QList<Game>& expected) {
             s.saveGames();
             renamed(s, expected, 0);
             // The last place of the shorter list, and an inner one of the longer.
             renamed(s, expected, 4999);
             renamed(s, expected, 2048);
         }},
        {"edits that each write",
         [&](LibraryStore& s, QList<Game>& expected) {
             favorite(s, expected, 1);
             completed(s, expected, 2);
             favorite(s, expected, 3000);
         }},
        {"an edit while an asynchronous write runs",
         [&](LibraryStore& s, QList<Game>& expected) {
             auto saving = startTask(s.saveGamesAsync());
             // Made before any event is processed after the save began, so the task cannot have
             // been seen to finish yet.
             renamed(s, expected, 7);
             ASSERT_TRUE(processEventsUntil([&] { return saving->done; }));
             renamed(s, expected, 8);
         }},
        {"a write, a new list, then an edit of the new list",
         [&](LibraryStore& s, QList<Game>& expected) {
             s.saveGames();
             // A second holder besides the writes, so the new list too has to be copied before it
             // is edited.
             const QList<Game> held = other; // read elsewhere too
             s.setGames(held);
             expected = deepCopy(other);
             renamed(s, expected, 5);
         }},
        {"an edit once an asynchronous write is over, then another write and edit",
         [&](LibraryStore& s, QList<Game>& expected) {
             // Waiting for the first write and editing after it checks that the store is ready for
             // another round: the second write gets a list with edit 9, and edit 11 must not reach
             // it.
             auto saving = startTask(s.saveGamesAsync());
             ASSERT_TRUE(processEventsUntil([&] { return saving->done; }));
             renamed(s, expected, 9);
             auto again = startTask(s.saveGamesAsync());
             renamed(s, expected, 11);
             ASSERT_TRUE(processEventsUntil([&] { return again->done; }));
         }},
        {"a new list while an asynchronous write runs, then an edit of the new list",
         [&](LibraryStore& s, QList<Game>& expected) {
             // The list being written is replaced during the write. Anything prepared aside for
             // the old list must not be taken for the new one when place 5 is edited.
             auto saving = startTask(s.saveGamesAsync());
             const QList<Game> held = other; // read elsewhere too
             s.setGames(held);
             expected = deepCopy(other);
             renamed(s, expected, 5);
             ASSERT_TRUE(processEventsUntil([&] { return saving->done; }));
             renamed(s, expected, 6);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handed.clear();
        asHanded.clear();
        LibraryStore& s = makeStore();
        QList<Game> expected = deepCopy(games);
        c.steps(s, expected);
        ASSERT_EQ(s.games().size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(s.games()[i].id, expected[i].id) << i;
            EXPECT_FALSE(GameFields::anyDiffers(s.games()[i], expected[i])) << i;
        }
        store.reset(); // waits for its writes
        // Without a recorded write the loop below would compare nothing and pass.
        ASSERT_FALSE(handed.isEmpty());
        // Each write is compared with the copy taken when it was handed its list, so an edit that
        // leaked into an earlier write shows with the number of the write and the place of the
        // game.
        for (qsizetype w = 0; w < handed.size(); ++w) {
            ASSERT_EQ(handed[w].size(), asHanded[w].size());
            for (qsizetype i = 0; i < handed[w].size(); ++i)
                EXPECT_FALSE(GameFields::anyDiffers(handed[w][i], asHanded[w][i])) << w << " " << i;
        }
    }
}

// A title of a megabyte (an import can bring one): each trace line carries its start only.
TEST_F(LibraryStoreTest, TraceLinesCarryTheStartOfALongTitle)
{
    // Comes to 1,048,582 characters: six for "Alpha " and 2 to the power of 20 for the rest.
    const QString title = QStringLiteral("Alpha ") + QString(1 << 20, u'x');
    const QString traced = PlainText::traced(title);
    const struct {
        const char* name;
        std::function<void(LibraryStore&, const QUuid&)> change;
        QString line;
    } cases[] = {
        {"an update", [&](LibraryStore& s, const QUuid& id) { s.update(*s.game(id)); },
         QStringLiteral("✅ Game updated: ") + traced + u'\n'},
        {"a favourite", [](LibraryStore& s, const QUuid& id) { s.setFavorite(true, id); },
         QStringLiteral("✅ Favorite updated for: ") + traced + QStringLiteral(" → true\n")},
        {"a completion", [](LibraryStore& s, const QUuid& id) { s.setCompleted(true, id); },
         QStringLiteral("✅ Completed updated for: ") + traced + QStringLiteral(" → true\n")},
    };
    games.first().titolo = title;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryStore& s = makeStore();
        // Capturing starts once the store is made, so the size limit below measures the output of
        // the change and not that of the setup.
        StdoutCapture output;
        c.change(s, games.first().id);
        const QString log = QString::fromUtf8(output.text());
        // A failure prints just the first 300 characters, since a log with the full title would
        // swamp the test output.
        EXPECT_TRUE(log.contains(c.line)) << log.left(300).toStdString();
        EXPECT_LT(log.size(), 1000);
        // The shortening concerns the trace line alone; the stored title keeps its full length.
        EXPECT_EQ(s.game(games.first().id)->titolo, title);
    }
}
