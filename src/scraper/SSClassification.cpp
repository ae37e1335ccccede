/*
 * Decodes a classification through the field reader; a missing field stays empty, a field of the
 * wrong type fails it.
 */
#include "scraper/SSClassification.h"

#include "scraper/SSFieldReader.h"

std::optional<SSClassification> SSClassification::fromJson(const QJsonValue& value, JsonDecodeError* error)
{
    SSFieldReader r(value);
    SSClassification record;
    record.type = r.string(QStringLiteral("type"));
    record.text = r.string(QStringLiteral("text"));
    return r.finish(std::move(record), error);
}
