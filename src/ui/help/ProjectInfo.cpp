/*
 * Turns the addresses compiled into the program into links and yields an empty URL for text that
 * doesn't pass its checks.
 */
#include "ui/help/ProjectInfo.h"

#include "core/AppPrefs.h"
#include "services/UpdateCore.h"
#include "services/UpdateManager.h"

#include <QRegularExpression>

ProjectInfo ProjectInfo::built()
{
    return {QStringLiteral(ZORVANE_BUILD_NUMBER), QStringLiteral(ZORVANE_SUPPORT_URL),
            QStringLiteral(ZORVANE_SUPPORT_EMAIL), QStringLiteral(ZORVANE_COMMUNITY_URL)};
}

ProjectInfo ProjectInfo::current()
{
    return built().withFeedSite(AppPrefs::string(UpdateManager::feedBaseUrlKey).value_or(QString()));
}

ProjectInfo ProjectInfo::withFeedSite(const QString& feedBaseUrl) const
{
    ProjectInfo info = *this;
    // The build's own site wins. The test is on the checked link, so a support address that isn't
    // valid https counts as none and can be replaced.
    if (!website().isEmpty())
        return info;
    // Without a usable feed the field stays as it was. A feed's address is still checked by
    // httpsLink when website reads it.
    if (const std::optional<UpdateSource> source = UpdateCore::sourceFrom(feedBaseUrl, {}))
        info.supportUrl = source->defaultDownloadURL.toString();
    return info;
}

QUrl ProjectInfo::httpsLink(const QString& text)
{
    // Strict mode rejects malformed text instead of repairing it. Plain http, a missing host and
    // an embedded user name are refused as well.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty())
        return {};
    return url;
}

QUrl ProjectInfo::mailtoLink(const QString& address)
{
    // One address and nothing else: no second recipient, no header fields, no blanks.
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
    const QString trimmed = address.trimmed();
    if (!plain.match(trimmed).hasMatch())
        return {};
    return QUrl(QStringLiteral("mailto:") + trimmed);
}
