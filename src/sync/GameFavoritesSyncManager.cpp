#include "sync/GameFavoritesSyncManager.h"

#include "core/AppPrefs.h"
#include "sync/FavoritesOperation.h"
#include "sync/FavoritesSyncLogic.h"
#include "sync/SyncKeyOrder.h"
#include "sync/SyncStoreCoordinator.h"

#include <memory>

namespace {

using Coordinator = SyncStoreCoordinator<FavoritesStore, FavoritesOperation>;

struct Slot {
    std::optional<SyncEnvironment> environment;
    std::unique_ptr<Coordinator> coordinator;
};

Slot& slot()
{
    static Slot s;
    return s;
}

Coordinator& coordinator()
{
    Slot& s = slot();
    if (!s.coordinator) {
        if (!s.environment)
            s.environment = SyncEnvironment::standard();
        const SyncEnvironment& env = *s.environment;
        Coordinator::Setup setup;
        setup.location = [location = env.storeLocation] {
            return location(GameFavoritesSyncManager::storeFileName);
        };
        setup.journalPath = [path = env.journalPath] {
            return path(GameFavoritesSyncManager::journalFileName);
        };
        setup.fileSystem = env.fileSystem;
        setup.scheduler = env.scheduler;
        setup.now = env.now;
        s.coordinator = std::make_unique<Coordinator>(std::move(setup));
        s.coordinator->engine().onEvent = [](const QString& text) {
            logSyncEvent(QStringLiteral("FavoritesSync"), text);
        };
    }
    return *s.coordinator;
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
    Slot& s = slot();
    s.coordinator.reset();
    s.environment = std::move(environment);
}
