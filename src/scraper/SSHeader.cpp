/*
 * Decodes the answer header; the success flag is read as a string, so a JSON boolean there fails
 * the record.
 */
#include "scraper/SSHeader.h"

#include "scraper/SSFieldReader.h"

std::optional<SSHeader> SSHeader::fromJson(const QJsonValue& value, JsonDecodeError* error)
{
    SSFieldReader r(value);
    SSHeader record;
    record.APIversion = r.string(QStringLiteral("APIversion"));
    record.success = r.string(QStringLiteral("success"));
    record.error = r.string(QStringLiteral("error"));
    return r.finish(std::move(record), error);
}
