#pragma once

#include "core/JsonDecodeError.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// One ROM file the service knows for a game.
struct SSRom {
    std::optional<QString> romfilename;
    std::optional<QString> romsize;
    std::optional<QString> romcrc;
    std::optional<QString> rommd5;
    std::optional<QString> romsha1;

    static std::optional<SSRom> fromJson(const QJsonValue& value, JsonDecodeError* error = nullptr);
};
