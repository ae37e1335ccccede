#include "platform/HttpPolicy.h"

#include <memory>

#include <QHostAddress>
#include <QNetworkReply>
#include <QSslConfiguration>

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

bool isAllowedRedirect(const QUrl& from, const QUrl& to)
{
    const bool downgrade = from.scheme().toLower() == QStringLiteral("https") &&
                           to.scheme().toLower() != QStringLiteral("https");
    return !downgrade && isAllowedUrl(to);
}

QNetworkRequest request(const QUrl& url, std::chrono::milliseconds idleTimeout)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    request.setTransferTimeout(int(idleTimeout.count()));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Zorvane/" ZORVANE_VERSION));
    QSslConfiguration tls = request.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    return request;
}

void followSafeRedirects(QNetworkReply* reply, std::function<void(const QUrl& target)> refused,
                         std::function<bool(const QUrl& from, const QUrl& to)> alsoAllowed)
{
    // The address that answered with the redirect: by the time `redirected` arrives, the reply's
    // own url() already names the target, so the hops are tracked here.
    auto current = std::make_shared<QUrl>(reply->request().url());
    QObject::connect(
        reply, &QNetworkReply::redirected, reply,
        [reply, current, refused = std::move(refused), alsoAllowed = std::move(alsoAllowed)](const QUrl& to) {
            if (isAllowedRedirect(*current, to) && (!alsoAllowed || alsoAllowed(*current, to))) {
                *current = to;
                emit reply->redirectAllowed();
            } else {
                refused(to);
            }
        });
}

} // namespace HttpPolicy
