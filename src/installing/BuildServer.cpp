/*
 * Turns the address settings into full download addresses and into a rule on where a transfer may
 * go. url() and downloadOptions() both go through baseText(), which asks for the setting again at
 * each call, so a changed base counts from the next call on. Options already handed out keep the
 * base and mirror they were built with.
 */
#include "installing/BuildServer.h"

#include "core/AppPrefs.h"
#include "platform/HttpPolicy.h"

#include <QHostAddress>

namespace BuildServer {
namespace {

QString baseText()
{
    QString base = AppPrefs::string(baseUrlKey).value_or(QString()).trimmed();
    if (base.isEmpty())
        base = defaultBaseUrl;
    // Paths start with their own slash, so a base ending in "//" joined with "/nightly" still
    // gives a single slash there.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

bool isLoopback(const QString& host)
{
    // Only a literal IP address parses here. A name leaves the address null, and of names only
    // "localhost" counts.
    const QHostAddress address(host);
    return address.isNull() ? host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0
                            : address.isLoopback();
}

bool isOnHost(const QUrl& address, const QUrl& trusted)
{
    const QString host = address.host().toLower();
    const QString trustedHost = trusted.host().toLower();
    if (host.isEmpty() || trustedHost.isEmpty())
        return false;
    // Another port is another server, whichever the host.
    if (HttpPolicy::effectivePort(address) != HttpPolicy::effectivePort(trusted))
        return false;
    if (isLoopback(trustedHost))
        return host == trustedHost;
    // The added dot keeps "notexample.org" from matching "example.org", while "cdn.example.org"
    // does match. An IP address has no sub-domains, so it gets no suffix match.
    return host == trustedHost || (QHostAddress(trustedHost).isNull() && host.endsWith(u'.' + trustedHost));
}

} // namespace

bool isTrusted(const QUrl& address, const QUrl& base, const std::optional<QUrl>& mirror)
{
    return HttpPolicy::isAllowedUrl(address) &&
           (isOnHost(address, base) || (mirror && isOnHost(address, *mirror)));
}

Downloader::Options downloadOptions(qint64 maxBytes)
{
    const QUrl base(baseText(), QUrl::StrictMode);
    std::optional<QUrl> mirror;
    if (const auto text = AppPrefs::string(mirrorUrlKey); text && !text->trimmed().isEmpty())
        mirror = QUrl(text->trimmed(), QUrl::StrictMode);
    Downloader::Options options;
    options.maxBytes = maxBytes;
    options.floor = Downloader::speedFloor;
    // Both addresses are captured by value, because the options outlive this call.
    options.allowAddress = [base, mirror](const QUrl& address) { return isTrusted(address, base, mirror); };
    return options;
}

std::optional<QUrl> url(const QString& path)
{
    const QUrl result(baseText() + path, QUrl::StrictMode);
    // A path holding "?" or "#" would ask for something other than the file it names, so it gives
    // nullopt.
    if (!HttpPolicy::isAllowedUrl(result) || !result.query().isEmpty() || !result.fragment().isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QString> linuxArchitecture(const QString& cpuArchitecture)
{
    if (cpuArchitecture == QLatin1String("x86_64"))
        return cpuArchitecture;
    return std::nullopt;
}

} // namespace BuildServer
