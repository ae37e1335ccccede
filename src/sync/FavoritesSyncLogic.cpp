#include "sync/FavoritesSyncLogic.h"

namespace FavoritesSyncLogic {

Result reconcile(const QList<Game>& games, const FavoritesStore& store, SyncFileStateKind state,
                 bool bootstrapped)
{
    QSet<QString> local;
    if (!(bootstrapped && state == SyncFileStateKind::valid)) {
        for (const Game& game : games) {
            if (game.favorite.value_or(false))
                local.insert(game.statsSyncKey());
        }
    }
    const QSet<QString> merged = store.favorites + local;

    Result result;
    result.games.reserve(games.size());
    for (const Game& game : games) {
        Game updated = game;
        updated.favorite = merged.contains(game.statsSyncKey());
        result.games.append(updated);
    }
    result.contribute = local - store.favorites;
    return result;
}

} // namespace FavoritesSyncLogic
