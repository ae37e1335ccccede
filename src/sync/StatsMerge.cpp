#include "sync/StatsMerge.h"

#include <QSet>

#include <algorithm>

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
    for (auto it = combined.games.constBegin(); it != combined.games.constEnd(); ++it) {
        const auto clear = combined.clears.constFind(it.key());
        if (clear == combined.clears.constEnd()) {
            view.games.insert(it.key(), *it);
            continue;
        }
        GameCounters counters;
        counters.openCounts = lessSeen(it->openCounts, clear->openCounts);
        counters.playSeconds = lessSeen(it->playSeconds, clear->playSeconds);
        for (auto t = it->lastOpened.constBegin(); t != it->lastOpened.constEnd(); ++t) {
            if (*t > clear->at)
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

GameCounters othersThan(const GameCounters& counters, const QString& device)
{
    GameCounters others = counters;
    others.openCounts.remove(device);
    others.playSeconds.remove(device);
    others.lastOpened.remove(device);
    return others;
}

} // namespace StatsMerge
