/*
 * Checks play statistics kept per device: each device has its own stats.json under the shared
 * folder, and a shown total is the sum over those files. A launch, play time or clear goes into a
 * local journal and from there into this device's file on a timer, at a flush or at once; the
 * journal is gone when the store has taken it. Tests drive time and write failures through the
 * fixture's clock and file system, then compare the returned games with the JSON on disk. The
 * manager is used through static functions, so `useEnvironment` is what separates one test, or one
 * simulated run, from the next.
 */
#include "sync/GameStatsSyncManager.h"
#include "FrontEndFixture.h"
#include "support/LogRecorder.h"
#include "sync/StatsMerge.h"
#include "sync/StatsOperation.h"
#include "sync/StatsSyncLogic.h"
#include "sync/SyncFolderLayout.h"
#include "sync/SyncJournalIO.h"
#include "sync/SyncKeyList.h"
#include "sync/SyncStoreIO.h"

#include <QFile>
#include <QJsonDocument>

#include <thread>

using namespace std::chrono_literals;

namespace {

// Id of the second machine. Counts under it reach the disk only through `putDevice`, so finding
// them in this device's own file would mean the manager had copied foreign counts.
const QString elsewhere = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");

// Ties the static manager to the fixture's folders, clock and file system for the length of one
// test, and adds helpers that write and read the store and journal files directly, past the
// manager.
class GameStatsSyncManagerTest : public FrontEndFixture {
  protected:
    void SetUp() override
    {
        FrontEndFixture::SetUp();
        // Comes after the base set-up, since `environment()` is taken from the fixture's members.
        GameStatsSyncManager::useEnvironment(environment());
    }
    void TearDown() override
    {
        // Detached before the base is torn down, the reverse of `SetUp`, so that the static
        // manager does not outlive the environment it was given.
        GameStatsSyncManager::useEnvironment(std::nullopt);
        FrontEndFixture::TearDown();
    }

    QString storePath() const
    {
        return shared + QStringLiteral("/devices/") + device + QStringLiteral("/stats.json");
    }
    // Replaces the whole stats file of device `id`, as a sync tool would when that machine's file
    // arrives. Tests call it again during a run to imitate a change made elsewhere.
    void putDevice(const QString& id, const StatsStore& store)
    {
        writeFile(shared + QStringLiteral("/devices/") + id + QStringLiteral("/stats.json"),
                  QJsonDocument(store.toJson()).toJson());
    }
    QString journalPath() const { return journals + QStringLiteral("/stats.pending.json"); }
    void putStore(const StatsStore& store) { writeFile(storePath(), QJsonDocument(store.toJson()).toJson()); }
    // A run on this device's store `own`, with no journal and no local copy left from the last.
    void newRun(const StatsStore& own)
    {
        QFile::remove(journalPath());
        QDir(copies).removeRecursively();
        putStore(own);
    }
    // Reads the file anew, so it shows what was written and not what the manager holds in memory.
    // A missing or unusable store fails the expectation, with the kind of state printed, and gives
    // an empty store so the caller can go on without touching an empty optional.
    StatsStore storeOnDisk()
    {
        const auto state = SyncStoreIO::read<StatsStore>(storePath(), fs);
        EXPECT_TRUE(state.value) << int(state.kind);
        return state.value.value_or(StatsStore());
    }
    // The operations still waiting for the store, as the journal file has them. A test that
    // expects one checks the size first, because `first()` on an empty list is not allowed.
    QList<StatsOperation> journaled()
    {
        return SyncJournalIO::read<StatsOperation>(journalPath(), fs).operations;
    }
};

} // namespace

TEST_F(GameStatsSyncManagerTest, LaunchAddsToWhatOtherMachinesRecorded)
{
    const Game zelda = game("Zelda");
    StatsStore store;
    // Only the other machine has a record of the game: 3 launches, the last a day or more in the
    // past. The launch below must give 3 + 1 = 4 and take over `lastOpened`.
    store.games[zelda.statsSyncKey()].openCounts = {{elsewhere, 3}};
    store.games[zelda.statsSyncKey()].lastOpened = {{elsewhere, utc("2025-03-09T08:00:00Z")}};
    putDevice(elsewhere, store);

    // The returned game already has the new totals although the store is not written yet; that
    // happens when the clock reaches the delayed write further down.
    const Game launched = GameStatsSyncManager::recordLaunch(zelda);
    EXPECT_EQ(launched.openCount, 4);
    EXPECT_EQ(launched.lastOpened, now);
    EXPECT_EQ(launched.titolo, zelda.titolo);

    const auto operations = journaled();
    ASSERT_EQ(operations.size(), 1);
    // `std::get` throws if the journal holds another kind of operation, so this line also checks
    // that a launch was recorded as a launch.
    const auto& op = std::get<StatsOperation::Launch>(operations.first().value);
    EXPECT_EQ(op.key, zelda.statsSyncKey());
    EXPECT_EQ(op.device, device);
    EXPECT_EQ(op.at, now);
    // 36 characters is a UUID with its hyphens and without braces. The id is what lets a journal
    // entry be recognised as already applied, so its form has to stay the same.
    EXPECT_EQ(op.id.size(), 36);
    EXPECT_EQ(op.id, op.id.toUpper());

    // Lets the delayed write come due. After it the journal file must be gone, or the launch would
    // still be waiting to be applied.
    clock.advance(500ms);
    // This device writes only its own launches, into its own file.
    EXPECT_EQ(storeOnDisk().games.value(zelda.statsSyncKey()).openCounts,
              (QMap<QString, qint64>{{device, 1}}));
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}

TEST_F(GameStatsSyncManagerTest, LaunchTakesTheStoreTotalsEvenBelowTheLocalCount)
{
    // The local 10 launches and 500 seconds are not in the store, and no reconcile has seeded
    // them. The totals come from the store alone: 1 launch, then 30 seconds, not 11 and 530.
    const Game played = game("Contra", 10, 500);
    EXPECT_EQ(GameStatsSyncManager::recordLaunch(played).openCount, 1);
    EXPECT_EQ(GameStatsSyncManager::recordPlaytime(30, played).totalPlayTimeSeconds, 30);
}

TEST_F(GameStatsSyncManagerTest, PlaytimeIsTheSumOverAllMachines)
{
    // The local 10 seconds are left out for the same reason: 1000 from the other machine and 60
    // from here make 1060. The store has no launches of this game, so the open count and last
    // opening stay as given.
    const Game zelda = game("Zelda", 1, 10);
    StatsStore store;
    store.games[zelda.statsSyncKey()].playSeconds = {{elsewhere, 1000}};
    putDevice(elsewhere, store);
    const Game played = GameStatsSyncManager::recordPlaytime(60, zelda);
    EXPECT_EQ(played.totalPlayTimeSeconds, 1060);
    EXPECT_EQ(played.openCount, 1);
    EXPECT_EQ(played.lastOpened, zelda.lastOpened);
}

TEST_F(GameStatsSyncManagerTest, PlaytimeBelowOneSecondRecordsNothing)
{
    const Game zelda = game("Zelda", 1, 10);
    // Zero and negative times take the early way out: the game comes back with its 10 seconds,
    // nothing is journaled and no write is scheduled.
    for (const qint64 seconds : {0, -5}) {
        const Game same = GameStatsSyncManager::recordPlaytime(seconds, zelda);
        EXPECT_EQ(same.totalPlayTimeSeconds, 10);
    }
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(GameStatsSyncManagerTest, UnavailableSharedFolderCountsLocallyAndKeepsTheJournal)
{
    // The folder is not created here, which makes it look like a network share that is not
    // connected.
    const QString unplugged = dir.filePath(QStringLiteral("NAS/Zorvane Saves"));
    AppPrefs::setValue(SharedSavesFolder::preferenceKey, unplugged);
    const Game zelda = game("Zelda", 5);
    const Game launched = GameStatsSyncManager::recordLaunch(zelda);
    // With no store to take totals from, the launch is added to the game's own count: 5 + 1 = 6.
    EXPECT_EQ(launched.openCount, 6);
    EXPECT_EQ(launched.lastOpened, now);
    EXPECT_EQ(GameStatsSyncManager::reconcile({zelda}).first().openCount, 5); // blocked: unchanged
    // Neither a flush nor the retries run by the clock may create the missing folder, since its
    // path could belong to a volume that is just away. The bootstrapped preference must stay unset
    // too, or this device's history would not be contributed once the folder is back.
    GameStatsSyncManager::flush();
    clock.runAll();
    EXPECT_FALSE(QFileInfo::exists(unplugged));
    EXPECT_FALSE(AppPrefs::contains(GameStatsSyncManager::bootstrappedKey));
    ASSERT_EQ(journaled().size(), 1);

    // Next run, folder back: the launch reaches the store.
    QDir().mkpath(unplugged);
    // A new environment plays the part of a restart: the launch has to come back from the journal
    // file, not from memory.
    GameStatsSyncManager::useEnvironment(environment());
    GameStatsSyncManager::flush();
    const auto state = SyncStoreIO::read<StatsStore>(
        unplugged + QStringLiteral("/devices/") + device + QStringLiteral("/stats.json"), fs);
    ASSERT_TRUE(state.value);
    // Just the journaled launch arrives. The 5 earlier ones are left to a reconcile, which is
    // where local history is seeded.
    EXPECT_EQ(state.value->games.value(zelda.statsSyncKey()).openCounts.value(device), 1);
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}

TEST_F(GameStatsSyncManagerTest, EventsGoToTheGeneralLogAtErrorLevel)
{
    LogRecorder log;
    // Makes the write of the store fail, so the flush below has something to report. One failed
    // write must give exactly one log entry.
    fs.unwritable.insert(storePath());
    GameStatsSyncManager::recordLaunch(game("Zelda"));
    GameStatsSyncManager::flush();
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries()[0].type, QtCriticalMsg);
    EXPECT_EQ(log.entries()[0].category, QStringLiteral("com.zorvane.general"));
    EXPECT_EQ(log.entries()[0].text,
              QStringLiteral("⚠️ [StatsSync] Failed to write stats.json: No space left on device"));
}

TEST_F(GameStatsSyncManagerTest, ClearStatsRecordsEachKeyOnceAndWritesAtOnce)
{
    // `a` and `b` have different keys, while `twin` has the key of `a`: letter case and the
    // exclamation mark do not count. Three games therefore stand for two keys.
    const Game a = game("Street Fighter II");
    const Game b = game("street fighter 2");
    const Game twin = game("STREET FIGHTER II!");
    GameStatsSyncManager::recordLaunch(a);
    GameStatsSyncManager::recordLaunch(b);
    clock.advance(500ms);
    ASSERT_EQ(storeOnDisk().games.size(), 2);

    // Passed out of order and with a duplicate on purpose. The map of clears would hide both,
    // which is why the order and the single mention are checked again in the journal below.
    GameStatsSyncManager::clearStats({b, a, twin});
    EXPECT_EQ(storeOnDisk().clears.keys(), (QStringList{b.statsSyncKey(), a.statsSyncKey()}));
    // The two ids are those of the launches; the clear adds none to the list.
    EXPECT_EQ(storeOnDisk().applied->size(), 2);
    const QList<Game> shown = GameStatsSyncManager::reconcile({a, b});
    EXPECT_EQ(shown[0].openCount, 0);
    EXPECT_EQ(shown[1].openCount, 0);
    // A clear does not wait for the delay: no journal is left and no write is scheduled, though
    // the clock has not moved since the call.
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
    EXPECT_EQ(clock.pending(), 0u);

    // The keys, once each, in ascending order: checked through the journal of a blocked store.
    fs.unwritable.insert(storePath());
    // The store refuses the write, so the clear stays in the journal, where its key list can be
    // read as it was recorded. The key with "2" sorts before the one with "ii".
    GameStatsSyncManager::clearStats({b, a, twin});
    ASSERT_EQ(journaled().size(), 1);
    EXPECT_EQ(std::get<StatsOperation::Clear>(journaled().first().value).keys,
              (QStringList{b.statsSyncKey(), a.statsSyncKey()}));
}

TEST_F(GameStatsSyncManagerTest, ClearStatsOfNothingTouchesNothing)
{
    // With no keys the call returns before it reads a file, so even a store that does not exist
    // yet is not created.
    GameStatsSyncManager::clearStats({});
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    EXPECT_EQ(fs.calls(FaultyFileSystem::Op::read), 0);
}

TEST_F(GameStatsSyncManagerTest, ReconcileWithAMissingStoreSeedsAndWritesAtOnce)
{
    // One game with history and one without: the seed takes in the first and skips the second, so
    // unplayed games do not fill the store.
    const QList<Game> games{game("Zelda", 3, 120), game("Unplayed")};
    const QList<Game> result = GameStatsSyncManager::reconcile(games);
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0].openCount, 3); // local values stay
    EXPECT_TRUE(AppPrefs::boolean(GameStatsSyncManager::bootstrappedKey, false));
    const StatsStore store = storeOnDisk();
    EXPECT_EQ(store.games.keys(), QStringList{games[0].statsSyncKey()});
    EXPECT_EQ(store.games.value(games[0].statsSyncKey()).playSeconds.value(device), 120);
    // Seeded counters come from the game list and not from journaled operations, so the store has
    // no list of applied ids at all.
    EXPECT_FALSE(store.applied);
}

TEST_F(GameStatsSyncManagerTest, FirstReconcileContributesThisDevicesHistory)
{
    // The local history, 1 launch of one game and 10 of the other, has not been shared. Added to
    // the 7 from elsewhere it gives 8 and 10.
    const Game known = game("Zelda", 1, 1);
    const Game local = game("Contra", 10, 600);
    StatsStore store;
    store.games[known.statsSyncKey()].openCounts = {{elsewhere, 7}};
    putDevice(elsewhere, store);

    // The first reconcile adds this device's history to the other's.
    QList<Game> result = GameStatsSyncManager::reconcile({known, local});
    EXPECT_EQ(result[0].openCount, 8);
    EXPECT_EQ(result[1].openCount, 10);
    EXPECT_EQ(storeOnDisk().games.value(local.statsSyncKey()).openCounts.value(device), 10);

    // From then on the store has it, and a later launch counts on from there.
    result = GameStatsSyncManager::reconcile(result);
    EXPECT_EQ(result[1].openCount, 10);
    EXPECT_EQ(GameStatsSyncManager::recordLaunch(result[1]).openCount, 11);
}

TEST_F(GameStatsSyncManagerTest, ReconcileOfNothingWithAUsableStoreSetsThePreferenceOnly)
{
    // An own store on disk, though empty, counts as usable. There is nothing to contribute, so the
    // preference is set without a write to the file.
    putStore(StatsStore());
    EXPECT_TRUE(GameStatsSyncManager::reconcile({}).isEmpty());
    EXPECT_TRUE(AppPrefs::boolean(GameStatsSyncManager::bootstrappedKey, false));
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
    EXPECT_EQ(fs.writes(storePath()), 0);
}

TEST_F(GameStatsSyncManagerTest, ReconcileWithABlockedStoreReturnsTheGamesAsGiven)
{
    writeFile(storePath(), "{damaged");
    // The file cannot be parsed and cannot be moved out of the way either, so the store is
    // blocked. The damaged bytes must stay as they are, because overwriting them would destroy
    // what might still be recovered.
    fs.unmovable.insert(storePath());
    const QList<Game> games{game("Zelda", 3, 120)};
    const QList<Game> result = GameStatsSyncManager::reconcile(games);
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0].openCount, 3);
    EXPECT_FALSE(result[0].lastOpened);
    // Left unset so that a later reconcile, with a working store, still contributes the local
    // history.
    EXPECT_FALSE(AppPrefs::contains(GameStatsSyncManager::bootstrappedKey));
    EXPECT_EQ(readFile(storePath()), QByteArray("{damaged"));
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}

// The three-step form gives the list and the store file `reconcile` gives, the seeding included.
TEST_F(GameStatsSyncManagerTest, ThreeStepReconcileMatchesTheOneStepForm)
{
    const Game known = game("Zelda", 1, 1);
    const Game unplayed = game("Unplayed");
    StatsStore others;
    others.games[known.statsSyncKey()].openCounts = {{elsewhere, 7}};
    // `seeds` is the expected result of `apply`. It follows from two things: the device has no
    // store file of its own, and at least one listed game has counters.
    struct Case {
        const char* name;
        bool ownStoreOnDisk;
        QList<Game> games;
        bool seeds; // the list's own counters seed the store
    };
    // In the first case `known` has local counters, yet the existing empty store rules out
    // seeding. In the second the store is missing, but an unplayed game gives nothing to seed.
    const QList<Case> cases{
        {"a store on disk", true, {known, unplayed}, false},
        {"no store, nothing played", false, {unplayed}, false},
        {"no store, a played game", false, {known, unplayed}, true},
    };
    struct Outcome {
        QList<Game> games;
        std::optional<StatsStore> store;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the disk and the preference back to the same start before either form runs. The
        // local copy has to go as well as the store, or the second run could find what the first
        // one left. The environment is set last, when the files are in place.
        const auto run = [&](const std::function<QList<Game>()>& reconcile) {
            QFile::remove(storePath());
            QFile::remove(SyncFolderLayout::copyFile(copies, device, GameStatsSyncManager::storeFileName));
            AppPrefs::remove(GameStatsSyncManager::bootstrappedKey);
            putDevice(elsewhere, others);
            if (c.ownStoreOnDisk)
                putStore(StatsStore());
            GameStatsSyncManager::useEnvironment(environment());
            // The members of a braced list are evaluated from left to right, so the store is read
            // after `reconcile` has done its writing.
            Outcome outcome{reconcile(), SyncStoreIO::read<StatsStore>(storePath(), fs).value};
            EXPECT_TRUE(AppPrefs::boolean(GameStatsSyncManager::bootstrappedKey, false));
            return outcome;
        };
        const Outcome threeSteps = run([&] {
            const GameStatsSyncManager::Prepared prepared = GameStatsSyncManager::prepareReconcile();
            EXPECT_FALSE(prepared.blocked);
            // `apply` works on the prepared totals and hands back the seed separately;
            // `finishReconcile` then takes that seed to the store.
            GameStatsSyncManager::Prepared::Applied applied =
                prepared.apply(c.games, SyncKeyList::of(c.games));
            EXPECT_EQ(!applied.seed.isEmpty(), c.seeds);
            GameStatsSyncManager::finishReconcile(applied.seed);
            return applied.games;
        });
        const Outcome oneStep = run([&] { return GameStatsSyncManager::reconcile(c.games); });
        ASSERT_EQ(threeSteps.games.size(), oneStep.games.size());
        for (qsizetype i = 0; i < oneStep.games.size(); ++i) {
            EXPECT_EQ(threeSteps.games[i].openCount, oneStep.games[i].openCount);
            EXPECT_EQ(threeSteps.games[i].totalPlayTimeSeconds, oneStep.games[i].totalPlayTimeSeconds);
            EXPECT_EQ(threeSteps.games[i].lastOpened, oneStep.games[i].lastOpened);
        }
        // Compares optionals: two missing files are equal, a missing and an empty one are not.
        EXPECT_EQ(threeSteps.store, oneStep.store);
        // A file exists afterwards only if it was there before or a seed was written, so the case
        // with nothing played leaves none behind.
        EXPECT_EQ(threeSteps.store.has_value(), c.ownStoreOnDisk || c.seeds);
        if (c.seeds) {
            // 1 local launch and 7 from the other device.
            EXPECT_EQ(threeSteps.games[0].openCount, 8); // the seed and the other device's counts
        }
    }
}

TEST_F(GameStatsSyncManagerTest, FlushWithNothingPendingTouchesNoFile)
{
    // The store is there and usable, so the zero reads show that the flush stops at the empty
    // journal and not at a missing file.
    putStore(StatsStore());
    GameStatsSyncManager::flush();
    EXPECT_EQ(fs.calls(FaultyFileSystem::Op::read), 0);
    EXPECT_EQ(fs.writes(), 0);
}

// The files are read away from the GUI thread; what the GUI thread records before the read is
// taken in counts, written at once or not.
TEST_F(GameStatsSyncManagerTest, ChangesMadeWhileTheFilesAreReadElsewhereCount)
{
    const Game zelda = game("Zelda", 3, 100);
    // `between` runs after the files are read and before the result is taken in; `opens` and
    // `seconds` are the totals expected from both the returned game and the store.
    struct Case {
        const char* name;
        std::function<void()> between;
        qint64 opens;
        qint64 seconds;
    };
    // Starting from 3 launches and 100 seconds: 60 more seconds give 160, a launch gives 4, a
    // clear gives 0 and 0. The launch is the delicate case, since its flush has changed the file
    // after it was read: the old reading must neither lose it nor bring it in twice.
    const QList<Case> cases{
        {"nothing", [] {}, 3, 100},
        {"play time", [&] { GameStatsSyncManager::recordPlaytime(60, zelda); }, 3, 160},
        {"a launch written at once",
         [&] {
             GameStatsSyncManager::recordLaunch(zelda);
             GameStatsSyncManager::flush();
         },
         4, 100},
        {"a clear", [&] { GameStatsSyncManager::clearStats({zelda}); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatsStore own;
        own.games[zelda.statsSyncKey()].openCounts = {{device, 3}};
        own.games[zelda.statsSyncKey()].playSeconds = {{device, 100}};
        newRun(own);
        // Marks the history as contributed, so the game's own 3 and 100 are not seeded on top of
        // the same numbers in the store.
        AppPrefs::setValue(GameStatsSyncManager::bootstrappedKey, true);
        GameStatsSyncManager::useEnvironment(environment());

        // The first call, on the GUI thread, gives a function that does the reading. Here it is
        // called straight away on the same thread, which is enough to fix the reading before
        // `between` changes anything.
        GameStatsSyncManager::Reading reading = GameStatsSyncManager::readReconcile()();
        c.between();
        const GameStatsSyncManager::Prepared prepared =
            GameStatsSyncManager::prepareReconcile(std::move(reading));
        ASSERT_FALSE(prepared.blocked);
        const QList<Game> games{zelda};
        const GameStatsSyncManager::Prepared::Applied applied = prepared.apply(games, SyncKeyList::of(games));
        EXPECT_TRUE(applied.seed.isEmpty());
        // A cleared game may have no count at all, so absent and zero are taken as equal.
        EXPECT_EQ(applied.games[0].openCount.value_or(0), c.opens);
        EXPECT_EQ(applied.games[0].totalPlayTimeSeconds.value_or(0), c.seconds);
        GameStatsSyncManager::flush();
        // A clear leaves the old counters in the file beside it. `visible` takes off what the
        // clear covers, so the comparison is with what would be shown.
        const GameCounters stored = StatsMerge::visible(storeOnDisk()).games.value(zelda.statsSyncKey());
        EXPECT_EQ(stored.totalOpenCount(), c.opens);
        EXPECT_EQ(stored.totalPlaySeconds(), c.seconds);
    }
}

// The clear made in steps (its files read, worked out and written away from the GUI thread)
// leaves the store, its copy and the journal as the one-step clear does, pending changes included.
TEST_F(GameStatsSyncManagerTest, ClearInStepsWritesWhatTheOneStepClearWrites)
{
    const Game zelda = game("Zelda");
    const Game mario = game("Mario");
    StatsStore other;
    other.games[zelda.statsSyncKey()].openCounts = {{elsewhere, 2}};
    const QString copy = SyncFolderLayout::copyFile(copies, device, GameStatsSyncManager::storeFileName);
    // The launch and play-time ids are new each run: compared by count.
    const auto withoutIds = [this](const QString& path) {
        StatsStore store = SyncStoreIO::read<StatsStore>(path, fs).value.value_or(StatsStore());
        const qsizetype applied = store.applied ? store.applied->size() : -1;
        store.applied.reset();
        return std::pair{store, applied};
    };
    struct Files {
        std::pair<StatsStore, qsizetype> store;
        std::pair<StatsStore, qsizetype> copy;
        bool journal = true;
        size_t scheduled = 1;
    };
    const auto run = [&](const std::function<void()>& clear) {
        StatsStore own;
        own.games[zelda.statsSyncKey()].openCounts = {{device, 3}};
        newRun(own);
        putDevice(elsewhere, other);
        GameStatsSyncManager::useEnvironment(environment());
        GameStatsSyncManager::reconcile({zelda, mario});
        // Recorded while another clear is worked out, the play time stays pending: not written yet.
        const GameStatsSyncManager::Clearing another = GameStatsSyncManager::prepareClear({});
        GameStatsSyncManager::recordPlaytime(60, mario);
        another.finish();
        EXPECT_EQ(clock.pending(), 1u);
        clear();
        return Files{withoutIds(storePath()), withoutIds(copy), QFileInfo::exists(journalPath()),
                     clock.pending()};
    };
    const Files oneStep = run([&] { GameStatsSyncManager::clearStats({zelda, mario}); });
    const Files steps = run([&] {
        const GameStatsSyncManager::Clearing clearing = GameStatsSyncManager::prepareClear({zelda, mario});
        // An ASSERT leaves just the lambda, which must return void for it to compile. Calling an
        // empty `run` or `finish` would throw, so both are checked beforehand.
        ASSERT_TRUE(clearing.run && clearing.finish);
        clearing.run();
        clearing.finish();
    });
    // Mario has no play apart from the 60 pending seconds, so its clear shows that pending changes
    // were taken in before the clear was worked out. The single applied id is that of the same
    // play time.
    EXPECT_EQ(oneStep.store.first.clears.size(), 2);
    EXPECT_EQ(oneStep.store.second, 1);
    EXPECT_EQ(steps.store, oneStep.store);
    EXPECT_EQ(steps.copy, oneStep.copy);
    EXPECT_FALSE(steps.journal);
    EXPECT_EQ(steps.journal, oneStep.journal);
    EXPECT_EQ(steps.scheduled, oneStep.scheduled);
}

// What is recorded here, or changes in another device's file, while the clear is worked out
// elsewhere counts after the clear.
TEST_F(GameStatsSyncManagerTest, ChangesMadeWhileAClearIsWorkedOutElsewhereCount)
{
    const Game zelda = game("Zelda");
    // Counts of other lengths, so the file is seen to change.
    const auto putOther = [&](qint64 opens) {
        StatsStore other;
        other.games[zelda.statsSyncKey()].openCounts = {{elsewhere, opens}};
        putDevice(elsewhere, other);
    };
    // `beforeRun` happens between preparing the clear and reading the files, `afterRun` between
    // writing them and taking the result in. `lastOpened` tells whether a last opening is still
    // shown at the end.
    struct Case {
        const char* name;
        std::function<void()> beforeRun;
        std::function<void()> afterRun;
        qint64 opens;
        qint64 seconds;
        bool lastOpened;
    };
    const auto launch = [&] { GameStatsSyncManager::recordLaunch(zelda); };
    // What this device records after `prepareClear` counts whenever it happens. For the other
    // device the moment of reading decides: if its file goes from 2 to 12 after the read, the
    // clear covers 2 and 10 remain; if before, the clear covers all 12 and 0 remain.
    const QList<Case> cases{
        {"nothing", [] {}, [] {}, 0, 0, false},
        {"a launch before the files are read", launch, [] {}, 1, 0, true},
        {"a launch after they are written", [] {}, launch, 1, 0, true},
        {"play time", [] {}, [&] { GameStatsSyncManager::recordPlaytime(45, zelda); }, 0, 45, false},
        {"another device's launches after the read", [] {}, [&] { putOther(12); }, 10, 0, false},
        {"another device's launches before the read", [&] { putOther(12); }, [] {}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatsStore own;
        own.games[zelda.statsSyncKey()].openCounts = {{device, 3}};
        own.games[zelda.statsSyncKey()].playSeconds = {{device, 100}};
        newRun(own);
        putOther(2);
        AppPrefs::setValue(GameStatsSyncManager::bootstrappedKey, true);
        GameStatsSyncManager::useEnvironment(environment());
        // Lets the manager take in the other device's 2 launches, so that the later 12 is a change
        // from something it has already seen.
        GameStatsSyncManager::reconcile({zelda});

        const GameStatsSyncManager::Clearing clearing = GameStatsSyncManager::prepareClear({zelda});
        // Launches recorded from here on are dated a minute after the clear was prepared, so their
        // last opening is not mistaken for one the clear covers.
        now = now.addSecs(60);
        c.beforeRun();
        clearing.run();
        c.afterRun();
        clearing.finish();
        GameStatsSyncManager::flush();
        EXPECT_FALSE(QFileInfo::exists(journalPath()));
        // A second reconcile reads the totals back after the flush, so the numbers come from the
        // finished files and not from a result computed midway.
        const Game shown = GameStatsSyncManager::reconcile({zelda}).constFirst();
        EXPECT_EQ(shown.openCount.value_or(0), c.opens);
        EXPECT_EQ(shown.totalPlayTimeSeconds.value_or(0), c.seconds);
        EXPECT_EQ(shown.lastOpened.has_value(), c.lastOpened);
        // Sets the time back so that the added minute does not pile up from case to case.
        now = utc("2025-03-10T12:00:00Z");
    }
}

// A store that cannot be used away from the GUI thread is cleared in the usual way when the
// clear is taken in.
TEST_F(GameStatsSyncManagerTest, AClearTheStoreKeepsFromBeingWrittenElsewhereIsJournaled)
{
    const Game zelda = game("Zelda");
    // Gives the clear something to act on: a reset of games nobody played writes nothing and would
    // leave the journal empty.
    GameStatsSyncManager::recordLaunch(zelda);
    GameStatsSyncManager::flush();
    fs.unwritable.insert(storePath());
    const GameStatsSyncManager::Clearing clearing = GameStatsSyncManager::prepareClear({zelda});
    // The write fails here, on what would be the other thread. `finish` has to notice this and
    // record the clear in the journal, otherwise the user's reset would be lost.
    clearing.run();
    clearing.finish();
    ASSERT_EQ(journaled().size(), 1);
    EXPECT_EQ(std::get<StatsOperation::Clear>(journaled().first().value).keys,
              QStringList{zelda.statsSyncKey()});
    fs.unwritable.clear();
    // The store can be written again, and moving the clock by the retry delay is enough: the
    // waiting clear goes through without another call to the manager.
    clock.advance(SyncStoreEngine::retryDelay);
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
    EXPECT_EQ(storeOnDisk().clears.keys(), QStringList{zelda.statsSyncKey()});
}

// Launches and play time recorded in steps, their writes made on another thread: once the
// journal is taken over they are written at once, in any order of running, each counted once.
TEST_F(GameStatsSyncManagerTest, RecordingsInStepsAreWrittenAtOnceInAnyOrder)
{
    const Game zelda = game("Zelda");
    // Joins before returning, so the steps run on other threads but strictly one after the other.
    // The cases test their order, not two of them at the same time.
    const auto onAnotherThread = [](const std::function<void()>& step) {
        std::thread worker(step);
        worker.join();
    };
    struct Case {
        const char* name;
        bool secondRunsFirst;
        bool secondFinishesFirst;
    };
    const QList<Case> cases{
        {"one after the other", false, false},
        {"the second runs first", true, false},
        {"the second runs and finishes first", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newRun(StatsStore());
        StatsStore others;
        others.games[zelda.statsSyncKey()].openCounts = {{elsewhere, 3}};
        putDevice(elsewhere, others);
        AppPrefs::setValue(GameStatsSyncManager::bootstrappedKey, true);
        GameStatsSyncManager::useEnvironment(environment());
        GameStatsSyncManager::reconcile({zelda});

        // Both are prepared before either runs, so their order of recording is fixed: the launch,
        // then the play time. The cases change only the order of running and finishing.
        GameStatsSyncManager::Recording launch = GameStatsSyncManager::prepareLaunch(zelda);
        GameStatsSyncManager::Recording play = GameStatsSyncManager::preparePlaytime(45, zelda);
        if (c.secondRunsFirst) {
            onAnotherThread(play.run);
            onAnotherThread(launch.run);
        } else {
            onAnotherThread(launch.run);
            onAnotherThread(play.run);
        }
        // `play.finish()` is called once in each case: here if the second finishes first,
        // otherwise in the expectation after the launch.
        const Game played = c.secondFinishesFirst ? play.finish() : Game();
        const Game launched = launch.finish();
        EXPECT_EQ(launched.openCount, 4);
        EXPECT_EQ(launched.lastOpened, now);
        EXPECT_EQ((c.secondFinishesFirst ? played : play.finish()).totalPlayTimeSeconds, 45);

        // Nothing left to write later.
        EXPECT_EQ(clock.pending(), 0u);
        EXPECT_FALSE(QFileInfo::exists(journalPath()));
        // The own file has 1 launch and 45 seconds; the 3 launches from elsewhere are part of the
        // shown 4 but must not be written here.
        const GameCounters stored = storeOnDisk().games.value(zelda.statsSyncKey());
        EXPECT_EQ(stored.openCounts, (QMap<QString, qint64>{{device, 1}}));
        EXPECT_EQ(stored.playSeconds, (QMap<QString, qint64>{{device, 45}}));
        // One more flush would show an entry that was written and still kept as pending, as the
        // launch would then become 2.
        GameStatsSyncManager::flush();
        EXPECT_EQ(storeOnDisk().games.value(zelda.statsSyncKey()).openCounts,
                  (QMap<QString, qint64>{{device, 1}}));
    }
}

// A reset of the whole library leaves one clear per game anyone played; a reset of games nobody
// played writes nothing; a store an earlier build left with a clear for every game shrinks at
// its next write.
TEST_F(GameStatsSyncManagerTest, AResetKeepsTheStoreToThePlayedGames)
{
    QList<Game> library;
    for (int i = 0; i < 200; ++i)
        library.append(game(QStringLiteral("Game %1").arg(i)));
    QList<Game> unplayed;
    for (qsizetype i = 0; i < library.size(); ++i) {
        // Launches games 0, 20, 40 and so on up to 180: 10 of the 200. The other 190 go to
        // `unplayed`.
        if (i % 20 == 0)
            library[i] = GameStatsSyncManager::recordLaunch(library[i]);
        else
            unplayed.append(library[i]);
    }
    StatsStore other;
    // Game 1 was played on the other machine only. It needs a clear as well, though this device
    // has no counters for it.
    other.games[library[1].statsSyncKey()].playSeconds = {{elsewhere, 30}};
    putDevice(elsewhere, other);

    const GameStatsSyncManager::Clearing clearing = GameStatsSyncManager::prepareClear(library);
    clearing.run();
    clearing.finish();
    StatsStore stored = storeOnDisk();
    // 10 games launched here and 1 played elsewhere make 11 clears for a library of 200. The
    // store's own counters stay at 10 games, as the clear does not remove them.
    EXPECT_EQ(stored.clears.size(), 11);
    EXPECT_EQ(stored.games.size(), 10);
    EXPECT_FALSE(QFileInfo::exists(journalPath()));

    const int writes = fs.writes(storePath());
    // `unplayed` begins with games 1 and 2; leaving out the first two skips game 1, which was
    // played elsewhere. What remains has no play on either machine, so the store must not be
    // written even once.
    GameStatsSyncManager::clearStats(unplayed.mid(2));
    EXPECT_EQ(fs.writes(storePath()), writes);
    EXPECT_FALSE(QFileInfo::exists(journalPath()));

    // Adds a clear that covers nothing, a count of 0 for this device, for the 189 games without
    // one, so the store has 200 clears.
    StatsStore bloated = stored;
    for (const Game& g : library) {
        if (!bloated.clears.contains(g.statsSyncKey()))
            bloated.clears.insert(g.statsSyncKey(), StatsClear{now, {{device, 0}}, {}});
    }
    newRun(bloated);
    const qint64 bloatedSize = QFileInfo(storePath()).size();
    GameStatsSyncManager::useEnvironment(environment());
    // Game 2 has one of those empty clears. The launch forces a write, and during it the 189 are
    // dropped and the 11 that cover real play stay.
    GameStatsSyncManager::recordLaunch(library[2]);
    GameStatsSyncManager::flush();
    stored = storeOnDisk();
    EXPECT_EQ(stored.clears.size(), 11);
    EXPECT_LT(QFileInfo(storePath()).size(), bloatedSize / 4);
    // The launch is still counted as 1: dropping the empty clear neither hides it nor brings back
    // older counts.
    EXPECT_EQ(GameStatsSyncManager::reconcile({library[2]})[0].openCount, 1);
}
