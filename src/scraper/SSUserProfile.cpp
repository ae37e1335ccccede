/*
 * Converts the textual account record into numbers, with a default for each unusable field, and
 * words the profile for the console.
 */
#include "scraper/SSUserProfile.h"

#include <cmath>

SSUserProfile SSUserProfile::from(const SSUser& user, const QString& username)
{
    SSUserProfile profile;
    profile.username = username;
    // The fallback is the member's own initial value, so a missing daily limit stays at 10000.
    profile.niveau = decimal(user.niveau).value_or(profile.niveau);
    profile.maxthreads = decimal(user.maxthreads).value_or(profile.maxthreads);
    profile.requeststoday = decimal(user.requeststoday).value_or(profile.requeststoday);
    profile.maxrequestsperday = decimal(user.maxrequestsperday).value_or(profile.maxrequestsperday);
    return profile;
}

std::optional<qint64> SSUserProfile::decimal(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QStringView digits(*text);
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    // toLongLong alone would accept surrounding spaces, so " 5" has to be turned away here.
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // The whole text is parsed, sign included. The digits are known to be good, so a failure means
    // overflow, as with 9223372036854775808.
    const qint64 value = QStringView(*text).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString SSUserProfile::accountLabel() const
{
    return maxthreads < 2 ? QStringLiteral("Free") : QStringLiteral("Multi-thread");
}

QStringList SSUserProfile::consoleLines(std::chrono::milliseconds spacing) const
{
    QStringList lines{
        QStringLiteral("🧩 ScreenScraper Profile: %1 (Niveau %2, %3)")
            .arg(username, QString::number(niveau), accountLabel()),
        QStringLiteral("   Threads allowed: %1 | Requests today: %2/%3")
            .arg(maxthreads)
            .arg(requeststoday)
            .arg(maxrequestsperday),
        QStringLiteral("   Adaptive delay: %1ms").arg(spacing.count()),
    };
    // A limit of 0 (or less) gives no share to report.
    if (maxrequestsperday > 0) {
        // The test uses the exact share and the text the truncated one: 5050 of 10000 is 50.5,
        // which warns and prints 50%, while 5000 does not warn.
        const double share = double(requeststoday) / double(maxrequestsperday) * 100.0;
        if (share > 50.0)
            lines.append(
                QStringLiteral(
                    "⚠️ [Quota Warning] You've used %1% of daily quota - expect slower responses")
                    .arg(QString::number(std::trunc(share), 'f', 0)));
    }
    return lines;
}
