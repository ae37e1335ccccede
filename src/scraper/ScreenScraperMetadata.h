#pragma once

#include "core/GameInfoUpdate.h"
#include "scraper/SSDate.h"
#include "scraper/SSGame.h"
#include "scraper/SSGenre.h"
#include "scraper/SSLocalizedText.h"

#include <QList>
#include <QString>

#include <optional>

// The descriptive metadata of a ScreenScraper game, in the user's language where it exists.
// Pure functions; string comparisons are exact unless said otherwise.
namespace ScreenScraperMetadata {

// Title, description, developer, publisher, genre, release date and year, players, origin and the
// press score (0 to 20, source "ScreenScraper") of `game`; fields without a value stay absent.
GameInfoUpdate extractGameInfo(const SSGame& game, const QString& preferredLanguage);

// The text in the preferred language, else in English, else the first entry's text.
std::optional<QString> getLocalizedText(const std::optional<QList<SSLocalizedText>>& texts,
                                        const QString& preferredLanguage);
// The same over the game's synopses.
std::optional<QString> getLocalizedDescription(const SSGame& game, const QString& preferredLanguage);

// The genre names joined with ", ", leaving out a genre that is the parent of another in the list.
std::optional<QString> genreDisplayText(const std::optional<QList<SSGenre>>& genres,
                                        const QString& preferredLanguage);

// The trimmed date of the first region of "wor", "us", "eu", "jp" that has one, else the smallest.
std::optional<QString> selectReleaseDate(const std::optional<QList<SSDate>>& dates);

// The number before the first "-" (a bare year included).
std::optional<int> extractYear(const QString& date);

// Trimmed; nothing for an empty count or "0".
std::optional<QString> normalizedPlayerCount(const std::optional<QString>& count);

// The region name of the earliest date.
std::optional<QString> extractOrigin(const SSGame& game);

// The English name of a region code (any case); nothing for a code that names no country, such as
// the service's own "ss"; any other unknown code in upper case.
std::optional<QString> regionDisplayName(const QString& code);

} // namespace ScreenScraperMetadata
