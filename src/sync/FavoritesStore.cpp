#include "sync/FavoritesStore.h"

#include "sync/SyncJson.h"
#include "sync/SyncKeyOrder.h"

#include <QJsonArray>

QJsonObject FavoritesStore::toJson() const
{
    return {{QStringLiteral("favorites"), QJsonArray::fromStringList(SyncKeyOrder::sorted(favorites))}};
}

std::optional<FavoritesStore> FavoritesStore::fromJson(const QJsonObject& object, QString* error)
{
    const auto keys = SyncJson::stringList(object, QStringLiteral("favorites"), error);
    if (!keys)
        return std::nullopt;
    return FavoritesStore{QSet<QString>(keys->cbegin(), keys->cend())};
}
