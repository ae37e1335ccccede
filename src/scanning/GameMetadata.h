#pragma once

#include "scanning/MetadataDecodeError.h"

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

// One catalogue entry. Field names follow the matching Game fields; the JSON keys are English.
struct GameMetadata {
    std::optional<QString> titoloOriginale;   // "originalTitle"
    std::optional<QString> dataPubblicazione; // "releaseDate"
    std::optional<QString> genere;            // "genre"
    std::optional<QString> tema;              // "theme"
    std::optional<QString> origine;           // "origin"
    std::optional<QString> sviluppo;          // "development"
    std::optional<QString> pubblicazione;     // "publisher"
    std::optional<QString> modalita;          // "gameModes"
    std::optional<QString> descrizione;       // "description"
    std::optional<qint64> voto;               // "rating"
    std::optional<QString> sviluppatore;      // "developer"
    std::optional<qint64> anno;               // "year"
    std::optional<qint64> famitsuScore;       // "famitsuScore"
    std::optional<QString> titolo;            // "title"
    std::optional<QString> immagine;          // "image"
    std::optional<QString> video;             // "video"
    std::optional<QString> canonicalTitle;    // "canonicalTitle"
    std::optional<QString> schemaVersion;     // "schemaVersion"

    // Strict read: null or missing keys stay absent, unknown keys are ignored, and a value of the
    // wrong type fails the whole object. `codingPath` names the object in the error's context.
    static std::optional<GameMetadata> fromJson(const QJsonValue& value, const QString& codingPath = {},
                                                MetadataDecodeError* error = nullptr);

    // A JSON key and the member it fills: a text or a number (the other pointer is null).
    struct JsonField {
        std::string_view key;
        std::optional<QString> GameMetadata::*text;
        std::optional<qint64> GameMetadata::*number;
        bool repeats; // few distinct values across a catalogue (publishers, genres, dates)
    };
    static constexpr int numberFieldCount = 3;
    static const std::array<JsonField, 18>& jsonFields();
    // The field of a JSON key (UTF-8), or null for a key the entry ignores.
    static const JsonField* jsonField(std::string_view key);

    friend bool operator==(const GameMetadata&, const GameMetadata&) = default;
};
