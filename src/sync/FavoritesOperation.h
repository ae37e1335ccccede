#pragma once

#include "sync/FavoritesStore.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <optional>
#include <variant>

// One change to the shared favorites; applying it again to its own result changes nothing.
struct FavoritesOperation {
    using Store = FavoritesStore;

    // A dated set is the device's mark of the key; an earlier one never replaces a later one.
    struct Set {
        QString key;
        bool isFavorite = false;
        std::optional<QDateTime> at = std::nullopt;
        friend bool operator==(const Set&, const Set&) = default;
    };
    // Undated: loses to any dated mark of the key.
    struct Union {
        QStringList keys;
        friend bool operator==(const Union&, const Union&) = default;
    };

    std::variant<Set, Union> value;

    void apply(FavoritesStore& store) const;

    // {"set": {...}} or {"union": {...}}.
    QJsonObject toJson() const;
    static std::optional<FavoritesOperation> fromJson(const QJsonValue& value, QString* error);

    friend bool operator==(const FavoritesOperation&, const FavoritesOperation&) = default;
};
