#pragma once

#include <QSet>

// Media kinds a scrape can fetch; the scrape-options sheet starts with a set of them chosen.
enum class ScreenScraperMediaKind { covers, thumbs, videos };

using ScreenScraperMediaKinds = QSet<ScreenScraperMediaKind>;
