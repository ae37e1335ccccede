#pragma once

#include "core/JsonDecodeError.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// An alternative ROM of the same title (e.g. the Neo Geo CD twin of an AES game).
struct GameVariant {
    QUuid id;
    std::optional<QString> label;
    QString rom;
    QString core;
    QString system;

    QJsonObject toJson() const;
    static std::optional<GameVariant> fromJson(const QJsonObject& object, JsonDecodeError* error = nullptr);

    // Equal by rom, core, system and label; the id is ignored.
    friend bool operator==(const GameVariant& a, const GameVariant& b)
    {
        return a.rom == b.rom && a.core == b.core && a.system == b.system && a.label == b.label;
    }
};

Q_DECLARE_TYPEINFO(GameVariant, Q_RELOCATABLE_TYPE);

size_t qHash(const GameVariant& variant, size_t seed = 0);
