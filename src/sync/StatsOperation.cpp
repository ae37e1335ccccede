/*
 * Applies recorded changes of the statistics to a store and turns them into JSON and back. In JSON
 * an operation is an object whose member name tells the case and whose value holds the fields;
 * `fromJson` finds that name and `decodeCase` reads the fields, while `toJson` writes the same
 * names. `apply` picks the branch by the case held in `value`. A launch or playtime adds to a
 * count, so it carries an id and is skipped when the store has already applied it. Seeds and
 * clears with a time have no id and are joined with what the store holds.
 */
#include "sync/StatsOperation.h"

#include "sync/SyncJson.h"

#include <QJsonArray>

namespace {

// Merges several lambdas into one callable by inheriting their call operators, so `std::visit` can
// choose the lambda by the type held. A case without a matching lambda fails to compile.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
// Lets the lambda types be deduced from the braces, as they cannot be written out.
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Both the writer and the reader use these names, so changing one makes operations already written
// with it unreadable.
const QString launchKey = QStringLiteral("launch");
const QString playtimeKey = QStringLiteral("playtime");
const QString clearKey = QStringLiteral("clear");
const QString seedKey = QStringLiteral("seed");

// One bad entry fails the whole map, so a caller never gets part of it.
std::optional<QMap<QString, GameCounters>> countersMap(const QJsonObject& o, const QString& name,
                                                       QString* error)
{
    const auto members = SyncJson::object(o, name, error);
    if (!members)
        return std::nullopt;
    QMap<QString, GameCounters> counters;
    for (auto it = members->constBegin(); it != members->constEnd(); ++it) {
        // Stays empty when the value is not an object, because nothing was parsed; the message
        // then reads like "seen.k: not an object" for a key k.
        QString inner;
        const auto entry =
            it.value().isObject() ? GameCounters::fromJson(it.value().toObject(), &inner) : std::nullopt;
        if (!entry) {
            if (error)
                *error = QStringLiteral("%1.%2: %3")
                             .arg(name, it.key(), inner.isEmpty() ? QStringLiteral("not an object") : inner);
            return std::nullopt;
        }
        counters.insert(it.key(), *entry);
    }
    return counters;
}

// Any name but the first three is read as a seed, so the caller must let only the four known names
// through.
std::optional<StatsOperation> decodeCase(const QString& name, const QJsonObject& o, QString* error)
{
    using namespace SyncJson;
    if (name == launchKey) {
        const auto id = string(o, QStringLiteral("id"), error);
        // Each field is read only if the one before it was. The last one therefore stands for all
        // in the test below, and the first failure ends the reading.
        const auto key = id ? string(o, QStringLiteral("key"), error) : std::nullopt;
        const auto device = key ? string(o, QStringLiteral("device"), error) : std::nullopt;
        const auto at = device ? date(o, QStringLiteral("at"), error) : std::nullopt;
        if (!at)
            return std::nullopt;
        return StatsOperation{StatsOperation::Launch{*id, *key, *device, *at}};
    }
    if (name == playtimeKey) {
        const auto id = string(o, QStringLiteral("id"), error);
        const auto key = id ? string(o, QStringLiteral("key"), error) : std::nullopt;
        const auto device = key ? string(o, QStringLiteral("device"), error) : std::nullopt;
        const auto seconds = device ? integer(o, QStringLiteral("seconds"), error) : std::nullopt;
        if (!seconds)
            return std::nullopt;
        return StatsOperation{StatsOperation::Playtime{*id, *key, *device, *seconds}};
    }
    if (name == clearKey) {
        const auto keys = stringList(o, QStringLiteral("keys"), error);
        if (!keys)
            return std::nullopt;
        StatsOperation::Clear clear{*keys, std::nullopt, {}};
        // An absent time is a valid form, which `apply` carries out by removing the keys. A time
        // that is present but unreadable must fail, or the clear would turn into such a removal.
        if (o.contains(QStringLiteral("at"))) {
            clear.at = date(o, QStringLiteral("at"), error);
            if (!clear.at)
                return std::nullopt;
        }
        // Without "seen" the map stays empty, and `apply` fills it from the store's own counts.
        if (o.contains(QStringLiteral("seen"))) {
            const auto seen = countersMap(o, QStringLiteral("seen"), error);
            if (!seen)
                return std::nullopt;
            clear.seen = *seen;
        }
        return StatsOperation{clear};
    }
    // The counters are required in a seed, while "claims" and "settled" may be absent and then
    // stay empty.
    const auto counters = countersMap(o, QStringLiteral("counters"), error);
    if (!counters)
        return std::nullopt;
    StatsOperation::Seed seed{*counters};
    if (o.contains(QStringLiteral("claims"))) {
        const auto claims = SyncJson::object(o, QStringLiteral("claims"), error);
        if (!claims)
            return std::nullopt;
        for (auto it = claims->constBegin(); it != claims->constEnd(); ++it) {
            const auto claim =
                it.value().isObject() ? StatsClaim::fromJson(it.value().toObject(), error) : std::nullopt;
            if (!claim) {
                if (error)
                    *error = QStringLiteral("claims.%1: %2").arg(it.key(), *error);
                return std::nullopt;
            }
            seed.claims.insert(it.key(), *claim);
        }
    }
    if (o.contains(QStringLiteral("settled"))) {
        const auto settled = stringList(o, QStringLiteral("settled"), error);
        if (!settled)
            return std::nullopt;
        seed.settled = *settled;
    }
    return StatsOperation{seed};
}

QJsonObject countersObject(const QMap<QString, GameCounters>& counters)
{
    QJsonObject o;
    for (auto it = counters.constBegin(); it != counters.constEnd(); ++it)
        o.insert(it.key(), it.value().toJson());
    return o;
}

// The order matters: counters first, then claims, then the settled keys. A key that is both
// claimed and settled in one seed thus ends without a claim, and a claim goes only once the counts
// offered with it are in the store.
void applySeed(StatsStore& store, const StatsOperation::Seed& seed)
{
    for (auto it = seed.counters.constBegin(); it != seed.counters.constEnd(); ++it) {
        GameCounters counters = store.games.value(it.key());
        const GameCounters& offered = it.value();
        // Takes the larger count and never the sum, so applying a seed twice does not double
        // anything: 5 offered over 3 gives 5, and 2 offered over 3 leaves 3.
        for (auto c = offered.openCounts.constBegin(); c != offered.openCounts.constEnd(); ++c)
            counters.openCounts[c.key()] = std::max(counters.openCounts.value(c.key(), 0), c.value());
        for (auto s = offered.playSeconds.constBegin(); s != offered.playSeconds.constEnd(); ++s)
            counters.playSeconds[s.key()] = std::max(counters.playSeconds.value(s.key(), 0), s.value());
        for (auto t = offered.lastOpened.constBegin(); t != offered.lastOpened.constEnd(); ++t) {
            const auto current = counters.lastOpened.constFind(t.key());
            if (current == counters.lastOpened.constEnd() || t.value() >= current.value())
                counters.lastOpened[t.key()] = t.value();
        }
        // Stored even when the seed offers no counts, so each key named by the seed has an entry
        // afterwards.
        store.games.insert(it.key(), counters);
    }
    for (auto it = seed.claims.constBegin(); it != seed.claims.constEnd(); ++it) {
        // A claim already open for the key is joined and not replaced, so what was recorded since
        // it is kept.
        const auto current = store.claims.find(it.key());
        if (current == store.claims.end())
            store.claims.insert(it.key(), *it);
        else
            current->join(*it);
    }
    for (const QString& key : seed.settled)
        store.claims.remove(key);
}

} // namespace

void StatsOperation::apply(StatsStore& store) const
{
    std::visit(
        Overloaded{
            [&](const Launch& op) {
                // Checked before anything changes: a repeated launch adds no count, moves no time
                // and does not touch the claim.
                if (store.hasApplied(op.id))
                    return;
                store.markApplied(op.id);
                GameCounters& counters = store.games[op.key];
                counters.openCounts[op.device] = saturatingAdd(counters.openCounts.value(op.device, 0), 1);
                // Set without comparing, so the launch applied last decides, even if its time is
                // earlier than the one held.
                counters.lastOpened[op.device] = op.at;
                // With a claim open, the launch is counted both in the counters and in the claim.
                // `StatsMerge` uses the second figure to tell launches after the claim from those
                // it covers: after 2 more launches the device's count is up by 2 and `sinceOpens`
                // is 2 higher.
                if (const auto claim = store.claims.find(op.key); claim != store.claims.end())
                    claim->sinceOpens = saturatingAdd(claim->sinceOpens, 1);
            },
            [&](const Playtime& op) {
                if (store.hasApplied(op.id))
                    return;
                store.markApplied(op.id);
                GameCounters& counters = store.games[op.key];
                counters.playSeconds[op.device] =
                    saturatingAdd(counters.playSeconds.value(op.device, 0), op.seconds);
                // Seconds are tracked in the claim in the same way, apart from the launches.
                if (const auto claim = store.claims.find(op.key); claim != store.claims.end())
                    claim->sinceSeconds = saturatingAdd(claim->sinceSeconds, op.seconds);
            },
            [&](const Clear& op) {
                for (const QString& key : op.keys) {
                    // Without a time no record of the clear can be kept, so the key's counters and
                    // claim are dropped outright; a clear recorded earlier stays.
                    if (!op.at) {
                        store.games.remove(key);
                        store.claims.remove(key);
                        continue;
                    }
                    // Counts of this store that the clear did not see (it was made
                    // while the store could not be read) are cleared as they stand now.
                    GameCounters seen = op.seen.value(key);
                    // The counters are only read here. A clear with a time leaves them and the
                    // claim in place, and the subtraction happens when the view is made.
                    const GameCounters current = store.games.value(key);
                    // A count the clear did see wins over the current one. If it saw 3 for A while
                    // the store holds 5 for A and 2 for B, the record becomes 3 and 2, leaving A
                    // with 2 launches and B with none.
                    for (auto c = current.openCounts.constBegin(); c != current.openCounts.constEnd(); ++c)
                        seen.openCounts.insert(c.key(), seen.openCounts.value(c.key(), c.value()));
                    for (auto s = current.playSeconds.constBegin(); s != current.playSeconds.constEnd(); ++s)
                        seen.playSeconds.insert(s.key(), seen.playSeconds.value(s.key(), s.value()));
                    const StatsClear clear{*op.at, seen.openCounts, seen.playSeconds};
                    // Skips the key alone; the remaining keys are still handled.
                    if (!clear.seesAnything())
                        continue;
                    const auto kept = store.clears.find(key);
                    if (kept == store.clears.end())
                        store.clears.insert(key, clear);
                    else
                        kept->join(clear);
                }
            },
            [&](const Seed& op) { applySeed(store, op); },
        },
        value);
}

QJsonObject StatsOperation::toJson() const
{
    return std::visit(
        Overloaded{
            [](const Launch& op) {
                return QJsonObject{{launchKey, QJsonObject{{QStringLiteral("at"), SyncJson::dateText(op.at)},
                                                           {QStringLiteral("device"), op.device},
                                                           {QStringLiteral("id"), op.id},
                                                           {QStringLiteral("key"), op.key}}}};
            },
            [](const Playtime& op) {
                return QJsonObject{{playtimeKey, QJsonObject{{QStringLiteral("device"), op.device},
                                                             {QStringLiteral("id"), op.id},
                                                             {QStringLiteral("key"), op.key},
                                                             {QStringLiteral("seconds"), op.seconds}}}};
            },
            [](const Clear& op) {
                QJsonObject inner{{QStringLiteral("keys"), QJsonArray::fromStringList(op.keys)}};
                // The seen counts are written only along with a time, since a clear without one
                // makes no use of them.
                if (op.at) {
                    inner.insert(QStringLiteral("at"), SyncJson::dateText(*op.at));
                    inner.insert(QStringLiteral("seen"), countersObject(op.seen));
                }
                return QJsonObject{{clearKey, inner}};
            },
            [](const Seed& op) {
                QJsonObject inner{{QStringLiteral("counters"), countersObject(op.counters)}};
                // Empty claims and settled keys are left out, and the reader turns their absence
                // back into empty ones.
                if (!op.claims.isEmpty()) {
                    QJsonObject claims;
                    for (auto it = op.claims.constBegin(); it != op.claims.constEnd(); ++it)
                        claims.insert(it.key(), it->toJson());
                    inner.insert(QStringLiteral("claims"), claims);
                }
                if (!op.settled.isEmpty())
                    inner.insert(QStringLiteral("settled"), QJsonArray::fromStringList(op.settled));
                return QJsonObject{{seedKey, inner}};
            },
        },
        value);
}

std::optional<StatsOperation> StatsOperation::fromJson(const QJsonValue& value, QString* error)
{
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("an operation is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    const auto name = SyncJson::caseKey(o, {launchKey, playtimeKey, clearKey, seedKey}, error);
    if (!name)
        return std::nullopt;
    // The case's value must itself be an object; its fields are checked afterwards in
    // `decodeCase`.
    const auto inner = SyncJson::object(o, *name, error);
    if (!inner)
        return std::nullopt;
    return decodeCase(*name, *inner, error);
}
