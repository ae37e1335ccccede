#include "sync/GameFavoritesSyncManager.h"

#include "core/AppPrefs.h"
#include "sync/FavoriteStamps.h"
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

// The marks this device has seen, so a toggle here comes after them.
FavoriteStamps& stamps()
{
    static FavoriteStamps s;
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
    const QString key = game.statsSyncKey();
    const QDateTime at = stamps().next(key, slot().environment().now());
    const std::optional<FavoritesStore> store =
        coordinator().mutate(FavoritesOperation{FavoritesOperation::Set{key, isFavorite, at}});
    // This device's own later mark, not yet seen in a view: the toggle comes after it.
    if (!store)
        return;
    const auto mark = store->marks.constFind(key);
    if (mark != store->marks.constEnd() && mark->at > at) {
        stamps().see(key, mark->at);
        coordinator().mutate(
            FavoritesOperation{FavoritesOperation::Set{key, isFavorite, stamps().next(key, at)}});
    }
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
    FavoritesStore view = viewWith(loaded.store, reading.device, reading.peers);
    stamps().see(view.marks);
    return Prepared{false, std::move(view), kind, reading.bootstrapped};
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
    stamps() = FavoriteStamps();
}
