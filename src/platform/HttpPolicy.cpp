/*
 * Judges addresses and redirects before they are requested, and builds requests that carry the
 * program's user agent and idle time-out.
 */
#include "platform/HttpPolicy.h"

#include <QHostAddress>

namespace HttpPolicy {
namespace {

bool isLoopbackHost(const QString& host)
{
    QHostAddress address;
    if (address.setAddress(host))
        return address.isLoopback();
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool isAllowedUrl(const QUrl& url, Loopback loopback)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("https") ||
           (loopback == Loopback::allowed && scheme == QStringLiteral("http") && isLoopbackHost(url.host()));
}

int effectivePort(const QUrl& url)
{
    return url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool isAllowedRedirect(const QUrl& from, const QUrl& to)
{
    // Checked apart from isAllowedUrl, which would accept plain http to localhost even when coming
    // from https.
    const bool downgrade = from.scheme().toLower() == QStringLiteral("https") &&
                           to.scheme().toLower() != QStringLiteral("https");
    return !downgrade && isAllowedUrl(to);
}

HttpTransferRequest request(const QUrl& url, std::chrono::milliseconds idleTimeout)
{
    HttpTransferRequest request(url, idleTimeout);
    request.setHeader("User-Agent", "Zorvane/" ZORVANE_VERSION);
    return request;
}

} // namespace HttpPolicy
