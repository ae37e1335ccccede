/*
 * Decodes a regional date, keeping its text as it came, without parsing or checking it.
 */
#include "scraper/SSDate.h"

#include "scraper/SSFieldReader.h"

std::optional<SSDate> SSDate::fromJson(const QJsonValue& value, JsonDecodeError* error)
{
    SSFieldReader r(value);
    SSDate record;
    record.region = r.string(QStringLiteral("region"));
    record.text = r.string(QStringLiteral("text"));
    return r.finish(std::move(record), error);
}
