#pragma once

#include "core/Game.h"
#include "sync/FavoritesStore.h"
#include "sync/SyncEnvironment.h"
#include "sync/SyncFileState.h"
#include "sync/SyncPeerFiles.h"
#include "sync/SyncStoreEngine.h"
#include "sync/SyncStoreReading.h"

#include <QList>
#include <QSet>

#include <functional>
#include <optional>

// Shares the games' favorite flags: this device writes only its own
// "devices/<id>/favorites.json" in the shared folder and reads every other device's. GUI thread
// only, except the read `readReconcile` gives; never fails towards the caller (problems go to
// the log).
class GameFavoritesSyncManager {
  public:
    GameFavoritesSyncManager() = delete;

    inline static const QString storeFileName = QStringLiteral("favorites.json");
    inline static const QString journalFileName = QStringLiteral("favorites.pending.json");
    inline static const QString bootstrappedKey = QStringLiteral("zorvane_favorites_sync_bootstrapped");

    // Records that the game is, or no longer is, a favorite; journaled now, written shortly after.
    static void setFavorite(bool isFavorite, const Game& game);
    // `setFavorite` for each key whose flag among `games` (favorite when any of its games is)
    // differs from the merged favorites; every key when they cannot be read. Writes at once.
    static void setFavorites(const QList<Game>& games);
    // The games, same order, each with `favorite` set from the merged favorites.
    static QList<Game> reconcile(const QList<Game>& games);
    // `reconcile` in three steps, for lists too long to bring into line on the GUI thread: the
    // favorites are read here, brought into a list with `FavoritesSyncLogic::reconcile` on any
    // thread, and what the list contributed is recorded here with `finishReconcile`.
    // `blocked`: the store could not be read; the list stays.
    struct Prepared {
        bool blocked = false;
        FavoritesStore view;
        SyncFileStateKind kind = SyncFileStateKind::missing;
        bool bootstrapped = false;
    };
    static Prepared prepareReconcile();
    // `prepareReconcile` with the files read away from the GUI thread: `readReconcile` (GUI
    // thread) gives the read, to run on any thread; `prepareReconcile(reading)` takes what it
    // found in on the GUI thread, in the usual case without waiting for the disk.
    using Reading = SyncStoreReading<FavoritesStore>;
    static std::function<Reading()> readReconcile();
    static Prepared prepareReconcile(Reading reading);
    static void finishReconcile(const QSet<QString>& contribute);
    // Writes pending changes now.
    static void flush();

    // Drops the current store coordinator; the next call builds one over `environment`, or over
    // the standard one when none is given.
    static void useEnvironment(std::optional<SyncEnvironment> environment);
};
