#pragma once

#include "core/Game.h"
#include "sync/StatsStore.h"
#include "sync/SyncEnvironment.h"

#include <QList>

#include <optional>

// The one door to the shared play statistics: this device writes only its own
// "devices/<id>/stats.json" in the shared folder and reads every other device's. Records launches
// and play time, clears statistics, brings library games into line with all devices' counters and
// pushes pending changes out at quit. GUI thread only; never fails towards the caller (problems
// go to the log).
class GameStatsSyncManager {
  public:
    GameStatsSyncManager() = delete;

    inline static const QString storeFileName = QStringLiteral("stats.json");
    inline static const QString journalFileName = QStringLiteral("stats.pending.json");
    inline static const QString bootstrappedKey = QStringLiteral("zorvane_stats_sync_bootstrapped");

    // One launch now; the game comes back with `openCount` and `lastOpened` updated.
    static Game recordLaunch(const Game& game);
    // Seconds of play (nothing below 1); the game comes back with `totalPlayTimeSeconds` updated.
    static Game recordPlaytime(qint64 seconds, const Game& game);
    // The games, same order, with counters taken from the store; may seed the store.
    static QList<Game> reconcile(const QList<Game>& games);
    // `reconcile` of `games` in two steps, for lists too long to bring into line on the GUI
    // thread: the store is read here, and the view returned is applied with
    // `StatsSyncLogic::apply` on any thread. None when the store has to be seeded from the list
    // first: `reconcile` does that. `blocked`: the store could not be read; the list stays.
    struct Prepared {
        bool blocked = false;
        StatsStore view;
    };
    static std::optional<Prepared> prepareReconcile(const QList<Game>& games);
    // Forgets these games' counters on every machine and writes at once. The games themselves
    // are the caller's to reset.
    static void clearStats(const QList<Game>& games);
    // Writes pending changes now.
    static void flush();

    // Drops the current store coordinator; the next call builds one over `environment`, or over
    // the standard one when none is given. Tests use it to start a fresh "run".
    static void useEnvironment(std::optional<SyncEnvironment> environment);
};
