/*
 * Decodes an account record with one SSFieldReader. The numbers stay text here; SSUserProfile
 * turns them into integers and supplies defaults for those that are unusable.
 */
#include "scraper/SSUser.h"

#include "scraper/SSFieldReader.h"

std::optional<SSUser> SSUser::fromJson(const QJsonValue& value, JsonDecodeError* error)
{
    SSFieldReader r(value);
    SSUser record;
    record.id = r.string(QStringLiteral("id"));
    record.niveau = r.string(QStringLiteral("niveau"));
    record.maxthreads = r.string(QStringLiteral("maxthreads"));
    record.requeststoday = r.string(QStringLiteral("requeststoday"));
    record.maxrequestsperday = r.string(QStringLiteral("maxrequestsperday"));
    return r.finish(std::move(record), error);
}
