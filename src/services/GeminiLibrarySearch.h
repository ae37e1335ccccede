#pragma once

#include "core/Game.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

// Answers a request in plain words ("something fast for two players") with games of the library,
// best first, through Gemini. Holds nothing; the library is never changed.
class GeminiLibrarySearch {
  public:
    static constexpr double temperature = 0.2;
    static constexpr double timeoutSeconds = 60;
    static constexpr qsizetype descriptionLength = 200; // user-perceived characters

    // Ids of `games` the model chose, in its order, each once. Empty `games` gives an empty list at
    // once, without reading the key. Throws GeminiError (those of GeminiClient::generateJSON, and
    // invalidResponse when the answer is not an object whose "matches" is an array of strings).
    QCoro::Task<QList<QUuid>> search(QString query, QList<Game> games);

    // The answer's shape: {"matches": [id strings]}.
    static const QJsonObject& responseSchema();
    // The compact description of one game sent to the model.
    static QJsonObject gameEntry(const Game& game);
    // The instruction text, the games as JSON, then the request.
    static QString prompt(const QString& query, const QList<Game>& games);
    // The answer's ids that are games of the library, in the answer's order, a repeated id only at its
    // first place. Throws GeminiError::invalidResponse for an answer of the wrong shape.
    static QList<QUuid> matchedIds(const QJsonValue& answer, const QList<Game>& games);
    // A UUID written in the bare 8-4-4-4-12 form, either case; nullopt for anything else.
    static std::optional<QUuid> parseId(const QString& text);
};
