#pragma once

#include "core/JsonDecodeError.h"
#include "scraper/SSClassification.h"
#include "scraper/SSDate.h"
#include "scraper/SSGenre.h"
#include "scraper/SSLocalizedText.h"
#include "scraper/SSMedia.h"
#include "scraper/SSRom.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One game of the service. Every field must have its JSON type for the game to decode, read or not.
struct SSGame {
    std::optional<QString> id; // the service's game id
    std::optional<QString> romnom;
    std::optional<QList<SSLocalizedText>> noms;
    std::optional<QList<SSLocalizedText>> synopsis;
    std::optional<QList<SSDate>> dates;
    std::optional<SSLocalizedText> developpeur;
    std::optional<SSLocalizedText> editeur;
    std::optional<QList<SSGenre>> genres;
    std::optional<QList<SSClassification>> classifications;
    std::optional<QList<SSMedia>> medias;
    std::optional<QList<SSRom>> roms;
    std::optional<SSLocalizedText> joueurs; // number of players
    std::optional<SSLocalizedText> note;    // rating

    static std::optional<SSGame> fromJson(const QJsonValue& value, JsonDecodeError* error = nullptr);
};
