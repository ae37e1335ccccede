/*
 * Turns the library's play counts into per-device statistics, and the merged statistics back into
 * the totals the library shows. Counters from seed can be narrowed by beyond and made into claims
 * by claimsOf. Both settle and clearOf merge the documents through combinedOf and ask
 * StatsMerge::settlements what the claims come to, then return an operation value instead of
 * changing a store. The functions keep no state between calls; apply edits its own copy of the
 * game list.
 */
#include "sync/StatsSyncLogic.h"

#include "sync/StatsMerge.h"
#include "sync/SyncKeyList.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace {

// Equal instants kept in another time representation would still show differently.
bool sameTime(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    // Two absent times are the same; an absent one differs from a present one.
    if (!a || !b)
        return !a && !b;
    // QDateTime's == compares instants, so 12:00 UTC equals 14:00 at +02:00. The time spec check
    // tells such a pair apart.
    if (!(*a == *b) || a->timeSpec() != b->timeSpec())
        return false;
    switch (a->timeSpec()) {
    case Qt::OffsetFromUTC:
        return a->offsetFromUtc() == b->offsetFromUtc();
    case Qt::TimeZone:
        return a->timeZone() == b->timeZone();
    // UTC and local time carry no offset or zone of their own that could differ.
    default:
        return true;
    }
}

} // namespace

namespace StatsSyncLogic {

QMap<QString, GameCounters> seed(const QList<Game>& games, const QString& deviceID, const QStringList& keys)
{
    QMap<QString, GameCounters> seeds;
    for (qsizetype i = 0; i < games.size(); ++i) {
        const Game& game = games.at(i);
        const qint64 opens = game.openCount.value_or(0);
        const qint64 seconds = game.totalPlayTimeSeconds.value_or(0);
        // A last-opened time alone does not make a game played: without launches or seconds it
        // gets no entry.
        if (opens <= 0 && seconds <= 0)
            continue;
        GameCounters counters;
        counters.openCounts.insert(deviceID, opens);
        counters.playSeconds.insert(deviceID, seconds);
        if (game.lastOpened)
            counters.lastOpened.insert(deviceID, *game.lastOpened);
        // Keys are matched by position, so a non-empty `keys` must have one entry per game, in the
        // same order. Inserting replaces: two games of one key with 3 and 5 launches give 5, not
        // 8.
        seeds.insert(keys.isEmpty() ? game.statsSyncKey() : keys.at(i), counters);
    }
    return seeds;
}

QMap<QString, GameCounters> beyond(const QMap<QString, GameCounters>& counters, const StatsStore& view)
{
    QMap<QString, GameCounters> more;
    for (auto it = counters.constBegin(); it != counters.constEnd(); ++it) {
        const GameCounters shown = view.games.value(it.key());
        // One larger total is enough, and the whole entry is kept, not the difference: 3 launches
        // and 50 seconds against a shown 5 and 40 passes with both its values.
        if (it->totalOpenCount() > shown.totalOpenCount() ||
            it->totalPlaySeconds() > shown.totalPlaySeconds())
            more.insert(it.key(), *it);
    }
    return more;
}

QMap<QString, StatsClaim> claimsOf(const QMap<QString, GameCounters>& counters, const QString& deviceID,
                                   const QDateTime& at, const StatsStore& own,
                                   const std::optional<StatsSeen>& seen)
{
    QMap<QString, StatsClaim> claims;
    for (auto it = counters.constBegin(); it != counters.constEnd(); ++it) {
        StatsClaim claim;
        claim.at = at;
        // A missing counter reads as 0 and a negative one is raised to 0, so a claim never holds a
        // negative count.
        claim.openCount = std::max<qint64>(0, it->openCounts.value(deviceID, 0));
        claim.playSeconds = std::max<qint64>(0, it->playSeconds.value(deviceID, 0));
        if (const auto time = it->lastOpened.constFind(deviceID); time != it->lastOpened.constEnd())
            claim.lastOpened = *time;
        // What this device's document already holds is noted beside the claimed amount, not
        // subtracted from it. A key the document lacks gives 0 for both values.
        const GameCounters since = own.games.value(it.key());
        claim.sinceOpens = std::max<qint64>(0, since.openCounts.value(deviceID, 0));
        claim.sinceSeconds = std::max<qint64>(0, since.playSeconds.value(deviceID, 0));
        claim.seen = seen;
        claims.insert(it.key(), claim);
    }
    return claims;
}

namespace {

// Merges the per-device and older builds' documents into one store. The ids paired with the
// documents are dropped here, as the counters inside are themselves kept by device.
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

StatsSeen seenIn(const QList<std::pair<QString, StatsStore>>& devices)
{
    StatsSeen seen;
    for (const auto& [device, document] : devices) {
        // The lookup creates the device's entry even when its document holds no clears; the time
        // then stays invalid. Settling looks only at which devices are listed, so each one has to
        // appear.
        QDateTime& latest = seen[device];
        for (const StatsClear& clear : document.clears) {
            // An invalid `latest` means no clear was found yet, so the first valid time is taken
            // without a comparison.
            if (clear.at.isValid() && (!latest.isValid() || clear.at > latest))
                latest = clear.at;
        }
    }
    return seen;
}

StatsOperation::Seed settle(const StatsStore& own, const QString& deviceID,
                            const QList<std::pair<QString, StatsStore>>& devices,
                            const QList<StatsStore>& olderBuilds)
{
    StatsOperation::Seed seed;
    const QMap<QString, StatsMerge::Settlement> settlements =
        StatsMerge::settlements(combinedOf(devices, olderBuilds), devices, olderBuilds);
    // Devices whose documents are at hand, even empty ones. A claim whose `seen` names a device
    // outside this set is left for a later call, while a claim without `seen` is not held back.
    QSet<QString> present;
    for (const auto& [device, document] : devices)
        present.insert(device);
    for (auto it = own.claims.constBegin(); it != own.claims.constEnd(); ++it) {
        // A key without a settlement, or one whose settlement belongs to another device, stays an
        // open claim.
        const auto settlement = settlements.constFind(it.key());
        if (settlement == settlements.constEnd() || settlement->device != deviceID)
            continue;
        // Settled once every device whose launches the library may have counted can be seen.
        if (it->seen && std::any_of(it->seen->keyBegin(), it->seen->keyEnd(),
                                    [&](const QString& device) { return !present.contains(device); }))
            continue;
        // Listed before the check for empty amounts, so a claim that comes to nothing is still
        // dropped, just without counters. A settlement with only a last-opened time does get
        // counters.
        seed.settled.append(it.key());
        if (settlement->opens <= 0 && settlement->seconds <= 0 && !settlement->lastOpened)
            continue;
        GameCounters counters;
        counters.openCounts.insert(deviceID, settlement->opens);
        counters.playSeconds.insert(deviceID, settlement->seconds);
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
    // This device's document is added here, so `others` is expected without it; otherwise it would
    // be listed twice. An absent `own` takes part as an empty document.
    QList<std::pair<QString, StatsStore>> devices = others;
    devices.append({deviceID, own.value_or(StatsStore())});
    const StatsStore combined = combinedOf(devices, olderBuilds);
    const QMap<QString, StatsMerge::Settlement> claimed =
        StatsMerge::settlements(combined, devices, olderBuilds);
    StatsOperation::Clear clear{{}, at, {}};
    for (const QString& key : keys) {
        GameCounters counters = combined.games.value(key);
        counters.lastOpened.clear();
        // This gives the device an explicit entry, 0 if it has no counters. Without `own`, it has
        // one only if another document or a claim supplies it.
        if (own) {
            // Seen as they are: launches recorded here later count after the clear.
            counters.openCounts.insert(deviceID, counters.openCounts.value(deviceID, 0));
            counters.playSeconds.insert(deviceID, counters.playSeconds.value(deviceID, 0));
        }
        if (const auto claim = claimed.constFind(key); claim != claimed.constEnd()) {
            const QString& device = claim->device;
            // The claim's amount competes with the counter and is not added to it: 4 launches and
            // a claim of 10 give 10, while a claim of 3 leaves 4.
            counters.openCounts[device] = std::max(counters.openCounts.value(device, 0), claim->opens);
            counters.playSeconds[device] = std::max(counters.playSeconds.value(device, 0), claim->seconds);
        }
        const auto positive = [](qint64 value) { return value > 0; };
        // Only values above 0 count as seen; otherwise the explicit zeros inserted above would
        // keep every key.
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
        // Only counters that exist are copied. For a game this device has no part in, `counters`
        // stays as constructed, and the comparison below leaves the game out.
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
    // Keys are worked out only when none were given, and the reference then binds to whichever
    // list applies without copying it. Given keys must match the games by position.
    const QStringList computed = keys.isEmpty() ? SyncKeyList::of(games) : QStringList();
    const QStringList& keyOf = keys.isEmpty() ? computed : keys;
    // Hashed once: a library holds far more games than the view has entries.
    QHash<QString, const GameCounters*> entries;
    entries.reserve(view.games.size());
    // The table points into `view.games`, which stays unchanged while the table is in use.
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
        // An entry with totals but no time keeps the library's own last-opened time, unless a
        // clear is recorded for the key; then the time is emptied.
        if (!opened && !view.clears.contains(keyOf.at(i)))
            opened = game.lastOpened;
        if (game.openCount == opens && game.totalPlayTimeSeconds == seconds &&
            sameTime(game.lastOpened, opened))
            continue;
        // The non-const access detaches a shared list, so `game` should not be used past this
        // point. The three new values are copies and do not depend on it.
        Game& updated = games[i];
        updated.openCount = opens;
        updated.totalPlayTimeSeconds = seconds;
        updated.lastOpened = std::move(opened);
    }
    return games;
}

} // namespace StatsSyncLogic
