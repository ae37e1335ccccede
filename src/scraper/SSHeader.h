/*
 * Declares the answer header record, whose fields are optional strings, so an absent one differs
 * from an empty one.
 */
#pragma once

#include "core/JsonDecodeError.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The header of every answer.
struct SSHeader {
    std::optional<QString> APIversion;
    std::optional<QString> success;
    std::optional<QString> error;

    static std::optional<SSHeader> fromJson(const QJsonValue& value, JsonDecodeError* error = nullptr);
};
