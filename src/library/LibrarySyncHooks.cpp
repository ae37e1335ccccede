#include "library/LibrarySyncHooks.h"

#include "sync/GameFavoritesSyncManager.h"
#include "sync/GameStatsSyncManager.h"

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
    return hooks;
}
