/*
 * Holds the feed's rules as functions without state or network access. sourceFrom() turns the
 * configured address into an UpdateSource, which parse() later needs for the fallback page and the
 * domains a download link may use. A wrong JSON type or a malformed version rejects the whole feed
 * through invalid(), whereas an unusable or untrusted link is merely replaced by the default page.
 * Version comparison is more lenient than validation, because the running version does not pass
 * through parse().
 */
#include "services/UpdateCore.h"

#include "platform/HttpPolicy.h"
#include "services/UpdateError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace UpdateCore {
namespace {

// Being noreturn, it lets the checks below end in a plain call, with the code after them free to
// assume a good value.
[[noreturn]] void invalid()
{
    throw UpdateError(UpdateError::Kind::invalidFeed);
}

// Empty pieces are dropped, so "1..2" and "1.2." both give 1 and 2.
QStringList pieces(const QString& version)
{
    return version.split(u'.', Qt::SkipEmptyParts);
}

// A feed version: at least one piece, each made of ASCII digits only and fitting a signed 64-bit integer.
bool isValidVersion(const QString& version)
{
    const QStringList parts = pieces(version);
    // Reached by an empty string and by one made of dots alone.
    if (parts.isEmpty())
        return false;
    for (const QString& part : parts) {
        for (const QChar c : part) {
            // A plain range test, because QChar::isDigit() would also accept the digits of other
            // scripts.
            if (c < u'0' || c > u'9')
                return false;
        }
        // Digits alone can still overflow: 9223372036854775807 passes, 9223372036854775808 does
        // not.
        bool ok = false;
        part.toLongLong(&ok);
        if (!ok)
            return false;
    }
    return true;
}

// A piece's leading numeric characters as a number; 0 when there are none or they do not parse.
qint64 leadingNumber(const QString& piece)
{
    // "12beta" gives 12 and "beta3" gives 0, as the scan stops at the first character that is not
    // numeric.
    qsizetype end = 0;
    while (end < piece.size() && piece[end].isNumber())
        ++end;
    bool ok = false;
    const qint64 value = piece.left(end).toLongLong(&ok);
    return ok ? value : 0;
}

QList<qint64> numbers(const QString& version)
{
    QList<qint64> result;
    for (const QString& piece : pieces(version))
        result.append(leadingNumber(piece));
    return result;
}

QUrl downloadLink(const QJsonValue& value, const UpdateSource& source)
{
    // An absent key reads as Undefined, so leaving "url" out and setting it to null mean the same.
    if (value.isUndefined() || value.isNull())
        return source.defaultDownloadURL;
    if (!value.isString())
        invalid();
    const QString text = value.toString();
    const QUrl url(text, QUrl::StrictMode);
    // A relative link such as "/get" is not resolved against the feed's address; it gives the
    // default page.
    if (text.isEmpty() || !url.isValid() || url.isRelative())
        return source.defaultDownloadURL;
    return isTrusted(url, source.trustedDomains).value_or(source.defaultDownloadURL);
}

std::optional<QString> notesFor(const QJsonValue& value, const QString& language)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        invalid();
    const QJsonObject notes = value.toObject();
    // All entries are checked, not just the one shown, so a feed is valid or invalid alike for
    // users of every language.
    for (auto it = notes.constBegin(); it != notes.constEnd(); ++it) {
        if (!it.value().isString())
            invalid();
    }
    // A blank entry for the language does not fall back to English; only a missing one does.
    const QString key = notes.contains(language) ? language : QStringLiteral("en");
    if (!notes.contains(key))
        return std::nullopt;
    const QString text = notes.value(key).toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<UpdateSource> sourceFrom(const QString& feedBaseUrl, const QString& codeHostDomain,
                                       HttpPolicy::Loopback loopback)
{
    const QString text = feedBaseUrl.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl base(text, QUrl::StrictMode);
    // The two addresses below are copies of the base with a new path, so user info, a query or a
    // fragment would be carried into both.
    if (!HttpPolicy::isAllowedUrl(base, loopback) || !base.userInfo().isEmpty() || base.hasQuery() ||
        base.hasFragment())
        return std::nullopt;
    // "/app//" and "/app" both lead to "/app/version.json", and a lone "/" to "/version.json".
    QString path = base.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    UpdateSource source;
    source.feedURL = base;
    source.feedURL.setPath(path + QStringLiteral("/version.json"));
    source.defaultDownloadURL = base;
    source.defaultDownloadURL.setPath(path + u'/');
    // Stored in lower case because isTrusted() lowers only the link's host and compares the
    // domains as they are.
    source.trustedDomains.append(base.host().toLower());
    const QString codeHost = codeHostDomain.trimmed().toLower();
    if (!codeHost.isEmpty())
        source.trustedDomains.append(codeHost);
    return source;
}

std::optional<FeedAddressFault> addressFault(const QString& feedBaseUrl, HttpPolicy::Loopback loopback)
{
    if (feedBaseUrl.trimmed().isEmpty())
        return FeedAddressFault::blank;
    // Asking sourceFrom() itself keeps the two functions in agreement. The code-hosting domain is
    // left out since it cannot cause a refusal.
    if (sourceFrom(feedBaseUrl, {}, loopback))
        return std::nullopt;
    const QUrl base(feedBaseUrl.trimmed(), QUrl::StrictMode);
    // An address typed without a scheme has an empty one and counts as notHttps. The second test
    // lets a permitted plain http loopback address with, say, a query fall through to unusable.
    if (base.scheme() != QStringLiteral("https") && !HttpPolicy::isAllowedUrl(base, loopback))
        return FeedAddressFault::notHttps;
    return FeedAddressFault::unusable;
}

UpdateInfo parse(const QByteArray& data, const QString& language, const UpdateSource& source)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        invalid();
    const QJsonObject feed = document.object();
    const QJsonValue version = feed.value(QStringLiteral("version"));
    // A missing version is Undefined and fails the string test too.
    if (!version.isString() || !isValidVersion(version.toString()))
        invalid();
    UpdateInfo info;
    info.version = version.toString();
    info.url = downloadLink(feed.value(QStringLiteral("url")), source);
    info.notes = notesFor(feed.value(QStringLiteral("notes")), language);
    return info;
}

bool isNewer(const QString& version, const QString& than)
{
    const QList<qint64> mine = numbers(version);
    const QList<qint64> theirs = numbers(than);
    // The first differing piece decides, so 1.10 is newer than 1.9. Running to the longer length
    // makes 1.2 and 1.2.0 equal, and 1.2.1 newer than 1.2.
    for (qsizetype i = 0; i < qMax(mine.size(), theirs.size()); ++i) {
        const qint64 a = mine.value(i, 0);
        const qint64 b = theirs.value(i, 0);
        if (a != b)
            return a > b;
    }
    return false;
}

std::optional<QUrl> isTrusted(const QUrl& url, const QStringList& trustedDomains)
{
    if (!url.isValid() || url.scheme() != QStringLiteral("https"))
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    for (const QString& domain : trustedDomains) {
        // The dot before the domain lets "dl.example.org" match "example.org" but not
        // "notexample.org".
        if (!domain.isEmpty() && (host == domain || host.endsWith(u'.' + domain)))
            return url;
    }
    return std::nullopt;
}

} // namespace UpdateCore
