#pragma once

#include "scraper/SSGame.h"
#include "scraper/SSMedia.h"
#include "scraper/SSMediaType.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// Which of a game's media files to download for each kind asked for, under the region rules.
// Pure functions; type names and region codes are compared exactly.
namespace ScreenScraperMediaChoice {

// One address per requested kind that the game offers. A cover (boxFront or box3D) yields at most
// one of the two: a three-dimensional box wins over a front.
QMap<SSMediaType, QUrl> getMediaURLs(const SSGame& game, const QSet<SSMediaType>& mediaTypes,
                                     const QString& preferredRegion, bool strict);

// The best media of the type name: strict takes only the preferred region's list of regions; not
// strict falls back to "wor", then "jp", "eu", "us", then any region.
std::optional<SSMedia> findBestMedia(const QList<SSMedia>& medias, const QString& type,
                                     const QString& preferredRegion, bool strict);

} // namespace ScreenScraperMediaChoice
