#pragma once

#include "core/JsonDecodeError.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// A text tagged with a language or a region: names, synopses, developer, publisher,
// player count and rating.
struct SSLocalizedText {
    std::optional<QString> langue; // language code such as "en"
    std::optional<QString> region; // region code such as "wor"
    std::optional<QString> text;

    static std::optional<SSLocalizedText> fromJson(const QJsonValue& value, JsonDecodeError* error = nullptr);
};
