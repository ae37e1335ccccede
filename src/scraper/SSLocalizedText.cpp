/*
 * Decodes a tagged text; language and region are independent, so a record may carry both, one or
 * neither.
 */
#include "scraper/SSLocalizedText.h"

#include "scraper/SSFieldReader.h"

std::optional<SSLocalizedText> SSLocalizedText::fromJson(const QJsonValue& value, JsonDecodeError* error)
{
    SSFieldReader r(value);
    SSLocalizedText record;
    record.langue = r.string(QStringLiteral("langue"));
    record.region = r.string(QStringLiteral("region"));
    record.text = r.string(QStringLiteral("text"));
    return r.finish(std::move(record), error);
}
