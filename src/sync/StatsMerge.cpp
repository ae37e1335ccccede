/*
 * Merges statistics documents by taking larger counts and later times, then subtracts what the
 * clears saw to get what is shown. `view` runs the whole path: `combine`, then `settlements` on
 * the counts still untouched by clears, then the claiming device's count is raised, and `visible`
 * comes last. That order matters, since a settlement is worked out in uncleared counts and must
 * itself be reduced by the clears. `entry` takes the same path with documents cut down to one key.
 * The functions share no state and leave their inputs unchanged.
 */
#include "sync/StatsMerge.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace StatsMerge {
namespace {

// A device new to `into` gets an entry even for a count of 0 or below, which is stored as 0.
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

// With 7 launches and 3 seen, 4 are left; with 9 seen, 0. A negative seen count is read as 0 so
// that it cannot raise the result, and a device found only in `seen` gets no entry.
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
        // The key alone decides which claims join, so claims of different devices would blend into
        // one here. `settlements` therefore reads claims from the separate documents and not from
        // this result.
        for (auto it = document.claims.constBegin(); it != document.claims.constEnd(); ++it) {
            const auto current = merged.claims.find(it.key());
            if (current == merged.claims.end())
                merged.claims.insert(it.key(), *it);
            else
                current->join(*it);
        }
        // The merged list stays unset when no document has one, which keeps "no list" distinct
        // from an empty list.
        if (!document.applied)
            continue;
        // An id keeps the place of its first appearance, so the order of `documents` decides which
        // ids stand at the front.
        for (const QString& id : *document.applied) {
            if (!known.contains(id)) {
                known.insert(id);
                applied.append(id);
            }
        }
        merged.applied = applied;
    }
    // The surplus goes from the front: with a limit of 512, a list of 515 ids loses its first 3.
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
        // A key without a clear passes through whole, including launch times of devices that have
        // no launches.
        if (clear == combined.clears.constEnd()) {
            view.games.insert(it.key(), *it);
            continue;
        }
        GameCounters counters;
        counters.openCounts = lessSeen(it->openCounts, clear->openCounts);
        counters.playSeconds = lessSeen(it->playSeconds, clear->playSeconds);
        // A device's latest launch is among those left when any are, whatever the clocks say;
        // with none left its time stays hidden.
        for (auto t = it->lastOpened.constBegin(); t != it->lastOpened.constEnd(); ++t) {
            // The test uses the count after the subtraction, so a device with 3 launches of which
            // the clear saw 3 loses its time here.
            if (counters.openCounts.value(t.key(), 0) > 0)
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

namespace {

// A claim does not name its device, so it is paired with the id of the document it came from.
struct Open {
    QString device;
    StatsClaim claim;
};

// Per device, the largest count that a clear of `key` the leader's library had taken in saw.
struct Taken {
    QMap<QString, qint64> opens;
    QMap<QString, qint64> seconds;
};

// Clears are read from each document and not from the combined store: a joined clear has a single
// time and no longer tells whose document a count came from, which `tookIn` needs.
Taken takenIn(const QString& key, const StatsClaim& leader,
              const QList<std::pair<QString, StatsStore>>& devices, const QList<StatsStore>& olderBuilds)
{
    Taken taken;
    const auto take = [&](const StatsClear& clear) {
        keepLarger(taken.opens, clear.openCounts);
        keepLarger(taken.seconds, clear.playSeconds);
    };
    for (const auto& [device, document] : devices) {
        const auto clear = document.clears.constFind(key);
        // The id passed is that of the document holding the clear; the counts taken from it may
        // belong to other devices too.
        if (clear != document.clears.constEnd() && leader.tookIn(device, clear->at))
            take(*clear);
    }
    for (const StatsStore& document : olderBuilds) {
        if (const auto clear = document.clears.constFind(key); clear != document.clears.constEnd())
            take(*clear);
    }
    return taken;
}

// The leader's device's count of one kind (launches or seconds) with the claim; see Settlement.
qint64 settledCount(const Open& leader, const QList<Open>& claims, const QMap<QString, qint64>& counts,
                    const QMap<QString, qint64>& taken, qint64 claimed, qint64 StatsClaim::*since)
{
    // Example: the leader A claims 10 and has 5 launches, 2 of them since; B has 4, of which a
    // clear taken in saw 1. The others come to 3, so 7 remain for A before the claim, and the
    // result is max(5 - 2, 7) + 2 = 9.
    qint64 others = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.key() == leader.device)
            continue;
        qint64 count = std::max<qint64>(0, *it);
        for (const Open& other : claims) {
            // If B in that example had recorded 1 launch since its own claim, its 4 would first
            // drop to 3 and then, less the 1 taken, to 2.
            if (other.device == it.key())
                count = std::max<qint64>(0, count - other.claim.*since);
        }
        others =
            saturatingAdd(others, std::max<qint64>(0, count - std::max<qint64>(0, taken.value(it.key()))));
    }
    const qint64 own = std::max<qint64>(0, counts.value(leader.device));
    const qint64 recorded = std::max<qint64>(0, leader.claim.*since);
    // The claimed total was shown after the clears, while this count is still to be reduced by
    // them, so the leader's own cleared part is added back. With 3 taken and 10 claimed and no
    // others, this gives 13, and `visible` brings it back to 10.
    const qint64 before =
        saturatingAdd(std::max<qint64>(0, taken.value(leader.device)), std::max<qint64>(0, claimed - others));
    // Launches since the claim are split off before the comparison and added once after it, so
    // they are neither swallowed by the claim nor counted twice.
    return saturatingAdd(std::max(own - recorded, before), recorded);
}

} // namespace

QMap<QString, Settlement> settlements(const StatsStore& combined,
                                      const QList<std::pair<QString, StatsStore>>& devices,
                                      const QList<StatsStore>& olderBuilds)
{
    QMap<QString, QList<Open>> open;
    for (const auto& [device, document] : devices) {
        for (auto it = document.claims.constBegin(); it != document.claims.constEnd(); ++it)
            open[it.key()].append(Open{device, *it});
    }
    // Orders the largest claim first, which is why `min_element` finds the leader. The device id
    // breaks ties, so the choice does not depend on the order of the documents.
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
        // The list is never empty, as a key enters `open` only together with a claim.
        const Open& leader = *std::min_element(claims.cbegin(), claims.cend(), larger);
        // A key that has a claim but no counters yields empty ones, and the claim then stands
        // alone.
        const GameCounters counts = combined.games.value(it.key());
        const Taken taken = takenIn(it.key(), leader.claim, devices, olderBuilds);
        Settlement settlement;
        settlement.device = leader.device;
        settlement.opens = settledCount(leader, claims, counts.openCounts, taken.opens,
                                        leader.claim.openCount, &StatsClaim::sinceOpens);
        settlement.seconds = settledCount(leader, claims, counts.playSeconds, taken.seconds,
                                          leader.claim.playSeconds, &StatsClaim::sinceSeconds);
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
    StatsStore combined = combine(documents);
    const QMap<QString, Settlement> claimed = settlements(combined, devices, olderBuilds);
    for (auto it = claimed.constBegin(); it != claimed.constEnd(); ++it) {
        // Creates the entry when the key is known only from a claim, so that it is shown at all.
        GameCounters& counters = combined.games[it.key()];
        const QString& device = it->device;
        counters.openCounts[device] = std::max(counters.openCounts.value(device, 0), it->opens);
        counters.playSeconds[device] = std::max(counters.playSeconds.value(device, 0), it->seconds);
        const auto shown = counters.lastOpened.constFind(device);
        // The claimed time only replaces an earlier or absent one; `visible` may still hide it if
        // no launches are left.
        if (it->lastOpened && (shown == counters.lastOpened.constEnd() || *it->lastOpened > *shown))
            counters.lastOpened[device] = *it->lastOpened;
    }
    StatsStore result = visible(combined);
    // The claims are already worked into the counts, and the joined ones left here no longer
    // belong to a single device.
    result.claims.clear();
    return result;
}

std::optional<GameCounters> entry(const QString& key, const QList<std::pair<QString, StatsStore>>& devices,
                                  const QList<StatsStore>& olderBuilds)
{
    // Copies the three parts that bear on a key's counts; the applied ids play no role in them and
    // are left out.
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
    // This happens only when no document holds counters, a clear or a claim for the key, since
    // each of these gives it an entry in the view.
    if (it == shown.games.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace StatsMerge
