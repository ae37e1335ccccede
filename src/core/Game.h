#pragma once

#include "core/GameVariant.h"
#include "core/JsonDecodeError.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One entry of the game library. JSON keys are the field names; the first eight
// fields are required, the rest are omitted when absent.
struct Game {
    QUuid id;
    QString titolo;
    qint64 anno = 0;
    QString sviluppatore;
    qint64 voto = 0;
    std::optional<double> votoStelle;
    std::optional<qint64> famitsuScore;
    std::optional<qint64> votoFamitsu;
    std::optional<QString> descrizione;
    std::optional<QString> immagine;
    std::optional<QString> video;
    QString rom;
    QString core;
    QString system;
    std::optional<QString> romSHA1;
    std::optional<QStringList> romSHA1s;
    std::optional<QString> canonicalTitle;
    std::optional<QList<GameVariant>> variants;
    std::optional<QString> titoloOriginale;
    std::optional<QString> dataPubblicazione;
    std::optional<QString> genere;
    std::optional<QString> tema;
    std::optional<QString> origine;
    std::optional<QString> sviluppo;
    std::optional<QString> pubblicazione;
    std::optional<QString> modalita;
    std::optional<bool> completato;
    std::optional<QDateTime> lastOpened;
    std::optional<qint64> openCount;
    std::optional<qint64> totalPlayTimeSeconds;
    std::optional<bool> favorite;
    std::optional<bool> userEdited;
    std::optional<QString> source;
    std::optional<QString> note;

    QJsonObject toJson() const;
    static std::optional<Game> fromJson(const QJsonObject& object, JsonDecodeError* error = nullptr);

    // The key under which the game's statistics and favorite flag are shared between machines:
    // the normalised system, "|", and the normalised canonical title (when set) or else the
    // title; when that normalises to nothing, the normalised title, then the ROM file's name
    // without its extension. Normalising folds case, accents and character width and keeps only
    // letters, marks and digits.
    QString statsSyncKey() const;
    // The same key with the system already normalised (`TextFolding::foldedKey(system)`), for
    // lists whose games share a few systems.
    QString statsSyncKey(const QString& foldedSystem) const;

    // Identity is the id alone; compare fields explicitly to detect a change.
    friend bool operator==(const Game& a, const Game& b) { return a.id == b.id; }
};

// Every member is relocatable, so lists grow and move games by copying bytes.
Q_DECLARE_TYPEINFO(Game, Q_RELOCATABLE_TYPE);

size_t qHash(const Game& game, size_t seed = 0);

// A whole library document: a bare JSON array of games.
QJsonArray gamesToJson(const QList<Game>& games);
// Fails (nullopt) when any record fails; `error` names the key, `failedIndex` the record.
std::optional<QList<Game>> gamesFromJson(const QJsonArray& array, JsonDecodeError* error = nullptr,
                                         qsizetype* failedIndex = nullptr);
// Parses text as a library document; nullopt for invalid JSON, a non-array, or a failing record.
std::optional<QList<Game>> gamesFromJsonData(const QByteArray& data, QString* errorText = nullptr);
