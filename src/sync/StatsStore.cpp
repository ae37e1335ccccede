/*
 * Converts a statistics document to and from JSON and keeps its bounded list of counted operation
 * ids. Reading is all or nothing: the first malformed member ends it without a store, and for an
 * entry of a section the error text names the section and key. Writing leaves out an absent id
 * list and empty clears or claims, and reading accepts a document without them.
 */
#include "sync/StatsStore.h"

#include "sync/SyncJson.h"

#include <QJsonArray>

void StatsStore::markApplied(const QString& id)
{
    // The first id turns the absent list into a present one.
    QStringList list = applied.value_or(QStringList());
    list.append(id);
    // Ids leave from the front, so the oldest go first: with 512 held, the append makes 513 and
    // one is removed. From then on hasApplied answers false for the removed id.
    if (list.size() > appliedLimit)
        list.remove(0, list.size() - appliedLimit);
    applied = list;
}

bool StatsStore::hasApplied(const QString& id) const
{
    // An absent list means that nothing was counted yet, so the answer is false.
    return applied && applied->contains(id);
}

QJsonObject StatsStore::toJson() const
{
    QJsonObject entries;
    for (auto it = games.constBegin(); it != games.constEnd(); ++it)
        entries.insert(it.key(), it.value().toJson());
    QJsonObject o{{QStringLiteral("games"), entries}};
    // A present but empty list is still written, as an empty array, which keeps it distinct from
    // an absent one.
    if (applied)
        o.insert(QStringLiteral("applied"), QJsonArray::fromStringList(*applied));
    if (!clears.isEmpty()) {
        QJsonObject cleared;
        for (auto it = clears.constBegin(); it != clears.constEnd(); ++it)
            cleared.insert(it.key(), it.value().toJson());
        o.insert(QStringLiteral("clears"), cleared);
    }
    if (!claims.isEmpty()) {
        QJsonObject claimed;
        for (auto it = claims.constBegin(); it != claims.constEnd(); ++it)
            claimed.insert(it.key(), it.value().toJson());
        o.insert(QStringLiteral("claims"), claimed);
    }
    return o;
}

std::optional<StatsStore> StatsStore::fromJson(const QJsonObject& object, QString* error)
{
    const auto entries = SyncJson::object(object, QStringLiteral("games"), error);
    if (!entries)
        return std::nullopt;
    StatsStore store;
    for (auto it = entries->constBegin(); it != entries->constEnd(); ++it) {
        if (!it.value().isObject()) {
            if (error)
                *error = QStringLiteral("type mismatch for key \"games.%1\"").arg(it.key());
            return std::nullopt;
        }
        // The nested error is collected apart from `error`, so that the key can be put in front of
        // it.
        QString inner;
        const auto counters = GameCounters::fromJson(it.value().toObject(), &inner);
        if (!counters) {
            if (error)
                *error = QStringLiteral("games.%1: %2").arg(it.key(), inner);
            return std::nullopt;
        }
        store.games.insert(it.key(), *counters);
    }
    const QJsonValue applied = object.value(QStringLiteral("applied"));
    // An explicit null counts as absent; other values have to pass as a list of strings.
    if (!applied.isUndefined() && !applied.isNull()) {
        const auto ids = SyncJson::stringList(object, QStringLiteral("applied"), error);
        if (!ids)
            return std::nullopt;
        store.applied = *ids;
    }
    // Unlike `applied`, a null here is not skipped: contains() is true for it, so it goes through
    // the object check.
    if (object.contains(QStringLiteral("clears"))) {
        const auto cleared = SyncJson::object(object, QStringLiteral("clears"), error);
        if (!cleared)
            return std::nullopt;
        for (auto it = cleared->constBegin(); it != cleared->constEnd(); ++it) {
            QString inner;
            // A value that is no object leaves `inner` empty, which selects the "not an object"
            // text below.
            const auto clear =
                it.value().isObject() ? StatsClear::fromJson(it.value().toObject(), &inner) : std::nullopt;
            if (!clear) {
                if (error)
                    *error = QStringLiteral("clears.%1: %2")
                                 .arg(it.key(), inner.isEmpty() ? QStringLiteral("not an object") : inner);
                return std::nullopt;
            }
            // A clear that saw nothing is dropped without an error, so the next toJson no longer
            // writes it.
            if (clear->seesAnything())
                store.clears.insert(it.key(), *clear);
        }
    }
    if (object.contains(QStringLiteral("claims"))) {
        const auto claimed = SyncJson::object(object, QStringLiteral("claims"), error);
        if (!claimed)
            return std::nullopt;
        for (auto it = claimed->constBegin(); it != claimed->constEnd(); ++it) {
            QString inner;
            const auto claim =
                it.value().isObject() ? StatsClaim::fromJson(it.value().toObject(), &inner) : std::nullopt;
            if (!claim) {
                if (error)
                    *error = QStringLiteral("claims.%1: %2")
                                 .arg(it.key(), inner.isEmpty() ? QStringLiteral("not an object") : inner);
                return std::nullopt;
            }
            store.claims.insert(it.key(), *claim);
        }
    }
    return store;
}
