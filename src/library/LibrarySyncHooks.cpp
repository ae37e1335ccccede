#include "library/LibrarySyncHooks.h"

#include "sync/FavoritesSyncLogic.h"
#include "sync/GameFavoritesSyncManager.h"
#include "sync/GameStatsSyncManager.h"
#include "sync/SyncKeyList.h"

#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>
#include <utility>

namespace {

// What the disk held, then the stores as this run leaves them.
struct StoresRead {
    std::optional<GameStatsSyncManager::Reading> statsRead;
    std::optional<GameFavoritesSyncManager::Reading> favoritesRead;
    GameStatsSyncManager::Prepared stats;
    GameFavoritesSyncManager::Prepared favorites;
};

// What the last list brought into line gives the stores.
struct Contribution {
    StatsOperation::Seed seed;
    QSet<QString> favorites;
};

// Brings the list into line with the stores as they were read.
QList<Game> applyStores(const StoresRead& stores, Contribution& contribution, QList<Game> games)
{
    // The statistics leave every key as it was, so the favorites use the same ones.
    const QStringList keys = SyncKeyList::of(games);
    // A blocked store leaves the list as it came and its part of the contribution untouched; the
    // other store is still applied.
    if (!stores.stats.blocked) {
        GameStatsSyncManager::Prepared::Applied applied = stores.stats.apply(std::move(games), keys);
        games = std::move(applied.games);
        contribution.seed = std::move(applied.seed);
    }
    if (stores.favorites.blocked)
        return games;
    const GameFavoritesSyncManager::Prepared& favorites = stores.favorites;
    FavoritesSyncLogic::Result result = FavoritesSyncLogic::reconcile(
        std::move(games), favorites.view, favorites.kind, favorites.bootstrapped, keys);
    contribution.favorites = std::move(result.contribute);
    return std::move(result.games);
}

LibrarySyncHooks::Reconciliation standardReconciliation()
{
    // Made anew for each reconciliation, so two of them never mix their state. The steps own both
    // objects together, which keeps them alive as long as any copy of a step exists.
    const auto stores = std::make_shared<StoresRead>();
    const auto contribution = std::make_shared<Contribution>();
    LibrarySyncHooks::Reconciliation steps;
    // The two reader functions are made here, on the thread that prepares the steps; only calling
    // them is left to the thread that runs `read`.
    steps.read = [stores, readStats = GameStatsSyncManager::readReconcile(),
                  readFavorites = GameFavoritesSyncManager::readReconcile()] {
        stores->statsRead = readStats();
        stores->favoritesRead = readFavorites();
    };
    // Each reading is moved out of its optional, so it is used once and not held on to; a second
    // `take` would find it empty and have the managers read again.
    steps.take = [stores] {
        // Read by now; when the reading was dropped, the managers read for themselves.
        stores->stats = stores->statsRead
                            ? GameStatsSyncManager::prepareReconcile(*std::exchange(stores->statsRead, {}))
                            : GameStatsSyncManager::prepareReconcile();
        stores->favorites =
            stores->favoritesRead
                ? GameFavoritesSyncManager::prepareReconcile(*std::exchange(stores->favoritesRead, {}))
                : GameFavoritesSyncManager::prepareReconcile();
    };
    // Replaces what an earlier call left for each store that is not blocked, so after a repeat on
    // a newer list `finish` records that newer list's contribution. Two calls must not overlap, as
    // both write the same object.
    steps.apply = [stores, contribution](QList<Game> games) {
        return applyStores(*stores, *contribution, std::move(games));
    };
    steps.finish = [stores, contribution] {
        // The same flag that made `apply` skip the store: without this test an empty seed would be
        // recorded for statistics that were never applied.
        if (!stores->stats.blocked)
            GameStatsSyncManager::finishReconcile(contribution->seed);
        if (!stores->favorites.blocked)
            GameFavoritesSyncManager::finishReconcile(contribution->favorites);
    };
    return steps;
}

} // namespace

QFuture<void> LibrarySyncHooks::Reconciliation::startReading(QThreadPool& pool) const
{
    // Calling an empty std::function would throw; a finished future lets the caller wait in the
    // same way in both cases.
    if (!read)
        return QtFuture::makeReadyFuture();
    // The task gets its own copy of `read`, which shares ownership of the stores, so this object
    // may go away while the reading still runs.
    return QtConcurrent::run(&pool, read);
}

LibrarySyncHooks LibrarySyncHooks::none()
{
    // The hooks not set here keep the defaults of their declarations: key moves and bulk favorites
    // do nothing, and the two prepare hooks return empty steps, which send the caller to the
    // one-step hooks.
    LibrarySyncHooks hooks;
    hooks.setFavorite = [](bool, const Game&) {};
    hooks.flushFavorites = [] {};
    hooks.flushStats = [] {};
    hooks.clearStats = [](const QList<Game>&) {};
    hooks.reconcileStats = [](const QList<Game>& games) { return games; };
    hooks.reconcileFavorites = [](const QList<Game>& games) { return games; };
    return hooks;
}

LibrarySyncHooks LibrarySyncHooks::standard()
{
    LibrarySyncHooks hooks;
    hooks.setFavorite = [](bool favorite, const Game& game) {
        GameFavoritesSyncManager::setFavorite(favorite, game);
    };
    hooks.flushFavorites = [] { GameFavoritesSyncManager::flush(); };
    hooks.flushStats = [] { GameStatsSyncManager::flush(); };
    hooks.clearStats = [](const QList<Game>& games) { GameStatsSyncManager::clearStats(games); };
    hooks.prepareClear = [](GamesMaker makeGames) {
        // The manager has a step type of its own, so its two functions are moved into the hook's
        // type.
        GameStatsSyncManager::Clearing steps = GameStatsSyncManager::prepareClearOf(std::move(makeGames));
        return Clearing{std::move(steps.run), std::move(steps.finish)};
    };
    hooks.reconcileStats = [](const QList<Game>& games) { return GameStatsSyncManager::reconcile(games); };
    hooks.reconcileFavorites = [](const QList<Game>& games) {
        return GameFavoritesSyncManager::reconcile(games);
    };
    hooks.moveKey = [](const Game& before, const Game& after, bool keepOld) {
        const bool favorite = after.favorite.value_or(false);
        // Set even when false, so the new key ends up with this game's flag whatever it held
        // before; an absent flag counts as false.
        GameFavoritesSyncManager::setFavorite(favorite, after);
        // For a favorite whose key changes, the new key is marked and then the old one unmarked.
        // With `keepOld` the old mark stays, since another game still uses that key.
        if (before.favorite.value_or(false) && !keepOld)
            GameFavoritesSyncManager::setFavorite(false, before);
        GameStatsSyncManager::moveStats(before, after, keepOld);
    };
    hooks.setFavorites = [](const QList<Game>& games) { GameFavoritesSyncManager::setFavorites(games); };
    hooks.prepareReconcile = &standardReconciliation;
    return hooks;
}
