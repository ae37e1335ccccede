#pragma once

#include "scraper/SSMediaType.h"

#include <QSet>
#include <QString>

// What one scrape run fetches and how; every game of the run gets the same options.
struct ScreenScraperDownloadOptions {
    // Only these media are asked of the service.
    QSet<SSMediaType> mediaTypes;
    // Fill the game's empty metadata fields; a game with no media then still completes.
    bool updateGameInfo = false;
    // Download over files already in the ROM tree (and remove their other-extension variants).
    bool overwriteExisting = false;
    // ScreenScraper region code for the media choice.
    QString preferredRegion = QStringLiteral("wor");
    // Language code for the search and the metadata.
    QString preferredLanguage = QStringLiteral("it");
    // Media only of the preferred region; a game without any fails.
    bool strictRegion = false;

    bool operator==(const ScreenScraperDownloadOptions&) const = default;
};
