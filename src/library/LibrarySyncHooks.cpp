#include "library/LibrarySyncHooks.h"

#include "sync/FavoritesSyncLogic.h"
#include "sync/GameFavoritesSyncManager.h"
#include "sync/GameStatsSyncManager.h"
#include "sync/SyncKeyList.h"

#include <memory>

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
    hooks.reconcileStats = [](const QList<Game>& games) { return GameStatsSyncManager::reconcile(games); };
    hooks.reconcileFavorites = [](const QList<Game>& games) {
        return GameFavoritesSyncManager::reconcile(games);
    };
    hooks.prepareReconcile = [] {
        const auto stats =
            std::make_shared<const GameStatsSyncManager::Prepared>(GameStatsSyncManager::prepareReconcile());
        const auto favorites = std::make_shared<const GameFavoritesSyncManager::Prepared>(
            GameFavoritesSyncManager::prepareReconcile());
        // What the last list brought into line gives the stores.
        struct Contribution {
            QMap<QString, GameCounters> seed;
            QSet<QString> favorites;
        };
        const auto contribution = std::make_shared<Contribution>();
        Reconciliation steps;
        steps.apply = [stats, favorites, contribution](QList<Game> games) {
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
        steps.finish = [stats, favorites, contribution] {
            if (!stats->blocked)
                GameStatsSyncManager::finishReconcile(contribution->seed);
            if (!favorites->blocked)
                GameFavoritesSyncManager::finishReconcile(contribution->favorites);
        };
        return steps;
    };
    return hooks;
}
