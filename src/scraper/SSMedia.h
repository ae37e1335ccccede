#pragma once

#include "core/JsonDecodeError.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// One downloadable media file of a game.
struct SSMedia {
    std::optional<QString> type;   // the service's media type name, for example "box-2D"
    std::optional<QString> region; // region code
    std::optional<QString> url;    // download address
    std::optional<QString> format; // file format, for example "png"

    static std::optional<SSMedia> fromJson(const QJsonValue& value, JsonDecodeError* error = nullptr);
};
