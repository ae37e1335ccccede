/*
 * Reads the payload of an answer, whose games may come as one object or as an array under either
 * of two keys. Each form is tried in turn, and the errors of both are kept until it is clear that
 * neither fits. A failure among the games is only traced, so the payload itself still decodes.
 */
#include "scraper/SSResponseData.h"

#include "core/AppLog.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// The path of a failure inside the games under `key`.
JsonDecodeError below(const QString& key, const JsonDecodeError& inner)
{
    // An inner key "id" below "jeux[2]" gives "jeux[2].id"; an empty inner key means the element
    // itself failed and gives "jeux[2]".
    return JsonDecodeError{inner.kind, inner.key.isEmpty() ? key : key + u'.' + inner.key};
}

// The games of an array, or the first failure among them.
std::optional<QList<SSGame>> decodeArray(const QString& key, const QJsonValue& value, JsonDecodeError& error)
{
    if (!value.isArray()) {
        error = JsonDecodeError{JsonDecodeError::Kind::typeMismatch, key};
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    QList<SSGame> games;
    games.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        JsonDecodeError inner;
        auto game = SSGame::fromJson(array.at(i), &inner);
        // One bad element rejects the whole array, so a partial list is not returned.
        if (!game) {
            error = below(QStringLiteral("%1[%2]").arg(key).arg(i), inner);
            return std::nullopt;
        }
        games.append(std::move(*game));
    }
    return games;
}

// One game object, else an array of games; nullopt (with the trace lines) when neither decodes.
std::optional<QList<SSGame>> decodeGames(const QString& key, const QJsonValue& value)
{
    // This error is reported only if the array form fails too; for an array answer it is expected
    // and dropped.
    JsonDecodeError singleError;
    if (auto game = SSGame::fromJson(value, &singleError)) {
        consoleLine(QStringLiteral("🔍 [SSResponseData] Decoded single game object | GameID: ") +
                    game->id.value_or(QStringLiteral("unknown")));
        return QList<SSGame>{*game};
    }
    JsonDecodeError arrayError;
    if (auto games = decodeArray(key, value, arrayError)) {
        consoleLine(QStringLiteral("🔍 [SSResponseData] Decoded array of %1 games").arg(games->size()));
        return games;
    }
    consoleLine(QStringLiteral("❌ [SSResponseData] Key '%1' exists but decode failed:").arg(key));
    consoleLine(QStringLiteral("   Single object error: ") + below(key, singleError).description());
    consoleLine(QStringLiteral("   Array error: ") + arrayError.description());
    return std::nullopt;
}

} // namespace

std::optional<SSResponseData> SSResponseData::fromJson(const QJsonValue& value, JsonDecodeError* error)
{
    if (!value.isObject()) {
        if (error)
            *error = JsonDecodeError{JsonDecodeError::Kind::typeMismatch, {}};
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    SSResponseData data;
    const QString searchKey = QStringLiteral("jeux");
    const QString gameKey = QStringLiteral("jeu");
    if (object.contains(searchKey))
        data.jeux = decodeGames(searchKey, object.value(searchKey));
    // "jeu" is also tried when "jeux" is present but did not decode. The trace below is for
    // neither key being there, since a failed decode has already been traced.
    if (!data.jeux && object.contains(gameKey))
        data.jeux = decodeGames(gameKey, object.value(gameKey));
    else if (!data.jeux && !object.contains(searchKey))
        consoleLine(QStringLiteral("⚠️ [SSResponseData] No 'jeu' key found in response"));
    // No error pointer is passed: the reason for a bad account record is dropped and the answer
    // still succeeds.
    data.ssuser = SSUser::fromJson(object.value(QStringLiteral("ssuser")));
    return data;
}
