#pragma once

#include "core/JsonDecodeError.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// One classification of a game (for example its player count).
struct SSClassification {
    std::optional<QString> type; // for example "joueurs"
    std::optional<QString> text;

    static std::optional<SSClassification> fromJson(const QJsonValue& value,
                                                    JsonDecodeError* error = nullptr);
};
