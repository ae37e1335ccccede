#include "library/LibrarySyncHooks.h"

#include "sync/FavoritesSyncLogic.h"
#include "sync/GameFavoritesSyncManager.h"
#include "sync/GameStatsSyncManager.h"
#include "sync/SyncKeyList.h"

#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>
#include <utility>

QFuture<void> LibrarySyncHooks::Reconciliation::startReading(QThreadPool& pool) const
{
    if (!read)
        return QtFuture::makeReadyFuture();
    return QtConcurrent::run(&pool, read);
}

LibrarySyncHooks LibrarySyncHooks::none()
{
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
        GameStatsSyncManager::Clearing steps = GameStatsSyncManager::prepareClearOf(std::move(makeGames));
        return Clearing{std::move(steps.run), std::move(steps.finish)};
    };
    hooks.reconcileStats = [](const QList<Game>& games) { return GameStatsSyncManager::reconcile(games); };
    hooks.reconcileFavorites = [](const QList<Game>& games) {
        return GameFavoritesSyncManager::reconcile(games);
    };
    hooks.moveKey = [](const Game& before, const Game& after, bool keepOld) {
        const bool favorite = after.favorite.value_or(false);
        GameFavoritesSyncManager::setFavorite(favorite, after);
        if (before.favorite.value_or(false) && !keepOld)
            GameFavoritesSyncManager::setFavorite(false, before);
        GameStatsSyncManager::moveStats(before, after, keepOld);
    };
    hooks.setFavorites = [](const QList<Game>& games) { GameFavoritesSyncManager::setFavorites(games); };
    hooks.prepareReconcile = [] {
        // What the disk held, then the stores as this run leaves them.
        struct Shared {
            std::optional<GameStatsSyncManager::Reading> statsRead;
            std::optional<GameFavoritesSyncManager::Reading> favoritesRead;
            GameStatsSyncManager::Prepared stats;
            GameFavoritesSyncManager::Prepared favorites;
        };
        const auto shared = std::make_shared<Shared>();
        // What the last list brought into line gives the stores.
        struct Contribution {
            StatsOperation::Seed seed;
            QSet<QString> favorites;
        };
        const auto contribution = std::make_shared<Contribution>();
        Reconciliation steps;
        steps.read = [shared, readStats = GameStatsSyncManager::readReconcile(),
                      readFavorites = GameFavoritesSyncManager::readReconcile()] {
            shared->statsRead = readStats();
            shared->favoritesRead = readFavorites();
        };
        steps.take = [shared] {
            // Read by now; when the reading was dropped, the managers read for themselves.
            shared->stats =
                shared->statsRead
                    ? GameStatsSyncManager::prepareReconcile(*std::exchange(shared->statsRead, {}))
                    : GameStatsSyncManager::prepareReconcile();
            shared->favorites =
                shared->favoritesRead
                    ? GameFavoritesSyncManager::prepareReconcile(*std::exchange(shared->favoritesRead, {}))
                    : GameFavoritesSyncManager::prepareReconcile();
        };
        steps.apply = [shared, contribution](QList<Game> games) {
            const GameStatsSyncManager::Prepared* stats = &shared->stats;
            const GameFavoritesSyncManager::Prepared* favorites = &shared->favorites;
            // The statistics leave every key as it was, so the favorites use the same ones.
            const QStringList keys = SyncKeyList::of(games);
            if (!stats->blocked) {
                GameStatsSyncManager::Prepared::Applied applied = stats->apply(std::move(games), keys);
                games = std::move(applied.games);
                contribution->seed = std::move(applied.seed);
            }
            if (favorites->blocked)
                return games;
            FavoritesSyncLogic::Result result = FavoritesSyncLogic::reconcile(
                std::move(games), favorites->view, favorites->kind, favorites->bootstrapped, keys);
            contribution->favorites = std::move(result.contribute);
            return std::move(result.games);
        };
        steps.finish = [shared, contribution] {
            if (!shared->stats.blocked)
                GameStatsSyncManager::finishReconcile(contribution->seed);
            if (!shared->favorites.blocked)
                GameFavoritesSyncManager::finishReconcile(contribution->favorites);
        };
        return steps;
    };
    return hooks;
}
