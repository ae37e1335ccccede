/*
 * Turns a failure kind and its payload into the one English sentence that both what() and
 * description() give. The sentence is built once for the base class at construction and again from
 * the stored kind and payload whenever description() is called, so the two agree.
 */
#include "scraper/ScreenScraperError.h"

#include "core/LocalizationManager.h"
#include "scraper/SSRegion.h"

// The base class is initialized before m_kind and m_payload, so the text has to come from the
// static overload fed with the parameters; the member overload would read fields that do not exist
// yet.
ScreenScraperError::ScreenScraperError(Kind kind, const QString& payload)
    : std::runtime_error(description(kind, payload).toStdString()), m_kind(kind), m_payload(payload)
{
}

QString ScreenScraperError::description() const
{
    return description(m_kind, m_payload);
}

QString ScreenScraperError::description(Kind kind, const QString& payload)
{
    switch (kind) {
    case Kind::apiError:
        return QStringLiteral("ScreenScraper API error: ") + payload;
    case Kind::networkError:
        return QStringLiteral("Network error: ") + payload;
    case Kind::coverRegionUnavailable:
        return QStringLiteral("ScreenScraper has no ") + SSRegion::englishName(payload) +
               QStringLiteral(" cover for this game.");
    case Kind::missingDeveloperCredentials:
        return QStringLiteral("No ScreenScraper developer credentials available. Enter a devid/devpassword "
                              "pair in the ScreenScraper panel.");
    case Kind::notAuthenticated:
        return QStringLiteral("Not authenticated. Please login with your ScreenScraper credentials.");
    case Kind::invalidCredentials:
        return QStringLiteral("Invalid ScreenScraper credentials.");
    case Kind::rateLimitExceeded:
        return QStringLiteral("Rate limit exceeded. Please wait a moment before trying again.");
    case Kind::dailyQuotaExceeded:
        return QStringLiteral("Daily quota exceeded. Please try again tomorrow or upgrade your account.");
    case Kind::gameNotFound:
        return QStringLiteral("Game not found in ScreenScraper database.");
    case Kind::noMediaAvailable:
        return QStringLiteral("No media available for this game.");
    case Kind::fileUnreadable:
        return payload;
    case Kind::serviceNotAnswering:
        return localizedText(QStringLiteral("screenscraper_not_answering"), {payload});
    }
    // The switch has no default, so a new Kind without a case ends here with an empty text.
    return {};
}
