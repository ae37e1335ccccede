/*
 * Decodes one ROM record by reading its five fields as strings through a single SSFieldReader,
 * whose finish() decides between the record and an error.
 */
#include "scraper/SSRom.h"

#include "scraper/SSFieldReader.h"

std::optional<SSRom> SSRom::fromJson(const QJsonValue& value, JsonDecodeError* error)
{
    SSFieldReader r(value);
    SSRom record;
    record.romfilename = r.string(QStringLiteral("romfilename"));
    record.romsize = r.string(QStringLiteral("romsize"));
    record.romcrc = r.string(QStringLiteral("romcrc"));
    record.rommd5 = r.string(QStringLiteral("rommd5"));
    record.romsha1 = r.string(QStringLiteral("romsha1"));
    return r.finish(std::move(record), error);
}
