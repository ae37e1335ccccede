/*
 * Answers each lookup with an empty list and refuses each cookie, so the base class stores none.
 */
#include "platform/DiscardingCookieJar.h"

QList<QNetworkCookie> DiscardingCookieJar::cookiesForUrl(const QUrl&) const
{
    return {};
}

bool DiscardingCookieJar::setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&)
{
    return false;
}

bool DiscardingCookieJar::insertCookie(const QNetworkCookie&)
{
    return false;
}
