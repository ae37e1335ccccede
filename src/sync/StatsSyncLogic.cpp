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

QMap<QString, StatsClaim> claimsOf(const QMap<QString, GameCounters>& counters, const QString& deviceID,
                                   const QDateTime& at, const StatsStore& own)
{
    QMap<QString, StatsClaim> claims;
    for (auto it = counters.constBegin(); it != counters.constEnd(); ++it) {
        StatsClaim claim;
        claim.at = at;
        claim.openCount = std::max<qint64>(0, it->openCounts.value(deviceID, 0));
        claim.playSeconds = std::max<qint64>(0, it->playSeconds.value(deviceID, 0));
        if (const auto time = it->lastOpened.constFind(deviceID); time != it->lastOpened.constEnd())
            claim.lastOpened = *time;
        const GameCounters since = own.games.value(it.key());
        claim.sinceOpens = std::max<qint64>(0, since.openCounts.value(deviceID, 0));
        claim.sinceSeconds = std::max<qint64>(0, since.playSeconds.value(deviceID, 0));
        claims.insert(it.key(), claim);
    }
    return claims;
}

namespace {

StatsStore combinedOf(const QList<std::pair<QString, StatsStore>>& devices,
                      const QList<StatsStore>& olderBuilds)
{
    QList<StatsStore> documents;
    documents.reserve(devices.size() + olderBuilds.size());
    for (const auto& [device, document] : devices)
        documents.append(document);
    return StatsMerge::combine(documents + olderBuilds);
}

} // namespace

StatsOperation::Seed settle(const StatsStore& own, const QString& deviceID,
                            const QList<std::pair<QString, StatsStore>>& devices,
                            const QList<StatsStore>& olderBuilds)
{
    StatsOperation::Seed seed;
    const StatsStore view = StatsMerge::visible(combinedOf(devices, olderBuilds));
    const QMap<QString, StatsMerge::Settlement> settlements = StatsMerge::settlements(view, devices);
    for (auto it = own.claims.constBegin(); it != own.claims.constEnd(); ++it) {
        if (StatsMerge::voided(view, it.key(), it->at)) {
            seed.settled.append(it.key());
            continue;
        }
        const auto settlement = settlements.constFind(it.key());
        if (settlement == settlements.constEnd() || settlement->device != deviceID)
            continue;
        seed.settled.append(it.key());
        if (settlement->addOpens <= 0 && settlement->addSeconds <= 0 && !settlement->lastOpened)
            continue;
        const GameCounters stored = own.games.value(it.key());
        GameCounters counters;
        counters.openCounts.insert(deviceID,
                                   saturatingAdd(stored.openCounts.value(deviceID, 0), settlement->addOpens));
        counters.playSeconds.insert(
            deviceID, saturatingAdd(stored.playSeconds.value(deviceID, 0), settlement->addSeconds));
        if (settlement->lastOpened)
            counters.lastOpened.insert(deviceID, *settlement->lastOpened);
        seed.counters.insert(it.key(), counters);
    }
    return seed;
}

StatsOperation::Clear clearOf(const QStringList& keys, const QDateTime& at,
                              const std::optional<StatsStore>& own, const QString& deviceID,
                              const QList<std::pair<QString, StatsStore>>& others,
                              const QList<StatsStore>& olderBuilds)
{
    QList<std::pair<QString, StatsStore>> devices = others;
    devices.append({deviceID, own.value_or(StatsStore())});
    const StatsStore combined = combinedOf(devices, olderBuilds);
    const QMap<QString, StatsMerge::Settlement> claimed =
        StatsMerge::settlements(StatsMerge::visible(combined), devices);
    StatsOperation::Clear clear{{}, at, {}};
    for (const QString& key : keys) {
        GameCounters counters = combined.games.value(key);
        counters.lastOpened.clear();
        if (own) {
            // Seen as they are: launches recorded here later count after the clear.
            counters.openCounts.insert(deviceID, counters.openCounts.value(deviceID, 0));
            counters.playSeconds.insert(deviceID, counters.playSeconds.value(deviceID, 0));
        }
        if (const auto claim = claimed.constFind(key); claim != claimed.constEnd()) {
            const QString& device = claim->device;
            counters.openCounts[device] =
                saturatingAdd(counters.openCounts.value(device, 0), claim->addOpens);
            counters.playSeconds[device] =
                saturatingAdd(counters.playSeconds.value(device, 0), claim->addSeconds);
        }
        const auto positive = [](qint64 value) { return value > 0; };
        const bool seen = std::any_of(counters.openCounts.cbegin(), counters.openCounts.cend(), positive) ||
                          std::any_of(counters.playSeconds.cbegin(), counters.playSeconds.cend(), positive);
        if (own && !seen)
            continue;
        clear.keys.append(key);
        clear.seen.insert(key, counters);
    }
    return clear;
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
