#include "sync/StatsMerge.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace StatsMerge {
namespace {

void keepLarger(QMap<QString, qint64>& into, const QMap<QString, qint64>& values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const qint64 value = std::max<qint64>(it.value(), 0);
        const auto current = into.constFind(it.key());
        if (current == into.constEnd() || value > *current)
            into[it.key()] = value;
    }
}

void keepLater(QMap<QString, QDateTime>& into, const QMap<QString, QDateTime>& times)
{
    for (auto it = times.constBegin(); it != times.constEnd(); ++it) {
        const auto current = into.constFind(it.key());
        if (current == into.constEnd() || it.value() > *current)
            into[it.key()] = it.value();
    }
}

QMap<QString, qint64> lessSeen(const QMap<QString, qint64>& values, const QMap<QString, qint64>& seen)
{
    QMap<QString, qint64> out;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        out.insert(it.key(), std::max<qint64>(0, it.value() - std::max<qint64>(0, seen.value(it.key(), 0))));
    return out;
}

} // namespace

StatsStore combine(const QList<StatsStore>& documents)
{
    StatsStore merged;
    QStringList applied;
    QSet<QString> known;
    for (const StatsStore& document : documents) {
        for (auto it = document.games.constBegin(); it != document.games.constEnd(); ++it) {
            GameCounters& counters = merged.games[it.key()];
            keepLarger(counters.openCounts, it->openCounts);
            keepLarger(counters.playSeconds, it->playSeconds);
            keepLater(counters.lastOpened, it->lastOpened);
        }
        for (auto it = document.clears.constBegin(); it != document.clears.constEnd(); ++it) {
            const auto current = merged.clears.find(it.key());
            if (current == merged.clears.end())
                merged.clears.insert(it.key(), *it);
            else
                current->join(*it);
        }
        for (auto it = document.claims.constBegin(); it != document.claims.constEnd(); ++it) {
            const auto current = merged.claims.find(it.key());
            if (current == merged.claims.end())
                merged.claims.insert(it.key(), *it);
            else
                current->join(*it);
        }
        if (!document.applied)
            continue;
        for (const QString& id : *document.applied) {
            if (!known.contains(id)) {
                known.insert(id);
                applied.append(id);
            }
        }
        merged.applied = applied;
    }
    if (merged.applied && merged.applied->size() > StatsStore::appliedLimit)
        merged.applied->remove(0, merged.applied->size() - StatsStore::appliedLimit);
    return merged;
}

StatsStore visible(const StatsStore& combined)
{
    StatsStore view;
    view.applied = combined.applied;
    view.clears = combined.clears;
    view.claims = combined.claims;
    for (auto it = combined.games.constBegin(); it != combined.games.constEnd(); ++it) {
        const auto clear = combined.clears.constFind(it.key());
        if (clear == combined.clears.constEnd()) {
            view.games.insert(it.key(), *it);
            continue;
        }
        GameCounters counters;
        counters.openCounts = lessSeen(it->openCounts, clear->openCounts);
        counters.playSeconds = lessSeen(it->playSeconds, clear->playSeconds);
        // A time of launches the clear took away (it read them after its own time) stays hidden.
        for (auto t = it->lastOpened.constBegin(); t != it->lastOpened.constEnd(); ++t) {
            if (*t > clear->at && counters.openCounts.value(t.key(), 0) > 0)
                counters.lastOpened.insert(t.key(), *t);
        }
        view.games.insert(it.key(), counters);
    }
    for (auto it = combined.clears.constBegin(); it != combined.clears.constEnd(); ++it) {
        if (!view.games.contains(it.key()))
            view.games.insert(it.key(), GameCounters());
    }
    return view;
}

bool voided(const StatsStore& view, const QString& key, const QDateTime& at)
{
    const auto clear = view.clears.constFind(key);
    return clear != view.clears.constEnd() && clear->at.isValid() && !(at > clear->at);
}

QMap<QString, Settlement> settlements(const StatsStore& view,
                                      const QList<std::pair<QString, StatsStore>>& devices)
{
    struct Open {
        QString device;
        StatsClaim claim;
    };
    QMap<QString, QList<Open>> open;
    for (const auto& [device, document] : devices) {
        for (auto it = document.claims.constBegin(); it != document.claims.constEnd(); ++it) {
            if (!voided(view, it.key(), it->at))
                open[it.key()].append(Open{device, *it});
        }
    }
    const auto larger = [](const Open& a, const Open& b) {
        if (a.claim.openCount != b.claim.openCount)
            return a.claim.openCount > b.claim.openCount;
        if (a.claim.playSeconds != b.claim.playSeconds)
            return a.claim.playSeconds > b.claim.playSeconds;
        return a.device > b.device;
    };
    QMap<QString, Settlement> result;
    for (auto it = open.constBegin(); it != open.constEnd(); ++it) {
        const QList<Open>& claims = *it;
        const Open& leader = *std::min_element(claims.cbegin(), claims.cend(), larger);
        const GameCounters counts = view.games.value(it.key());
        // What the other devices hold, less what other claiming devices recorded since.
        const auto others = [&](const QMap<QString, qint64>& values, qint64 StatsClaim::*since) {
            qint64 sum = 0;
            for (auto v = values.constBegin(); v != values.constEnd(); ++v) {
                if (v.key() == leader.device)
                    continue;
                qint64 value = std::max<qint64>(0, *v);
                for (const Open& other : claims) {
                    if (other.device == v.key())
                        value = std::max<qint64>(0, value - other.claim.*since);
                }
                sum = saturatingAdd(sum, value);
            }
            return sum;
        };
        const auto settled = [&](qint64 own, qint64 claimed, qint64 since, qint64 othersHold) {
            own = std::max<qint64>(0, own);
            since = std::max<qint64>(0, since);
            const qint64 before = std::max({qint64(0), own - since, claimed - othersHold});
            return std::max<qint64>(0, saturatingAdd(before, since) - own);
        };
        Settlement settlement;
        settlement.device = leader.device;
        settlement.addOpens =
            settled(counts.openCounts.value(leader.device, 0), leader.claim.openCount,
                    leader.claim.sinceOpens, others(counts.openCounts, &StatsClaim::sinceOpens));
        settlement.addSeconds =
            settled(counts.playSeconds.value(leader.device, 0), leader.claim.playSeconds,
                    leader.claim.sinceSeconds, others(counts.playSeconds, &StatsClaim::sinceSeconds));
        settlement.lastOpened = leader.claim.lastOpened;
        result.insert(it.key(), settlement);
    }
    return result;
}

StatsStore view(const QList<std::pair<QString, StatsStore>>& devices, const QList<StatsStore>& olderBuilds)
{
    QList<StatsStore> documents;
    documents.reserve(devices.size() + olderBuilds.size());
    for (const auto& [device, document] : devices)
        documents.append(document);
    documents += olderBuilds;
    StatsStore result = visible(combine(documents));
    result.claims.clear();
    const QMap<QString, Settlement> claimed = settlements(result, devices);
    for (auto it = claimed.constBegin(); it != claimed.constEnd(); ++it) {
        GameCounters& counters = result.games[it.key()];
        const QString& device = it->device;
        counters.openCounts[device] = saturatingAdd(counters.openCounts.value(device, 0), it->addOpens);
        counters.playSeconds[device] = saturatingAdd(counters.playSeconds.value(device, 0), it->addSeconds);
        const auto shown = counters.lastOpened.constFind(device);
        if (it->lastOpened && (shown == counters.lastOpened.constEnd() || *it->lastOpened > *shown))
            counters.lastOpened[device] = *it->lastOpened;
    }
    return result;
}

std::optional<GameCounters> entry(const QString& key, const QList<std::pair<QString, StatsStore>>& devices,
                                  const QList<StatsStore>& olderBuilds)
{
    const auto only = [&key](const StatsStore& document) {
        StatsStore part;
        if (const auto it = document.games.constFind(key); it != document.games.constEnd())
            part.games.insert(key, *it);
        if (const auto it = document.clears.constFind(key); it != document.clears.constEnd())
            part.clears.insert(key, *it);
        if (const auto it = document.claims.constFind(key); it != document.claims.constEnd())
            part.claims.insert(key, *it);
        return part;
    };
    QList<std::pair<QString, StatsStore>> parts;
    parts.reserve(devices.size());
    for (const auto& [device, document] : devices)
        parts.append({device, only(document)});
    QList<StatsStore> older;
    older.reserve(olderBuilds.size());
    for (const StatsStore& document : olderBuilds)
        older.append(only(document));
    const StatsStore shown = view(parts, older);
    const auto it = shown.games.constFind(key);
    if (it == shown.games.constEnd())
        return std::nullopt;
    return *it;
}

GameCounters othersThan(const GameCounters& counters, const QString& device)
{
    GameCounters others = counters;
    others.openCounts.remove(device);
    others.playSeconds.remove(device);
    others.lastOpened.remove(device);
    return others;
}

} // namespace StatsMerge
