#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

// The shared favorites document ("favorites.json"): the sync keys of the favorite games.
struct FavoritesStore {
    QSet<QString> favorites;

    // The keys are written sorted, so unchanged sets give unchanged files.
    QJsonObject toJson() const;
    static std::optional<FavoritesStore> fromJson(const QJsonObject& object, QString* error);

    friend bool operator==(const FavoritesStore&, const FavoritesStore&) = default;
};
