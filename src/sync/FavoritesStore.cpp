/*
 * Writes the favorites document to JSON and reads it back, with the marks as an object keyed by
 * sync key that may be absent.
 */
#include "sync/FavoritesStore.h"

#include "sync/SyncJson.h"
#include "sync/SyncKeyOrder.h"

#include <QJsonArray>

QJsonObject FavoritesStore::toJson() const
{
    QJsonObject o{{QStringLiteral("favorites"), QJsonArray::fromStringList(SyncKeyOrder::sorted(favorites))}};
    if (!marks.isEmpty()) {
        QJsonObject dated;
        for (auto it = marks.constBegin(); it != marks.constEnd(); ++it) {
            dated.insert(it.key(), QJsonObject{{QStringLiteral("at"), SyncJson::dateText(it->at)},
                                               {QStringLiteral("isFavorite"), it->isFavorite}});
        }
        o.insert(QStringLiteral("marks"), dated);
    }
    return o;
}

std::optional<FavoritesStore> FavoritesStore::fromJson(const QJsonObject& object, QString* error)
{
    const auto keys = SyncJson::stringList(object, QStringLiteral("favorites"), error);
    if (!keys)
        return std::nullopt;
    FavoritesStore store{QSet<QString>(keys->cbegin(), keys->cend()), {}};
    // A document without marks is complete; its favorites are then all undated.
    if (!object.contains(QStringLiteral("marks")))
        return store;
    const auto dated = SyncJson::object(object, QStringLiteral("marks"), error);
    if (!dated)
        return std::nullopt;
    for (auto it = dated->constBegin(); it != dated->constEnd(); ++it) {
        // A value of another type becomes an empty object here, so a malformed mark reaches the
        // date read with no fields.
        const QJsonObject mark = it.value().toObject();
        const auto at = SyncJson::date(mark, QStringLiteral("at"), error);
        const auto flag = at ? SyncJson::boolean(mark, QStringLiteral("isFavorite"), error) : std::nullopt;
        // One bad mark rejects the whole document. Both placeholders are filled in a single call,
        // so a key that happens to contain %2 is not substituted again.
        if (!flag) {
            if (error)
                *error = QStringLiteral("marks.%1: %2").arg(it.key(), *error);
            return std::nullopt;
        }
        store.marks.insert(it.key(), FavoriteMark{*at, *flag});
    }
    return store;
}
