#pragma once

#include "core/JsonDecodeError.h"
#include "scraper/SSGame.h"
#include "scraper/SSUser.h"

#include <QJsonValue>
#include <QList>

#include <optional>

// The payload of an answer, read leniently: games that do not decode and a malformed account record
// are left out (with a trace line) rather than failing the answer.
struct SSResponseData {
    // The games under "jeux" (search answers) or else "jeu": one game object or an array of games.
    std::optional<QList<SSGame>> jeux;
    std::optional<SSUser> ssuser;

    // Fails only when the value is not an object.
    static std::optional<SSResponseData> fromJson(const QJsonValue& value, JsonDecodeError* error = nullptr);
};
