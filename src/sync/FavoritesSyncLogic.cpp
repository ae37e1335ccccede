/*
 * Joins the library's own favorites to the store's, unless the store alone decides, and sets each
 * game's flag from the result.
 */
#include "sync/FavoritesSyncLogic.h"

#include "sync/SyncKeyList.h"

namespace FavoritesSyncLogic {

Result reconcile(QList<Game> games, const FavoritesStore& store, SyncFileStateKind state, bool bootstrapped,
                 const QStringList& keys)
{
    const QStringList computed = keys.isEmpty() ? SyncKeyList::of(games) : QStringList();
    // Keys are matched to games by index, so a list passed in must have the same order and length.
    const QStringList& keyOf = keys.isEmpty() ? computed : keys;
    QSet<QString> local;
    // When this is skipped, local stays empty and a favorite the store lacks is cleared in the
    // library.
    if (!(bootstrapped && state == SyncFileStateKind::valid)) {
        for (qsizetype i = 0; i < games.size(); ++i) {
            if (games.at(i).favorite.value_or(false))
                local.insert(keyOf.at(i));
        }
    }
    const QSet<QString> merged = store.favorites + local;

    for (qsizetype i = 0; i < games.size(); ++i) {
        // Held as an optional, so a game with no flag yet differs from false and gets an explicit
        // one.
        const std::optional<bool> favorite = merged.contains(keyOf.at(i));
        if (games.at(i).favorite != favorite)
            games[i].favorite = favorite;
    }
    Result result;
    result.games = std::move(games);
    result.contribute = local - store.favorites;
    return result;
}

} // namespace FavoritesSyncLogic
