/*
 * Builds the addresses that requests go to and masks the account's secrets when addresses or texts
 * are shown. baseUrl supplies the checked base and baseParameters the starting keys, which
 * buildUrl joins into one address. encode serves both buildUrl and redactText, so a secret is
 * searched for in the spelling it was sent in, and isSecretKey decides for both redacting
 * functions which values to hide.
 */
#include "scraper/ScreenScraperQuery.h"

#include "core/AppPrefs.h"
#include "platform/HttpPolicy.h"

#include <QByteArrayList>

#include <algorithm>

namespace ScreenScraperQuery {
namespace {

const QByteArray mask = "***";

} // namespace

std::optional<QUrl> baseUrl()
{
    QString text = AppPrefs::string(baseUrlKey).value_or(QString()).trimmed();
    if (text.isEmpty())
        text = defaultBaseUrl;
    // buildUrl appends the endpoint directly, so without the slash a base ending in "api2" would
    // run into the endpoint's name.
    if (!text.endsWith(u'/'))
        text += u'/';
    const QUrl url(text, QUrl::StrictMode);
    // Text appended after a query or fragment would become part of it instead of the path.
    if (!HttpPolicy::isAllowedUrl(url) || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return url;
}

QByteArray encode(const QString& value)
{
    return QUrl::toPercentEncoding(value, "!'()*");
}

std::optional<QUrl> buildUrl(const QUrl& base, const QString& endpoint, const Parameters& parameters)
{
    QByteArrayList pairs;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        pairs.append(encode(it.key()) + '=' + encode(it.value()));
    // The endpoint is encoded as well, so a "/" in it becomes "%2F": it has to be a single path
    // segment.
    QByteArray text = base.toEncoded() + encode(endpoint);
    if (!pairs.isEmpty())
        text += '?' + pairs.join('&');
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid() || !HttpPolicy::isAllowedUrl(url))
        return std::nullopt;
    return url;
}

Parameters baseParameters(const ScreenScraperCredentials& developer, const ScreenScraperCredentials& user)
{
    return {
        {QStringLiteral("devid"), developer.name},
        {QStringLiteral("devpassword"), developer.password},
        {QStringLiteral("softname"), QStringLiteral("Zorvane")},
        {QStringLiteral("output"), QStringLiteral("json")},
        {QStringLiteral("ssid"), user.name},
        {QStringLiteral("sspassword"), user.password},
    };
}

bool isSecretKey(const QString& key)
{
    static const QStringList named{QStringLiteral("devid"), QStringLiteral("devpassword"),
                                   QStringLiteral("ssid"), QStringLiteral("sspassword")};
    return named.contains(key, Qt::CaseInsensitive) ||
           key.contains(QStringLiteral("password"), Qt::CaseInsensitive);
}

QString redactUrl(const QUrl& url)
{
    QUrl shown = url.adjusted(QUrl::RemovePassword);
    if (url.hasQuery()) {
        QByteArrayList pairs = url.query(QUrl::FullyEncoded).toLatin1().split('&');
        for (QByteArray& pair : pairs) {
            const qsizetype equals = pair.indexOf('=');
            const QByteArray key = equals < 0 ? pair : pair.left(equals);
            // The key is decoded only for the test, so "dev%69d" is recognised as "devid"; the
            // output keeps the key's own spelling. A piece without "=" counts as a key.
            if (isSecretKey(QUrl::fromPercentEncoding(QByteArray(key).replace('+', ' '))))
                pair = key + '=' + mask;
        }
        shown.setQuery(QString::fromLatin1(pairs.join('&')), QUrl::StrictMode);
    }
    return shown.toString(QUrl::FullyEncoded);
}

QString redactText(QString text, const Parameters& parameters)
{
    QStringList forms;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        // An empty search text would match around each character and fill the result with masks.
        if (!isSecretKey(it.key()) || it.value().isEmpty())
            continue;
        const QByteArray encoded = encode(it.value());
        // The value "a b+c" is searched for as "a b+c", "a%20b%2Bc" and "a+b%2Bc", since a blank
        // may be written either way in a query.
        forms << it.value() << QString::fromLatin1(encoded)
              << QString::fromLatin1(QByteArray(encoded).replace("%20", "+"));
    }
    // Longest first: a secret that holds another (a password starting with the user name) goes whole.
    std::ranges::stable_sort(forms, [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& form : forms)
        text.replace(form, QString::fromLatin1(mask));
    return text;
}

} // namespace ScreenScraperQuery
