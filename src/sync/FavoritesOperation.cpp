/*
 * Applies one favorites change to a store and converts it to and from JSON, where the outer key
 * names the kind of change. A dated set updates both the marks and the favorites; an undated set
 * or a union touches only the favorites. Reading stops at the first field that cannot be read and
 * returns nothing, so no half-filled operation comes back.
 */
#include "sync/FavoritesOperation.h"

#include "sync/SyncJson.h"

#include <QJsonArray>

namespace {
const QString setKey = QStringLiteral("set");
const QString unionKey = QStringLiteral("union");
} // namespace

void FavoritesOperation::apply(FavoritesStore& store) const
{
    if (const auto* set = std::get_if<Set>(&value)) {
        if (set->at) {
            const auto mark = store.marks.constFind(set->key);
            // Only a strictly later mark blocks the set, and then favorites stay unchanged too:
            // with a mark at 10:00:05, a set at 10:00:04 does nothing. An equal time goes through,
            // so replaying an operation gives the same store.
            if (mark != store.marks.constEnd() && mark->at > *set->at)
                return;
            store.marks.insert(set->key, FavoriteMark{*set->at, set->isFavorite});
        }
        if (set->isFavorite)
            store.favorites.insert(set->key);
        else
            store.favorites.remove(set->key);
        return;
    }
    // Leaves the marks alone, so when documents are merged an unmark of the same key still wins.
    for (const QString& key : std::get<Union>(value).keys)
        store.favorites.insert(key);
}

QJsonObject FavoritesOperation::toJson() const
{
    if (const auto* set = std::get_if<Set>(&value)) {
        QJsonObject inner{{QStringLiteral("isFavorite"), set->isFavorite}, {QStringLiteral("key"), set->key}};
        if (set->at)
            inner.insert(QStringLiteral("at"), SyncJson::dateText(*set->at));
        return {{setKey, inner}};
    }
    return {{unionKey,
             QJsonObject{{QStringLiteral("keys"), QJsonArray::fromStringList(std::get<Union>(value).keys)}}}};
}

std::optional<FavoritesOperation> FavoritesOperation::fromJson(const QJsonValue& value, QString* error)
{
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("an operation is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    const auto name = SyncJson::caseKey(o, {setKey, unionKey}, error);
    if (!name)
        return std::nullopt;
    const auto inner = SyncJson::object(o, *name, error);
    if (!inner)
        return std::nullopt;
    if (*name == setKey) {
        const auto key = SyncJson::string(*inner, QStringLiteral("key"), error);
        // The flag is read only if the key was, so a second failure cannot replace the first one's
        // error text.
        const auto flag = key ? SyncJson::boolean(*inner, QStringLiteral("isFavorite"), error) : std::nullopt;
        if (!flag)
            return std::nullopt;
        Set set{*key, *flag, std::nullopt};
        // A missing date leaves the set undated, but one that is present and unreadable fails the
        // whole operation.
        if (inner->contains(QStringLiteral("at"))) {
            set.at = SyncJson::date(*inner, QStringLiteral("at"), error);
            if (!set.at)
                return std::nullopt;
        }
        return FavoritesOperation{set};
    }
    const auto keys = SyncJson::stringList(*inner, QStringLiteral("keys"), error);
    if (!keys)
        return std::nullopt;
    return FavoritesOperation{Union{*keys}};
}
