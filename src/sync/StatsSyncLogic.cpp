#include "sync/StatsSyncLogic.h"

namespace StatsSyncLogic {
namespace {

// The game's own counters under this device, when it has any to give.
std::optional<GameCounters> localCounters(const Game& game, const QString& deviceID)
{
    const qint64 opens = game.openCount.value_or(0);
    const qint64 seconds = game.totalPlayTimeSeconds.value_or(0);
    if (opens <= 0 && seconds <= 0)
        return std::nullopt;
    GameCounters counters;
    counters.openCounts.insert(deviceID, opens);
    counters.playSeconds.insert(deviceID, seconds);
    if (game.lastOpened)
        counters.lastOpened.insert(deviceID, *game.lastOpened);
    return counters;
}

} // namespace

Result reconcile(const QList<Game>& games, const StatsStore& store, SyncFileStateKind state,
                 const QString& deviceID, bool bootstrapped)
{
    Result result;
    result.games.reserve(games.size());
    const bool storeWins = state == SyncFileStateKind::valid;
    for (const Game& game : games) {
        const QString key = game.statsSyncKey();
        const auto entry = storeWins ? store.games.constFind(key) : store.games.constEnd();
        if (storeWins && entry != store.games.constEnd()) {
            Game updated = game;
            updated.openCount = entry->totalOpenCount();
            updated.totalPlayTimeSeconds = entry->totalPlaySeconds();
            if (const auto latest = entry->latestOpened())
                updated.lastOpened = latest;
            result.games.append(updated);
            continue;
        }
        result.games.append(game);
        if (storeWins && bootstrapped)
            continue;
        if (const auto counters = localCounters(game, deviceID))
            result.seed.insert(key, *counters);
    }
    return result;
}

} // namespace StatsSyncLogic
