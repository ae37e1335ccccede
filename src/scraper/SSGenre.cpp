/*
 * Decodes a genre and its list of names; ids are expected as JSON strings, so a numeric id rejects
 * the genre and the game holding it.
 */
#include "scraper/SSGenre.h"

#include "scraper/SSFieldReader.h"

std::optional<SSGenre> SSGenre::fromJson(const QJsonValue& value, JsonDecodeError* error)
{
    SSFieldReader r(value);
    SSGenre record;
    record.id = r.string(QStringLiteral("id"));
    record.nomcourt = r.string(QStringLiteral("nomcourt"));
    record.principale = r.string(QStringLiteral("principale"));
    record.parentid = r.string(QStringLiteral("parentid"));
    record.noms = r.list<SSLocalizedText>(QStringLiteral("noms"));
    return r.finish(std::move(record), error);
}
