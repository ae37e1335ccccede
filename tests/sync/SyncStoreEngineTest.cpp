/*
 * Exercises a debounced store of favorites and its journal against real files in a temporary
 * directory. A change made with mutate() normally goes to the journal at once; the store file
 * follows when the debounce ends or flush() is called, and the change then leaves the journal.
 * Time moves only when a test advances the clock, so waits can be checked to the millisecond.
 * Faults are switched on and off by adding paths to the sets of the file system object, while
 * writeFile() and readFile() work past those faults, as another program would.
 */
#include "SyncTestSupport.h"
#include "sync/FavoritesOperation.h"
#include "sync/SyncStoreCoordinator.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

using namespace std::chrono_literals;

namespace {

using Coordinator = SyncStoreCoordinator<FavoritesStore, FavoritesOperation>;

FavoritesOperation set(const QString& key, bool flag = true)
{
    return {FavoritesOperation::Set{key, flag}};
}

// One coordinator over a store folder and a journal folder in a temporary directory, with
// faults, a hand-driven clock and the event texts collected.
class SyncStoreEngineTest : public ::testing::Test {
  protected:
    void SetUp() override { start(); }

    // A new coordinator, as after a restart of the program.
    void start()
    {
        // The old coordinator goes before the new one is set up, taking its unsaved state in
        // memory with it. Files, faults, clock and collected events stay, so a test can call this
        // midway and see what survives on disk.
        coordinator.reset();
        Coordinator::Setup setup;
        // Reads both members at the time of the call, so a test can make the folder unavailable or
        // available again by changing problem under a living coordinator.
        setup.location = [this] { return SyncStoreLocation{store, problem}; };
        setup.journalPath = [this] { return journal; };
        setup.fileSystem = &fs;
        setup.scheduler = &clock;
        // A fixed time makes the names of files set aside predictable: 09:15:42Z appears in them
        // as 09-15-42Z.
        setup.now = [] { return utc("2025-03-01T09:15:42Z"); };
        coordinator = std::make_unique<Coordinator>(std::move(setup));
        coordinator->engine().onEvent = [this](const QString& text) { events.append(text); };
    }

    // The favorites in the store file, or a marker naming the file's state.
    QSet<QString> stored()
    {
        // Goes through the faulty file system, so a store still listed as unreadable gives the
        // marker here. Tests clear the fault first or compare the bytes with readFile().
        const auto state = SyncStoreIO::read<FavoritesStore>(store, fs);
        if (!state.value)
            return {QStringLiteral("<state %1>").arg(int(state.kind))};
        return state.value->favorites;
    }
    // Gives an empty list for a journal that does not exist as well as for one without operations;
    // tests that need the file gone check for that separately.
    QList<FavoritesOperation> journaled()
    {
        return SyncJournalIO::read<FavoritesOperation>(journal, fs).operations;
    }
    int eventsContaining(const QString& text) const
    {
        int n = 0;
        for (const QString& e : events)
            n += e.contains(text) ? 1 : 0;
        return n;
    }

    // Declared ahead of the paths because their initializers call dir.filePath().
    QTemporaryDir dir;
    QString store = dir.filePath(QStringLiteral("Saves/favorites.json"));
    QString journal = dir.filePath(QStringLiteral("Zorvane/PendingSync/favorites.pending.json"));
    QString problem;
    FaultyFileSystem fs;
    ManualScheduler clock;
    QStringList events;
    // Last, so that it is destroyed first: the coordinator holds plain pointers to fs and clock,
    // and its callbacks use the members above.
    std::unique_ptr<Coordinator> coordinator;
};

} // namespace

TEST_F(SyncStoreEngineTest, BurstOfChangesGivesOneStoreWriteAfterTheLast)
{
    // The five changes are spread over 400 ms, and the clock stands at 500 ms after the loop. A
    // debounce counted from the first change would have written by then.
    for (int i = 0; i < 5; ++i) {
        const auto state = coordinator->mutate(set(QString::number(i)));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->favorites.size(), i + 1); // what will be written, this change included
        clock.advance(100ms);
    }
    // Unlike the store, the journal is not debounced: it is written once for every change.
    EXPECT_EQ(fs.writes(journal), 5);
    EXPECT_EQ(journaled().size(), 5);
    EXPECT_EQ(fs.writes(store), 0);
    // 100 ms have passed since the last change, so this makes 499 of the 500 ms, and the next
    // millisecond completes them.
    clock.advance(399ms);
    EXPECT_EQ(fs.writes(store), 0);
    clock.advance(1ms);
    EXPECT_EQ(fs.writes(store), 1);
    EXPECT_EQ(stored(), (QSet<QString>{"0", "1", "2", "3", "4"}));
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(clock.pending(), 0u);
    EXPECT_TRUE(events.isEmpty()) << events.join('\n').toStdString();
}

TEST_F(SyncStoreEngineTest, WriteStartsFromWhatAnotherMachineWroteMeanwhile)
{
    coordinator->mutate(set("mine"));
    // Written behind the coordinator's back after the change was made. The delayed write must
    // therefore read the file again and apply the change to that, not save a state computed
    // earlier.
    writeFile(store, R"({"favorites":["theirs"]})");
    clock.advance(500ms);
    EXPECT_EQ(stored(), (QSet<QString>{"mine", "theirs"}));
}

TEST_F(SyncStoreEngineTest, BlockedStoreKeepsChangesAndGivesUpAfter24Retries)
{
    writeFile(store, R"({"favorites":["x"]})");
    fs.unreadable.insert(store);
    // The empty result tells that the resulting state is unknown, not that the change was lost;
    // the journal has it.
    EXPECT_FALSE(coordinator->mutate(set("a"))); // no state of the store in this run
    EXPECT_EQ(journaled(), QList<FavoritesOperation>{set("a")});
    EXPECT_EQ(events.last(),
              QStringLiteral("favorites.json cannot be read (Permission denied); leaving it untouched"));

    events.clear();
    // Runs the debounced write and then every retry it leads to. It comes to an end just because
    // the retries are limited.
    clock.runAll();
    const QString notWriting =
        QStringLiteral("Not writing favorites.json: the file is not readable right now; 1 change(s) kept");
    EXPECT_EQ(eventsContaining(notWriting), 25); // the debounced attempt and 24 retries
    EXPECT_EQ(events.last(), notWriting);
    EXPECT_EQ(clock.pending(), 0u);
    EXPECT_EQ(readFile(store), QByteArray(R"({"favorites":["x"]})"));

    // A new change starts the count again, and once the file can be read it all lands.
    coordinator->mutate(set("b"));
    // The store becomes readable before the debounced write for the new change is due, so that
    // first attempt succeeds and takes the older change along.
    fs.unreadable.clear();
    clock.advance(500ms);
    EXPECT_EQ(stored(), (QSet<QString>{"x", "a", "b"}));
    EXPECT_FALSE(QFileInfo::exists(journal));
}

TEST_F(SyncStoreEngineTest, BlockedLoadUsesThisRunsStateWhileChangesArePending)
{
    writeFile(store, R"({"favorites":["x"]})");
    // This load gives the coordinator a known state to fall back on, which the test before this
    // one lacks; that is why mutate() can return a state below.
    ASSERT_TRUE(coordinator->load().loaded);
    fs.unreadable.insert(store);
    const auto changed = coordinator->mutate(set("a"));
    ASSERT_TRUE(changed); // the last state with the change applied
    EXPECT_EQ(changed->favorites, (QSet<QString>{"x", "a"}));

    clock.advance(500ms); // fails, a retry waits
    const std::size_t scheduled = clock.pending();
    const auto loaded = coordinator->load();
    ASSERT_TRUE(loaded.loaded);
    EXPECT_EQ(loaded.kind, SyncFileStateKind::valid);
    EXPECT_EQ(loaded.store.favorites, (QSet<QString>{"x", "a"}));
    EXPECT_EQ(clock.pending(), scheduled); // nothing more scheduled

    // Without pending changes a blocked store is just blocked.
    fs.unreadable.clear();
    // Writes the change and so leaves nothing pending; the next load then has no reason to answer
    // from memory.
    coordinator->flush();
    fs.unreadable.insert(store);
    const auto blocked = coordinator->load();
    EXPECT_FALSE(blocked.loaded);
    EXPECT_EQ(blocked.kind, SyncFileStateKind::unreadable);
}

TEST_F(SyncStoreEngineTest, DamagedStoreIsSetAsideAndReplacedByThePendingChangesAlone)
{
    // Cut off in the middle of the JSON. The load moves such a file aside and still counts as
    // loaded, with an empty store, because the way is then free for a new file.
    writeFile(store, R"({"favorites":["x"],)");
    const auto loaded = coordinator->load();
    ASSERT_TRUE(loaded.loaded);
    EXPECT_EQ(loaded.kind, SyncFileStateKind::corrupted);
    EXPECT_TRUE(loaded.store.favorites.isEmpty());
    const QString aside = QStringLiteral("favorites.corrupt-2025-03-01T09-15-42Z.json");
    EXPECT_EQ(fileNames(dir.filePath("Saves")), QStringList{aside});
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("favorites.json is corrupted (")));
    EXPECT_TRUE(events[0].endsWith(QStringLiteral("); moved aside to ") + aside));

    // The store file no longer exists at this point, so the write starts from nothing and "x"
    // survives only in the copy set aside.
    coordinator->mutate(set("a"));
    clock.advance(500ms);
    EXPECT_EQ(stored(), QSet<QString>{"a"});
    EXPECT_EQ(readFile(dir.filePath("Saves/" + aside)), QByteArray(R"({"favorites":["x"],)"));
}

TEST_F(SyncStoreEngineTest, DamagedStoreThatCannotBeMovedIsNeverTouched)
{
    // Valid JSON, but with a string where the list of favorites belongs; this counts as corrupted
    // just like a syntax error.
    const QByteArray damaged = R"({"favorites":"x"})";
    writeFile(store, damaged);
    fs.unmovable.insert(store);
    const auto loaded = coordinator->load();
    EXPECT_FALSE(loaded.loaded);
    EXPECT_EQ(loaded.kind, SyncFileStateKind::corrupted);
    EXPECT_TRUE(
        events.last().endsWith(QStringLiteral(") and could not be moved aside; leaving it untouched")));

    EXPECT_FALSE(coordinator->mutate(set("a")));
    EXPECT_EQ(journaled(), QList<FavoritesOperation>{set("a")});
    // Uses up all the attempts, to show that no later retry overwrites the damaged file either.
    clock.runAll();
    EXPECT_EQ(readFile(store), damaged);
    EXPECT_EQ(fileNames(dir.filePath("Saves")), QStringList{"favorites.json"});
}

TEST_F(SyncStoreEngineTest, FailedWriteIsReportedAndRetriedFiveSecondsLater)
{
    fs.unwritable.insert(store);
    coordinator->mutate(set("a"));
    clock.advance(500ms);
    EXPECT_EQ(events, QStringList{"Failed to write favorites.json: No space left on device"});
    EXPECT_EQ(journaled(), QList<FavoritesOperation>{set("a")});
    fs.unwritable.clear();
    // The failed attempt was at 500 ms, so the retry is due at 5500 ms. This stops at 5499 ms, and
    // the next step reaches it.
    clock.advance(4999ms);
    EXPECT_FALSE(QFileInfo::exists(store));
    clock.advance(1ms);
    EXPECT_EQ(stored(), QSet<QString>{"a"});
    EXPECT_FALSE(QFileInfo::exists(journal));
}

TEST_F(SyncStoreEngineTest, JournalOfAnotherVersionIsLeftAloneUntilItIsGone)
{
    // The same shape as a usable journal except for the version, which is 1 in the journals the
    // other tests write.
    const QByteArray future = R"({"operations":[],"store":"favorites.json","version":2})";
    writeFile(journal, future);
    // Both changes run into the foreign journal, yet the event list below holds a single message.
    // The changes live in memory alone and still reach the store through the debounced write.
    coordinator->mutate(set("a"));
    coordinator->mutate(set("b"));
    clock.advance(500ms);
    EXPECT_EQ(stored(), (QSet<QString>{"a", "b"}));
    EXPECT_EQ(readFile(journal), future);
    EXPECT_EQ(events,
              QStringList{"favorites.json pending-changes journal has unsupported version 2; leaving it "
                          "untouched, new changes stay in memory only"});
    EXPECT_EQ(coordinator->engine().journalIssue(), events.first());

    // With the foreign file out of the way the next change starts a new journal. It holds "c"
    // alone, since "a" and "b" are in the store already.
    QFile::remove(journal);
    coordinator->mutate(set("c"));
    EXPECT_EQ(journaled(), QList<FavoritesOperation>{set("c")});
}

TEST_F(SyncStoreEngineTest, JournalLeftByAnEarlierRunIsRestoredFirst)
{
    coordinator->mutate(set("a", true));
    coordinator->mutate(set("b", true));
    start(); // quit before the write
    // The first change after the restart is what makes the engine read the journal. The restored
    // changes go ahead of it: "a" is set and then unset, which leaves "b". In the reverse order
    // "a" would wrongly come back.
    coordinator->mutate(set("a", false));
    EXPECT_EQ(events, QStringList{"favorites.json: restored 2 pending change(s) from the local journal"});
    EXPECT_EQ(journaled(), (QList<FavoritesOperation>{set("a", true), set("b", true), set("a", false)}));
    clock.advance(500ms);
    EXPECT_EQ(stored(), QSet<QString>{"b"});
}

TEST_F(SyncStoreEngineTest, JournalReadAfterAFailedAttemptGoesBeforeThisRunsChanges)
{
    writeFile(
        journal,
        R"({"operations":[{"set":{"isFavorite":true,"key":"old"}}],"store":"favorites.json","version":1})");
    // The journal exists with a change of an earlier run but cannot be read yet, so this run's
    // changes have to wait in memory without replacing it.
    fs.unreadable.insert(journal);
    coordinator->mutate(set("new"));
    EXPECT_EQ(eventsContaining(QStringLiteral("journal cannot be read (Permission denied)")), 1);
    coordinator->mutate(set("newer"));
    EXPECT_EQ(eventsContaining(QStringLiteral("journal cannot be read")), 1); // reported once

    fs.unreadable.clear();
    // A load also tries the journal again, so no further change is needed to pick up the old one.
    coordinator->load();
    // Taken over, and this run's changes are in the journal from now on too.
    EXPECT_EQ(journaled(), (QList<FavoritesOperation>{set("old"), set("new"), set("newer")}));
    coordinator->flush();
    EXPECT_EQ(stored(), (QSet<QString>{"old", "new", "newer"}));
}

TEST_F(SyncStoreEngineTest, SalvagedJournalKeepsTheOriginalBesideTheNewOne)
{
    // Five entries: "a", "b" and the union with "d" can be used, while the unknown "bad" and the
    // set without isFavorite cannot. That gives the 2 unreadable and 3 restored of the message,
    // and with "e" the new journal holds 4.
    writeFile(journal,
              R"({"operations":[{"set":{"isFavorite":true,"key":"a"}},{"bad":{}},)"
              R"({"set":{"isFavorite":true,"key":"b"}},{"set":{"key":"c"}},{"union":{"keys":["d"]}}],)"
              R"("store":"favorites.json","version":1})");
    coordinator->mutate(set("e"));
    EXPECT_EQ(events,
              QStringList{"favorites.json pending-changes journal had 2 unreadable change(s); the other 3 "
                          "were restored, the original is kept as "
                          "favorites.pending.corrupt-2025-03-01T09-15-42Z.json"});
    EXPECT_EQ(fileNames(dir.filePath("Zorvane/PendingSync")),
              (QStringList{"favorites.pending.corrupt-2025-03-01T09-15-42Z.json", "favorites.pending.json"}));
    EXPECT_EQ(journaled().size(), 4);
    clock.advance(500ms);
    EXPECT_EQ(stored(), (QSet<QString>{"a", "b", "d", "e"}));
}

TEST_F(SyncStoreEngineTest, DamagedJournalIsSetAsideOrLeftAlone)
{
    // Cut off inside the operations, so no entry can be salvaged, unlike in the test above.
    const QByteArray damaged = R"({"version":1,"operations":[)";
    writeFile(journal, damaged);
    fs.unmovable.insert(journal);
    coordinator->mutate(set("a"));
    EXPECT_TRUE(events.last().endsWith(QStringLiteral(
        " and could not be set aside; leaving it untouched, new changes stay in memory only")));
    EXPECT_EQ(readFile(journal), damaged);

    // Now the damaged file can be moved, and the next change tries that again. The new journal
    // must also take in "a", which was held in memory until now.
    fs.unmovable.clear();
    coordinator->mutate(set("b"));
    EXPECT_TRUE(events.last().endsWith(
        QStringLiteral("; kept for diagnosis as favorites.pending.corrupt-2025-03-01T09-15-42Z.json")));
    EXPECT_EQ(journaled(), (QList<FavoritesOperation>{set("a"), set("b")}));
}

TEST_F(SyncStoreEngineTest, FlushWritesAtOnceAndOnlyWhenSomethingIsPending)
{
    writeFile(store, R"({"favorites":["x"]})");
    // Nothing is pending, so this must not even read the store, let alone write it back unchanged.
    coordinator->flush();
    EXPECT_EQ(fs.calls(FaultyFileSystem::Op::read, store), 0);
    EXPECT_EQ(fs.writes(store), 0);

    coordinator->mutate(set("a"));
    coordinator->flush();
    EXPECT_EQ(stored(), (QSet<QString>{"x", "a"}));
    EXPECT_EQ(clock.pending(), 0u); // the debounced write is gone
    EXPECT_EQ(fs.writes(store), 1);
}

TEST_F(SyncStoreEngineTest, UnavailableSharedFolderIsNeverCreatedOrWritten)
{
    // Handed to the engine as part of the location; its text shows up in the parentheses of the
    // event.
    problem =
        QStringLiteral("the shared folder \u201C/mnt/nas/Zorvane\u201D is not available (it does not exist)");
    EXPECT_FALSE(coordinator->load().loaded);
    EXPECT_EQ(events.last(), QStringLiteral("favorites.json cannot be read (") + problem +
                                 QStringLiteral("); leaving it untouched"));
    EXPECT_FALSE(coordinator->mutate(set("a")));
    coordinator->flush();
    // Together with the flush this covers the immediate attempt and all delayed ones; none may
    // create the folder. The journal lies in a different folder, so it can still keep the change.
    clock.runAll();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Saves")));
    EXPECT_EQ(journaled(), QList<FavoritesOperation>{set("a")});

    problem.clear(); // mounted again
    // The earlier attempts are used up by now, so it takes a new change to schedule a write, which
    // then carries "a" as well.
    coordinator->mutate(set("b"));
    clock.advance(500ms);
    EXPECT_EQ(stored(), (QSet<QString>{"a", "b"}));
}

TEST_F(SyncStoreEngineTest, JournalThatCannotBeUpdatedIsReportedButChangesStay)
{
    fs.unwritable.insert(journal);
    coordinator->mutate(set("a"));
    EXPECT_EQ(
        events,
        QStringList{"favorites.json: could not update the pending-changes journal: No space left on device"});
    fs.unwritable.clear();
    fs.unremovable.insert(journal);
    // The failed update left no journal behind, so one is put there by hand: removing it after the
    // store write has to fail for the second message to appear.
    writeFile(journal, R"({"operations":[],"store":"favorites.json","version":1})");
    clock.advance(500ms);
    EXPECT_EQ(stored(), QSet<QString>{"a"});
    EXPECT_EQ(events.last(),
              QStringLiteral(
                  "favorites.json: could not update the pending-changes journal: Operation not permitted"));
}

TEST_F(SyncStoreEngineTest, DestroyedEngineRunsNoScheduledWrite)
{
    coordinator->mutate(set("a"));
    coordinator.reset();
    // The clock outlives the coordinator, so a write left in it would run here and create the
    // store file.
    clock.runAll();
    EXPECT_FALSE(QFileInfo::exists(store));
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(SyncStoreEngineTest, TwoInstancesShareTheJournalWithoutDroppingEachOthersChanges)
{
    // Both instances get the same files, file system and clock, as two running programs would.
    // Unlike start(), this sets a lock path and collects no events.
    const auto makeInstance = [this] {
        Coordinator::Setup setup;
        setup.location = [this] { return SyncStoreLocation{store, problem}; };
        setup.journalPath = [this] { return journal; };
        setup.lockPath = [this]() -> QString { return journal + QStringLiteral(".lock"); };
        setup.fileSystem = &fs;
        setup.scheduler = &clock;
        return std::make_unique<Coordinator>(std::move(setup));
    };
    coordinator = makeInstance();
    const auto second = makeInstance();
    coordinator->mutate(set(QStringLiteral("a")));
    // Has to add to what the first instance journaled, although this instance never made that
    // change itself; rewriting the file from its own memory would drop "a".
    second->mutate(set(QStringLiteral("b")));
    EXPECT_EQ(journaled(), (QList<FavoritesOperation>{set(QStringLiteral("a")), set(QStringLiteral("b"))}));

    // The first writes its change; the second's stays journaled until it writes it itself.
    coordinator->flush();
    EXPECT_EQ(stored(), QSet<QString>{QStringLiteral("a")});
    EXPECT_EQ(journaled(), QList<FavoritesOperation>{set(QStringLiteral("b"))});
    // Starts from the store the first instance wrote, so "a" stays. With the last change written,
    // neither the journal nor the lock file may remain.
    second->flush();
    EXPECT_EQ(stored(), (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_FALSE(QFileInfo::exists(journal + QStringLiteral(".lock")));
}

// The files read away from the GUI thread, then what this run did meanwhile, then the read taken
// in: the store loaded holds the read and every change of this run, the journal each change once.
TEST_F(SyncStoreEngineTest, ReadAheadTakesInWhatThisRunDidMeanwhile)
{
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const QString earlier = QStringLiteral("earlier");
    struct Case {
        const char* name;
        std::function<void()> before; // ahead of the read
        // Runs while the store holds just "a" and before the new coordinator exists, so it
        // prepares what an earlier run left on disk.
        std::function<void()> between;
        QSet<QString> loaded;
        QList<FavoritesOperation> journal; // right after the load
        int setAside;                      // damaged stores moved aside
    };
    const QList<Case> cases{
        {"nothing", [] {}, [] {}, {a}, {}, 0},
        {"a change", [] {}, [&] { coordinator->mutate(set(b)); }, {a, b}, {set(b)}, 0},
        {"a change written at once",
         [] {},
         [&] {
             coordinator->mutate(set(b));
             coordinator->flush();
         },
         {a, b},
         {},
         0},
        {"a change taking over the journal of an earlier run",
         [&] {
             // The result of the write is true on failure, hence ASSERT_FALSE; the same goes for
             // the store write in the loop.
             ASSERT_FALSE(SyncJournalIO::write(QList<FavoritesOperation>{set(earlier)}, store, journal, fs));
         },
         [&] { coordinator->mutate(set(b)); },
         {a, earlier, b},
         {set(earlier), set(b)},
         0},
        {"the journal of an earlier run",
         [&] {
             ASSERT_FALSE(SyncJournalIO::write(QList<FavoritesOperation>{set(earlier)}, store, journal, fs));
         },
         [] {},
         {a, earlier},
         {set(earlier)},
         0},
        {"a damaged store", [&] { writeFile(store, "{damaged"); }, [] {}, {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(journal);
        // Removes the whole folder, so that a damaged store set aside in one case is not carried
        // into the next.
        QDir(QFileInfo(store).absolutePath()).removeRecursively();
        ASSERT_FALSE(SyncStoreIO::write(FavoritesStore{{a}}.toJson(), store, fs));
        events.clear();
        c.before();
        // Drops what the previous case left in memory; only the files prepared above reach the new
        // coordinator.
        start();
        const auto read = coordinator->readAhead();
        // The files are read here, not in readAhead(), which just hands out the function to call.
        // What happens in between is therefore missing from the result, and load() has to add it:
        // in the case "a change" the read holds "a" and the load must give "a" and "b".
        const SyncStoreEngine::Ahead ahead = read();
        c.between();
        const Coordinator::LoadResult loaded = coordinator->load(ahead);
        ASSERT_TRUE(loaded.loaded);
        EXPECT_EQ(loaded.store.favorites, c.loaded);
        EXPECT_EQ(journaled(), c.journal);
        EXPECT_EQ(eventsContaining(QStringLiteral("moved aside")), c.setAside);
        clock.runAll();
        // Later writes must not change the outcome. In the damaged case nothing is pending after
        // the file was moved aside, so no new store is written and stored() gives its marker
        // instead of a set of favorites.
        EXPECT_EQ(stored(), c.loaded.isEmpty() ? QSet<QString>{QStringLiteral("<state 0>")} : c.loaded);
    }
}
