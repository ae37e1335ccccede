/*
 * Turns the bytes of an answer into an SSResponse: the JSON is parsed first, then its root goes
 * through the field reader. Malformed JSON and a root that does not decode both end as
 * SSDecodingError, and the second carries the reader's error.
 */
#include "scraper/SSResponse.h"

#include "scraper/SSDecodingError.h"
#include "scraper/SSFieldReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

std::optional<SSResponse> SSResponse::fromJson(const QJsonValue& value, JsonDecodeError* error)
{
    SSFieldReader r(value);
    SSResponse answer;
    answer.header = r.record<SSHeader>(QStringLiteral("header"));
    answer.response = r.record<SSResponseData>(QStringLiteral("response"));
    answer.error = r.string(QStringLiteral("error"));
    return r.finish(std::move(answer), error);
}

SSResponse SSResponse::decode(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw SSDecodingError();
    // An array root stays an array here, so fromJson judges it instead of seeing an empty object.
    const QJsonValue value =
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    JsonDecodeError error;
    auto answer = fromJson(value, &error);
    if (!answer)
        throw SSDecodingError(error);
    return std::move(*answer);
}
