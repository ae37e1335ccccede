/*
 * Decodes a media entry from four strings; the type stays raw text, so kinds unknown to the client
 * decode too.
 */
#include "scraper/SSMedia.h"

#include "scraper/SSFieldReader.h"

std::optional<SSMedia> SSMedia::fromJson(const QJsonValue& value, JsonDecodeError* error)
{
    SSFieldReader r(value);
    SSMedia record;
    record.type = r.string(QStringLiteral("type"));
    record.region = r.string(QStringLiteral("region"));
    record.url = r.string(QStringLiteral("url"));
    record.format = r.string(QStringLiteral("format"));
    return r.finish(std::move(record), error);
}
