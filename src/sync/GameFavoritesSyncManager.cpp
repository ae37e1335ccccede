#include "sync/GameFavoritesSyncManager.h"

#include "core/AppPrefs.h"
#include "sync/FavoritesOperation.h"
#include "sync/FavoritesSyncLogic.h"
#include "sync/SyncKeyOrder.h"
#include "sync/SyncStoreSlot.h"

#include <memory>

namespace {

using Slot = SyncStoreSlot<FavoritesStore, FavoritesOperation>;
using Coordinator = Slot::Coordinator;

Slot& slot()
{
    static Slot s(GameFavoritesSyncManager::storeFileName, GameFavoritesSyncManager::journalFileName,
                  QStringLiteral("FavoritesSync"));
    return s;
}

Coordinator& coordinator()
{
    return slot().coordinator();
}

} // namespace

void GameFavoritesSyncManager::setFavorite(bool isFavorite, const Game& game)
{
    coordinator().mutate(FavoritesOperation{FavoritesOperation::Set{game.statsSyncKey(), isFavorite}});
}

QList<Game> GameFavoritesSyncManager::reconcile(const QList<Game>& games)
{
    const Coordinator::LoadResult loaded = coordinator().load();
    if (!loaded.loaded)
        return games;
    const bool bootstrapped = AppPrefs::boolean(bootstrappedKey, false);
    FavoritesSyncLogic::Result result =
        FavoritesSyncLogic::reconcile(games, loaded.store, loaded.kind, bootstrapped);
    AppPrefs::setValue(bootstrappedKey, true);
    if (!result.contribute.isEmpty())
        coordinator().mutate(
            FavoritesOperation{FavoritesOperation::Union{SyncKeyOrder::sorted(result.contribute)}});
    return result.games;
}

void GameFavoritesSyncManager::flush()
{
    coordinator().flush();
}

void GameFavoritesSyncManager::useEnvironment(std::optional<SyncEnvironment> environment)
{
    slot().use(std::move(environment));
}
