#pragma once

#include <QSet>

// The media preset with which the main window opens the scrape options: box art, logos (wheels)
// and videos.
enum class ScreenScraperMediaKind {
    covers,
    thumbs,
    videos,
};

using ScreenScraperMediaKinds = QSet<ScreenScraperMediaKind>;
