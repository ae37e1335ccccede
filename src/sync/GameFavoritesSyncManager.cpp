#include "sync/GameFavoritesSyncManager.h"

#include "core/AppPrefs.h"
#include "sync/FavoriteStamps.h"
#include "sync/FavoritesMerge.h"
#include "sync/FavoritesOperation.h"
#include "sync/FavoritesSyncLogic.h"
#include "sync/SyncFolderLayout.h"
#include "sync/SyncKeyList.h"
#include "sync/SyncKeyOrder.h"
#include "sync/SyncStoreIO.h"
#include "sync/SyncStoreSlot.h"

#include <QHash>

#include <memory>
#include <utility>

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

// Whether this run's stamps have seen the marks kept on disk.
bool& keptMarksSeen()
{
    static bool seen = false;
    return seen;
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

// Once a run, the marks of every device this device has kept copies of, its own included: a
// toggle made while the shared folder is away still comes after every mark seen in earlier runs.
void seeKeptMarks()
{
    if (std::exchange(keptMarksSeen(), true))
        return;
    const SyncEnvironment& env = slot().environment();
    const QString folder = env.copiesFolder();
    // Read here, not through the other devices' reader a worker may hold meanwhile.
    const FileResult<QStringList> devices = env.fileSystem->list(folder);
    for (const QString& device : devices.ok() ? *devices : QStringList()) {
        if (!SyncFolderLayout::isDeviceFolderName(device))
            continue;
        const SyncFileState<FavoritesStore> kept = SyncStoreIO::read<FavoritesStore>(
            SyncFolderLayout::copyFile(folder, device, GameFavoritesSyncManager::storeFileName),
            *env.fileSystem);
        if (kept.value)
            stamps().see(kept.value->marks);
    }
}

// The newest mark of `key` this device has made and not yet written, other than `made`.
std::optional<QDateTime> newestPending(const QString& key, const QDateTime& made)
{
    std::optional<QDateTime> newest;
    for (const FavoritesOperation& operation : coordinator().pending()) {
        const auto* set = std::get_if<FavoritesOperation::Set>(&operation.value);
        if (set && set->key == key && set->at && *set->at != made && (!newest || *set->at > *newest))
            newest = set->at;
    }
    return newest;
}

} // namespace

void GameFavoritesSyncManager::setFavorite(bool isFavorite, const Game& game)
{
    const QString key = game.statsSyncKey();
    seeKeptMarks();
    const QDateTime at = stamps().next(key, slot().environment().now());
    const std::optional<FavoritesStore> store =
        coordinator().mutate(FavoritesOperation{FavoritesOperation::Set{key, isFavorite, at}});
    // This device's own later mark, not yet seen (in its file, or pending from an earlier run):
    // the toggle comes after it, or it would be dropped as older when the two are written.
    std::optional<QDateTime> later = newestPending(key, at);
    if (store) {
        const auto mark = store->marks.constFind(key);
        if (mark != store->marks.constEnd() && (!later || mark->at > *later))
            later = mark->at;
    }
    if (later && *later > at) {
        stamps().see(key, *later);
        coordinator().mutate(
            FavoritesOperation{FavoritesOperation::Set{key, isFavorite, stamps().next(key, at)}});
    }
}

void GameFavoritesSyncManager::setFavorites(const QList<Game>& games)
{
    const Prepared prepared = prepareReconcile();
    const QStringList keys = SyncKeyList::of(games);
    QHash<QString, qsizetype> shown; // key → a game of it, favorite when any is
    for (qsizetype i = 0; i < games.size(); ++i) {
        const auto it = shown.constFind(keys.at(i));
        if (it == shown.constEnd() || games.at(i).favorite.value_or(false))
            shown.insert(keys.at(i), i);
    }
    for (const QString& key : SyncKeyOrder::sorted(QSet<QString>(keys.cbegin(), keys.cend()))) {
        const Game& game = games.at(shown.value(key));
        const bool favorite = game.favorite.value_or(false);
        if (prepared.blocked || prepared.view.favorites.contains(key) != favorite)
            setFavorite(favorite, game);
    }
    flush();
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
    keptMarksSeen() = false;
}
