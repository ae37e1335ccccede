#pragma once

#include "core/JsonDecodeError.h"
#include "scraper/SSLocalizedText.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One genre of a game, with its names per language.
struct SSGenre {
    std::optional<QString> id;
    std::optional<QString> nomcourt; // short name
    std::optional<QString> principale;
    std::optional<QString> parentid; // "0" or "" when there is no parent
    std::optional<QList<SSLocalizedText>> noms;

    static std::optional<SSGenre> fromJson(const QJsonValue& value, JsonDecodeError* error = nullptr);
};
