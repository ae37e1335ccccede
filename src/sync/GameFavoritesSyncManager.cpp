#include "sync/GameFavoritesSyncManager.h"

#include "core/AppPrefs.h"
#include "sync/FavoritesMerge.h"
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
                  QStringLiteral("FavoritesSync"), &FavoritesMerge::combine);
    return s;
}

Coordinator& coordinator()
{
    return slot().coordinator();
}

// What the other devices and older builds wrote.
SyncPeerFiles<FavoritesStore>::Inputs peerInputs(const QString& device)
{
    const SyncEnvironment& env = slot().environment();
    const SyncStoreLocation folder = env.sharedFolder();
    return slot().peers().read(folder.problem.isEmpty() ? folder.path : QString(), device, env.copiesFolder(),
                               *env.fileSystem);
}

// The favorites of every device and of older builds' shared files, with this device's own.
FavoritesStore viewWith(const FavoritesStore& own, const QString& device,
                        const SyncPeerFiles<FavoritesStore>::Inputs& inputs)
{
    QList<std::pair<QString, FavoritesStore>> devices = inputs.devices;
    devices.append({device, own});
    return FavoritesMerge::view(devices, inputs.olderBuilds);
}

} // namespace

void GameFavoritesSyncManager::setFavorite(bool isFavorite, const Game& game)
{
    coordinator().mutate(FavoritesOperation{
        FavoritesOperation::Set{game.statsSyncKey(), isFavorite, slot().environment().now()}});
}

QList<Game> GameFavoritesSyncManager::reconcile(const QList<Game>& games)
{
    const Prepared prepared = prepareReconcile();
    if (prepared.blocked)
        return games;
    FavoritesSyncLogic::Result result =
        FavoritesSyncLogic::reconcile(games, prepared.view, prepared.kind, prepared.bootstrapped);
    finishReconcile(result.contribute);
    return result.games;
}

GameFavoritesSyncManager::Prepared GameFavoritesSyncManager::prepareReconcile()
{
    return prepareReconcile(readReconcile()());
}

std::function<GameFavoritesSyncManager::Reading()> GameFavoritesSyncManager::readReconcile()
{
    // Built here, so the read finds the slot's parts made.
    return Reading::reader(
        coordinator().readAhead(), [] { return slot().environment().deviceID(); },
        [](const QString& device) { return peerInputs(device); }, bootstrappedKey);
}

GameFavoritesSyncManager::Prepared GameFavoritesSyncManager::prepareReconcile(Reading reading)
{
    const Coordinator::LoadResult loaded = coordinator().load(std::move(reading.store));
    if (!loaded.loaded)
        return Prepared{true, {}, loaded.kind, false};
    // Without this device's own data on disk its local favorites are offered again (undated, so
    // they never undo a mark made since).
    const SyncFileStateKind kind = coordinator().foundOnDisk() ? SyncFileStateKind::valid : loaded.kind;
    return Prepared{false, viewWith(loaded.store, reading.device, reading.peers), kind, reading.bootstrapped};
}

void GameFavoritesSyncManager::finishReconcile(const QSet<QString>& contribute)
{
    AppPrefs::setValue(bootstrappedKey, true);
    if (!contribute.isEmpty())
        coordinator().mutate(FavoritesOperation{FavoritesOperation::Union{SyncKeyOrder::sorted(contribute)}});
}

void GameFavoritesSyncManager::flush()
{
    coordinator().flush();
}

void GameFavoritesSyncManager::useEnvironment(std::optional<SyncEnvironment> environment)
{
    slot().use(std::move(environment));
}
