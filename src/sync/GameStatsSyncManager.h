#pragma once

#include "core/Game.h"
#include "sync/StatsOperation.h"
#include "sync/StatsStore.h"
#include "sync/StatsSyncLogic.h"
#include "sync/SyncEnvironment.h"
#include "sync/SyncPeerFiles.h"
#include "sync/SyncStoreEngine.h"
#include "sync/SyncStoreReading.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <utility>

// The one door to the shared play statistics: this device writes only its own
// "devices/<id>/stats.json" in the shared folder and reads every other device's. Records launches
// and play time, clears statistics, brings library games into line with all devices' counters and
// pushes pending changes out at quit. GUI thread only, except the read `readReconcile` gives;
// never fails towards the caller (problems go to the log).
class GameStatsSyncManager {
  public:
    GameStatsSyncManager() = delete;

    inline static const QString storeFileName = QStringLiteral("stats.json");
    inline static const QString journalFileName = QStringLiteral("stats.pending.json");
    inline static const QString bootstrappedKey = QStringLiteral("zorvane_stats_sync_bootstrapped");
    // Where earlier builds kept a re-seed waiting for another device; taken over into this
    // device's document (see StatsClaim) and removed.
    inline static const QString claimKey = QStringLiteral("zorvane_stats_sync_claim");
    // What the library has taken in of the shared statistics (StatsSeen), kept with the
    // preferences so that a re-seed after the app data is lost can say it.
    inline static const QString seenKey = QStringLiteral("zorvane_stats_sync_seen");

    // One launch now; the game comes back with `openCount` and `lastOpened` updated.
    static Game recordLaunch(const Game& game);
    // Seconds of play (nothing below 1); the game comes back with `totalPlayTimeSeconds` updated.
    static Game recordPlaytime(qint64 seconds, const Game& game);
    // `recordLaunch` and `recordPlaytime` in steps, for stores too large for the GUI thread:
    // `prepare…` (GUI thread) makes the operation; `run` writes it with the store read afresh and
    // works out the game's counters (any thread, once, while this run's store lives); `finish`
    // (GUI thread, after `run`) takes the write in and gives the game. The files end as the
    // one-step calls leave them, except that the write is not debounced. The steps keep what the
    // store let go of: drop them away from the GUI thread.
    // While a clear is under way the counters `run` worked out may not be what the shared
    // statistics show once it is taken in: `settled` (GUI thread, after `run`) says whether they
    // are; while not, `recount` (GUI thread, once `clearsTakenIn` is finished) gives the step that
    // works them out again (any thread), and `settled` is asked again.
    struct Recording {
        std::function<void()> run;
        std::function<bool()> settled;
        std::function<std::function<void()>()> recount;
        std::function<Game()> finish;
    };
    static Recording prepareLaunch(const Game& game);
    static Recording preparePlaytime(qint64 seconds, const Game& game);
    // The steps as the window runs them: `run` and every recount on `pool`, then `finish`.
    static QCoro::Task<Game> count(Recording& steps, QThreadPool& pool);
    // Finished once no clear is under way (prepared and not yet taken in). GUI thread.
    static QFuture<void> clearsTakenIn();
    // The games, same order, with counters taken from the store; may seed the store.
    static QList<Game> reconcile(QList<Game> games);
    // `reconcile` in three steps, for lists too long to bring into line on the GUI thread: the
    // stores are read here; `Prepared::apply` works out the seed a list gives (when this device's
    // own data is not on disk; after it was lost, a re-seed is made claims) or the claims it
    // settles, and brings the list into line with the store as it is once that is recorded (any
    // thread; it keeps aside what the list takes in); `finishReconcile` records both.
    // `blocked`: the store could not be read; the list stays and nothing is recorded.
    struct Prepared {
        struct Applied {
            QList<Game> games;
            StatsOperation::Seed seed; // counters, claims made and claims settled
        };
        bool blocked = false;
        QString device;
        QDateTime now;
        StatsStore own;                               // this device's document as loaded
        QList<std::pair<QString, StatsStore>> others; // the other devices' documents, by id
        QList<StatsStore> olderBuilds;                // older builds' shared files
        QMap<QString, GameCounters> takenOver;        // this device's entries in older builds' files
        StatsSyncLogic::Seeding seeding = StatsSyncLogic::Seeding::none;
        QMap<QString, GameCounters> earlierClaim; // a claim an earlier build kept in the preferences
        std::optional<StatsSeen> seenBefore;      // what the library had taken in; none: not known

        // `keys`: the games' sync keys (SyncKeyList::of).
        Applied apply(QList<Game> games, const QStringList& keys) const;
        // The library's counters a re-seed claims.
        QMap<QString, GameCounters> claimed(const QList<Game>& games, const QStringList& keys) const;
    };
    static Prepared prepareReconcile();
    // `prepareReconcile` with the files read away from the GUI thread: `readReconcile` (GUI
    // thread) gives the read, to run on any thread; `prepareReconcile(reading)` takes what it
    // found in on the GUI thread, in the usual case without waiting for the disk.
    using Reading = SyncStoreReading<StatsStore>;
    static std::function<Reading()> readReconcile();
    static Prepared prepareReconcile(Reading reading);
    static void finishReconcile(const StatsOperation::Seed& seed);
    // Forgets these games' counters on every machine and writes at once. The games themselves
    // are the caller's to reset.
    static void clearStats(const QList<Game>& games);
    // `clearStats` in steps, for lists too long for the GUI thread: `prepareClear` (GUI thread)
    // starts it; `run` reads the stores, works the clear out and writes it (any thread, once, while
    // this run's store lives); `finish` takes the write in (GUI thread, after `run`). The files end
    // as `clearStats` leaves them; a launch or play time recorded after `prepareClear` counts
    // after the clear: until the clear is written, such records only join the journal (away from
    // the GUI thread) and no write of this device's file is made, and the clear's write takes
    // them in after it. The clear covers what it reads of the other devices' files.
    struct Clearing {
        std::function<void()> run;
        std::function<void()> finish;
    };
    static Clearing prepareClear(QList<Game> games);
    // The same with the games made by `run`, on its thread, by `makeGames`.
    static Clearing prepareClearOf(std::function<QList<Game>()> makeGames);
    // The counters of `before`'s key given to `after`'s key on every device's behalf, then
    // cleared under the old key unless `keepOld` (another game still has it); writes at once.
    // Nothing when the keys are equal or the store could not be read.
    static void moveStats(const Game& before, const Game& after, bool keepOld);
    // Writes pending changes now.
    static void flush();

    // Drops the current store coordinator; the next call builds one over `environment`, or over
    // the standard one when none is given. Tests use it to start a fresh "run".
    static void useEnvironment(std::optional<SyncEnvironment> environment);
};
