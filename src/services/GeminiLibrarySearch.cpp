/*
 * Finds games in the user's library that fit a free-text wish by sending the list to Gemini as
 * JSON and reading back ids. search builds the prompt on a worker, awaits
 * GeminiClient::generateJSON and has matchedIds check the reply on a worker again. The model's ids
 * are not taken on faith: only those that parse and belong to a given game are returned, in the
 * model's order. gameEntry and parseId must agree on the id's form, 36 characters without braces.
 */
#include "services/GeminiLibrarySearch.h"

#include "services/GeminiClient.h"
#include "services/GeminiError.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

#include <variant>

namespace {

// The text ends right after "Games:" because prompt appends the array there.
const QString instructions = QStringLiteral(
    "You are a video game library search assistant. Below is a JSON array of games the user actually "
    "owns, each with a unique \"id\". The user will describe, possibly in Italian and in "
    "casual/conversational terms, what they feel like playing right now.\n"
    "\n"
    "Rules:\n"
    "- Only return games whose \"id\" is copied EXACTLY from the array below.\n"
    "- Never invent a game or an id that is not in the array.\n"
    "- Rank the \"matches\" array best match first.\n"
    "- If nothing matches reasonably well, return an empty \"matches\" array.\n"
    "\n"
    "Games:\n");

// The trimmed text when it is set and not blank.
std::optional<QString> trimmedText(const std::optional<QString>& field)
{
    if (!field)
        return std::nullopt;
    QString text = field->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The first `count` user-perceived characters.
QString leadingGraphemes(const QString& text, qsizetype count)
{
    if (text.size() <= count)
        return text; // no more characters than UTF-16 units
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // Each pass moves end past one character. With count 2 and the text "e", a combining accent,
    // "a", "b", the boundaries are 2 and 3, so three UTF-16 units are kept and the accent stays
    // with its letter.
    for (qsizetype taken = 0; taken < count; ++taken) {
        end = boundaries.toNextBoundary();
        if (end < 0)
            return text;
    }
    return text.left(end);
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

// "matches" is required, so a search without hits is an empty array, which matchedIds accepts,
// while a missing one is an error there.
const QJsonObject& GeminiLibrarySearch::responseSchema()
{
    static const QJsonObject schema{
        {QStringLiteral("type"), QStringLiteral("OBJECT")},
        {QStringLiteral("properties"),
         QJsonObject{{QStringLiteral("matches"),
                      QJsonObject{
                          {QStringLiteral("type"), QStringLiteral("ARRAY")},
                          {QStringLiteral("items"),
                           QJsonObject{{QStringLiteral("type"), QStringLiteral("STRING")},
                                       {QStringLiteral("description"),
                                        QStringLiteral(
                                            "An 'id' value copied exactly from the provided games list.")}}},
                      }}}},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("matches")}},
    };
    return schema;
}

QJsonObject GeminiLibrarySearch::gameEntry(const Game& game)
{
    QJsonObject entry{
        {QStringLiteral("id"), game.id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("title"), game.titolo},
        {QStringLiteral("system"), game.system},
    };
    // Optional fields are left out when blank, so the prompt is not spent on empty members.
    if (const auto text = trimmedText(game.titoloOriginale))
        entry.insert(QStringLiteral("originalTitle"), *text);
    if (const auto text = trimmedText(game.genere))
        entry.insert(QStringLiteral("genre"), *text);
    if (const auto text = trimmedText(game.modalita))
        entry.insert(QStringLiteral("players"), *text);
    if (game.anno > 0)
        entry.insert(QStringLiteral("year"), game.anno);
    // "Unknown" is treated like an empty developer.
    if (!game.sviluppatore.isEmpty() && game.sviluppatore != QStringLiteral("Unknown"))
        entry.insert(QStringLiteral("developer"), game.sviluppatore);
    if (const auto text = trimmedText(game.descrizione))
        entry.insert(QStringLiteral("description"), leadingGraphemes(*text, descriptionLength));
    return entry;
}

QString GeminiLibrarySearch::prompt(const QString& query, const QList<Game>& games)
{
    QJsonArray entries;
    for (const Game& game : games)
        entries.append(gameEntry(game));
    const QString gamesJson = QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    return instructions + gamesJson + QStringLiteral("\n\nUser request: \"") + query + u'"';
}

// QUuid::fromString is more lenient and returns a null id for text it cannot read, so the form is
// checked first. The dashes of the 8-4-4-4-12 grouping fall at indexes 8, 13, 18 and 23; hex
// digits may be in either case.
std::optional<QUuid> GeminiLibrarySearch::parseId(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QList<QUuid> GeminiLibrarySearch::matchedIds(const QJsonValue& answer, const QList<Game>& games)
{
    const QJsonValue matches = answer.toObject().value(QStringLiteral("matches"));
    if (!answer.isObject() || !matches.isArray())
        throw GeminiError::invalidResponse();
    const QJsonArray texts = matches.toArray();
    // One entry that is not a string rejects the whole answer, whereas a string that is no known
    // id is merely skipped below.
    for (const QJsonValue& text : texts) {
        if (!text.isString())
            throw GeminiError::invalidResponse();
    }

    QSet<QUuid> library;
    library.reserve(games.size());
    for (const Game& game : games)
        library.insert(game.id);
    QList<QUuid> ids;
    QSet<QUuid> taken;
    for (const QJsonValue& text : texts) {
        const std::optional<QUuid> id = parseId(text.toString());
        // For a library of A and B, the reply B, X, A, B gives B, A: X is unknown and the second B
        // is already taken.
        if (id && library.contains(*id) && !taken.contains(*id)) {
            taken.insert(*id);
            ids.append(*id);
        }
    }
    return ids;
}

QCoro::Task<QList<QUuid>> GeminiLibrarySearch::search(QString query, QList<Game> games)
{
    // An empty library ends here, before the key is read or anything is sent.
    if (games.isEmpty())
        co_return QList<QUuid>();
    // A large library's prompt and the check of the answer against it take longer than a frame:
    // both run on a worker.
    QFuture<QString> building = QtConcurrent::run([query, games] { return prompt(query, games); });
    const QString text = co_await building;
    const QJsonValue answer =
        co_await GeminiClient::generateJSON(text, responseSchema(), temperature, timeoutSeconds, false);
    // QFuture carries only QException types across threads intact, and GeminiError is not one, so
    // the worker returns it as a value and the coroutine throws it again below.
    QFuture<std::variant<QList<QUuid>, GeminiError>> matching =
        QtConcurrent::run([answer, games]() -> std::variant<QList<QUuid>, GeminiError> {
            try {
                return matchedIds(answer, games);
            } catch (const GeminiError& error) {
                return error;
            }
        });
    const std::variant<QList<QUuid>, GeminiError> matched = co_await matching;
    if (const GeminiError* error = std::get_if<GeminiError>(&matched))
        throw *error;
    co_return std::get<QList<QUuid>>(matched);
}
