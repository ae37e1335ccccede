#include "sync/StatsSyncLogic.h"

#include "sync/StatsMerge.h"
#include "sync/SyncKeyList.h"

#include <QHash>
#include <QTimeZone>

#include <algorithm>

namespace {

// Equal instants kept in another time representation would still show differently.
bool sameTime(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    if (!a || !b)
        return !a && !b;
    if (!(*a == *b) || a->timeSpec() != b->timeSpec())
        return false;
    switch (a->timeSpec()) {
    case Qt::OffsetFromUTC:
        return a->offsetFromUtc() == b->offsetFromUtc();
    case Qt::TimeZone:
        return a->timeZone() == b->timeZone();
    default:
        return true;
    }
}

} // namespace

namespace StatsSyncLogic {

QMap<QString, GameCounters> seed(const QList<Game>& games, const StatsStore& view, const QString& deviceID,
                                 Seeding seeding, const QStringList& keys)
{
    QMap<QString, GameCounters> seeds;
    if (seeding == Seeding::none)
        return seeds;
    for (qsizetype i = 0; i < games.size(); ++i) {
        const Game& game = games.at(i);
        qint64 opens = game.openCount.value_or(0);
        qint64 seconds = game.totalPlayTimeSeconds.value_or(0);
        if (opens <= 0 && seconds <= 0)
            continue; // nothing to seed, whatever the others hold
        const QString key = keys.isEmpty() ? game.statsSyncKey() : keys.at(i);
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

StatsStore ownWithClaim(StatsStore own, const QMap<QString, GameCounters>& claim, const QString& deviceID)
{
    for (auto it = claim.constBegin(); it != claim.constEnd(); ++it) {
        GameCounters& counters = own.games[it.key()];
        counters.openCounts[deviceID] = saturatingAdd(counters.openCounts.value(deviceID, 0),
                                                      std::max<qint64>(0, it->openCounts.value(deviceID, 0)));
        counters.playSeconds[deviceID] = saturatingAdd(
            counters.playSeconds.value(deviceID, 0), std::max<qint64>(0, it->playSeconds.value(deviceID, 0)));
        const auto claimed = it->lastOpened.constFind(deviceID);
        if (claimed != it->lastOpened.constEnd() &&
            (!counters.lastOpened.contains(deviceID) || *claimed > counters.lastOpened.value(deviceID)))
            counters.lastOpened[deviceID] = *claimed;
    }
    return own;
}

QMap<QString, GameCounters> settleClaim(const QMap<QString, GameCounters>& claim, const StatsStore& own,
                                        const StatsStore& view, const QString& deviceID)
{
    QMap<QString, GameCounters> seeds;
    for (auto it = claim.constBegin(); it != claim.constEnd(); ++it) {
        const GameCounters others = StatsMerge::othersThan(view.games.value(it.key()), deviceID);
        const GameCounters since = own.games.value(it.key());
        const qint64 opens = std::max<qint64>(0, it->openCounts.value(deviceID, 0) - others.totalOpenCount());
        const qint64 seconds =
            std::max<qint64>(0, it->playSeconds.value(deviceID, 0) - others.totalPlaySeconds());
        if (opens <= 0 && seconds <= 0)
            continue;
        GameCounters counters;
        counters.openCounts.insert(deviceID, saturatingAdd(since.openCounts.value(deviceID, 0), opens));
        counters.playSeconds.insert(deviceID, saturatingAdd(since.playSeconds.value(deviceID, 0), seconds));
        if (it->lastOpened.contains(deviceID))
            counters.lastOpened.insert(deviceID, it->lastOpened.value(deviceID));
        seeds.insert(it.key(), counters);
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

QList<Game> apply(QList<Game> games, const StatsStore& view, const QStringList& keys)
{
    if (view.games.isEmpty())
        return games;
    const QStringList computed = keys.isEmpty() ? SyncKeyList::of(games) : QStringList();
    const QStringList& keyOf = keys.isEmpty() ? computed : keys;
    // Hashed once: a library holds far more games than the view has entries.
    QHash<QString, const GameCounters*> entries;
    entries.reserve(view.games.size());
    for (auto it = view.games.constBegin(); it != view.games.constEnd(); ++it)
        entries.insert(it.key(), &it.value());
    for (qsizetype i = 0; i < games.size(); ++i) {
        const GameCounters* entry = entries.value(keyOf.at(i));
        if (!entry)
            continue;
        const Game& game = games.at(i);
        const std::optional<qint64> opens = entry->totalOpenCount();
        const std::optional<qint64> seconds = entry->totalPlaySeconds();
        std::optional<QDateTime> opened = entry->latestOpened();
        if (!opened && !view.clears.contains(keyOf.at(i)))
            opened = game.lastOpened;
        if (game.openCount == opens && game.totalPlayTimeSeconds == seconds &&
            sameTime(game.lastOpened, opened))
            continue;
        Game& updated = games[i];
        updated.openCount = opens;
        updated.totalPlayTimeSeconds = seconds;
        updated.lastOpened = std::move(opened);
    }
    return games;
}

} // namespace StatsSyncLogic
