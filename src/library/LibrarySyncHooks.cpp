#include "library/LibrarySyncHooks.h"

#include "sync/FavoritesSyncLogic.h"
#include "sync/GameFavoritesSyncManager.h"
#include "sync/GameStatsSyncManager.h"
#include "sync/StatsSyncLogic.h"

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
    hooks.prepareReconcile = [](const QList<Game>& games) {
        const std::optional<GameStatsSyncManager::Prepared> stats =
            GameStatsSyncManager::prepareReconcile(games);
        if (!stats)
            return Reconciliation{}; // the statistics are seeded from the list first
        const auto favorites = std::make_shared<const GameFavoritesSyncManager::Prepared>(
            GameFavoritesSyncManager::prepareReconcile());
        const auto contribute = std::make_shared<QSet<QString>>();
        Reconciliation steps;
        steps.apply = [stats = *stats, favorites, contribute](const QList<Game>& games) {
            const QList<Game> counted = stats.blocked ? games : StatsSyncLogic::apply(games, stats.view);
            if (favorites->blocked)
                return counted;
            FavoritesSyncLogic::Result result = FavoritesSyncLogic::reconcile(
                counted, favorites->view, favorites->kind, favorites->bootstrapped);
            *contribute = std::move(result.contribute);
            return std::move(result.games);
        };
        steps.finish = [favorites, contribute] {
            if (!favorites->blocked)
                GameFavoritesSyncManager::finishReconcile(*contribute);
        };
        return steps;
    };
    return hooks;
}
