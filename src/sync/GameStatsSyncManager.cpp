#include "sync/GameStatsSyncManager.h"

#include "core/AppPrefs.h"
#include "core/JsonReader.h"
#include "sync/StatsOperation.h"
#include "sync/StatsSyncLogic.h"
#include "sync/SyncKeyOrder.h"
#include "sync/SyncStoreSlot.h"

#include <QUuid>

#include <memory>

namespace {

using Slot = SyncStoreSlot<StatsStore, StatsOperation>;
using Coordinator = Slot::Coordinator;

Slot& slot()
{
    static Slot s(GameStatsSyncManager::storeFileName, GameStatsSyncManager::journalFileName,
                  QStringLiteral("StatsSync"));
    return s;
}

Coordinator& coordinator()
{
    return slot().coordinator();
}

QString newOperationId()
{
    return uuidText(QUuid::createUuid());
}

// The game's entry in the store the coordinator returned, if both exist.
const GameCounters* entryFor(const std::optional<StatsStore>& store, const QString& key)
{
    if (!store)
        return nullptr;
    const auto it = store->games.constFind(key);
    return it == store->games.constEnd() ? nullptr : &*it;
}

} // namespace

Game GameStatsSyncManager::recordLaunch(const Game& game)
{
    const QString key = game.statsSyncKey();
    const QString device = AppPrefs::deviceID();
    const QDateTime now = slot().environment().now();
    Game result = game;
    const auto store =
        coordinator().mutate(StatsOperation{StatsOperation::Launch{newOperationId(), key, device, now}});
    if (const GameCounters* entry = entryFor(store, key)) {
        result.openCount = entry->totalOpenCount();
        result.lastOpened = entry->latestOpened();
    } else {
        result.openCount = saturatingAdd(game.openCount.value_or(0), 1);
        result.lastOpened = now;
    }
    return result;
}

Game GameStatsSyncManager::recordPlaytime(qint64 seconds, const Game& game)
{
    if (seconds < 1)
        return game;
    const QString key = game.statsSyncKey();
    Game result = game;
    const auto store = coordinator().mutate(
        StatsOperation{StatsOperation::Playtime{newOperationId(), key, AppPrefs::deviceID(), seconds}});
    if (const GameCounters* entry = entryFor(store, key))
        result.totalPlayTimeSeconds = entry->totalPlaySeconds();
    else
        result.totalPlayTimeSeconds = saturatingAdd(game.totalPlayTimeSeconds.value_or(0), seconds);
    return result;
}

QList<Game> GameStatsSyncManager::reconcile(const QList<Game>& games)
{
    const Coordinator::LoadResult loaded = coordinator().load();
    if (!loaded.loaded)
        return games;
    const bool bootstrapped = AppPrefs::boolean(bootstrappedKey, false);
    StatsSyncLogic::Result result =
        StatsSyncLogic::reconcile(games, loaded.store, loaded.kind, AppPrefs::deviceID(), bootstrapped);
    AppPrefs::setValue(bootstrappedKey, true);
    if (!result.seed.isEmpty()) {
        coordinator().mutate(StatsOperation{StatsOperation::Seed{result.seed}});
        coordinator().flush();
    }
    return result.games;
}

void GameStatsSyncManager::clearStats(const QList<Game>& games)
{
    QSet<QString> keys;
    for (const Game& game : games)
        keys.insert(game.statsSyncKey());
    if (keys.isEmpty())
        return;
    coordinator().mutate(StatsOperation{StatsOperation::Clear{SyncKeyOrder::sorted(keys)}});
    coordinator().flush();
}

void GameStatsSyncManager::flush()
{
    coordinator().flush();
}

void GameStatsSyncManager::useEnvironment(std::optional<SyncEnvironment> environment)
{
    slot().use(std::move(environment));
}
