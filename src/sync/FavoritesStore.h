#pragma once

#include "sync/FavoriteMark.h"

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// A favorites document: the sync keys of the favorite games and, per key, the latest dated mark
// or unmark this device made. Each device writes its own; FavoritesMerge builds the view.
struct FavoritesStore {
    QSet<QString> favorites;
    QMap<QString, FavoriteMark> marks = {}; // written only when there are any

    // The keys are written sorted, so unchanged sets give unchanged files.
    QJsonObject toJson() const;
    static std::optional<FavoritesStore> fromJson(const QJsonObject& object, QString* error);

    friend bool operator==(const FavoritesStore&, const FavoritesStore&) = default;
};
