#include "sync/StatsSyncLogic.h"

#include "sync/StatsMerge.h"

#include <algorithm>

namespace StatsSyncLogic {

QMap<QString, GameCounters> seed(const QList<Game>& games, const StatsStore& view, const QString& deviceID,
                                 Seeding seeding)
{
    QMap<QString, GameCounters> seeds;
    if (seeding == Seeding::none)
        return seeds;
    for (const Game& game : games) {
        qint64 opens = game.openCount.value_or(0);
        qint64 seconds = game.totalPlayTimeSeconds.value_or(0);
        if (opens <= 0 && seconds <= 0)
            continue; // nothing to seed, whatever the others hold
        const QString key = game.statsSyncKey();
        if (seeding == Seeding::lostOwnData) {
            const GameCounters others = StatsMerge::othersThan(view.games.value(key), deviceID);
            opens = std::max<qint64>(0, opens - others.totalOpenCount());
            seconds = std::max<qint64>(0, seconds - others.totalPlaySeconds());
        }
        if (opens <= 0 && seconds <= 0)
            continue;
        GameCounters counters;
        counters.openCounts.insert(deviceID, opens);
        counters.playSeconds.insert(deviceID, seconds);
        if (game.lastOpened)
            counters.lastOpened.insert(deviceID, *game.lastOpened);
        seeds.insert(key, counters);
    }
    return seeds;
}

QMap<QString, GameCounters> ownCounters(const QList<StatsStore>& documents, const QString& deviceID)
{
    QMap<QString, GameCounters> own;
    const StatsStore combined = StatsMerge::combine(documents);
    for (auto it = combined.games.constBegin(); it != combined.games.constEnd(); ++it) {
        GameCounters counters;
        if (it->openCounts.contains(deviceID))
            counters.openCounts.insert(deviceID, it->openCounts.value(deviceID));
        if (it->playSeconds.contains(deviceID))
            counters.playSeconds.insert(deviceID, it->playSeconds.value(deviceID));
        if (it->lastOpened.contains(deviceID))
            counters.lastOpened.insert(deviceID, it->lastOpened.value(deviceID));
        if (counters != GameCounters())
            own.insert(it.key(), counters);
    }
    return own;
}

QList<Game> apply(const QList<Game>& games, const StatsStore& view)
{
    QList<Game> result;
    result.reserve(games.size());
    for (const Game& game : games) {
        Game updated = game;
        const QString key = game.statsSyncKey();
        const auto entry = view.games.constFind(key);
        if (entry != view.games.constEnd()) {
            updated.openCount = entry->totalOpenCount();
            updated.totalPlayTimeSeconds = entry->totalPlaySeconds();
            if (const auto latest = entry->latestOpened())
                updated.lastOpened = latest;
            else if (view.clears.contains(key))
                updated.lastOpened.reset();
        }
        result.append(updated);
    }
    return result;
}

} // namespace StatsSyncLogic
