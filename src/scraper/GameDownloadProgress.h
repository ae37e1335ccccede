#pragma once

#include "core/Game.h"
#include "scraper/DownloadStatus.h"
#include "scraper/SSMediaType.h"

#include <QSet>
#include <QString>

#include <optional>

// The progress entry of one game of a scrape run.
struct GameDownloadProgress {
    // The game as the run last saw it: after a successful game, with its new media paths and
    // filled metadata.
    Game game;
    DownloadStatus status = DownloadStatus::pending();
    // Types present for the game at its end, downloaded or found on disk.
    QSet<SSMediaType> mediaDownloaded;
    // Types attempted that failed.
    QSet<SSMediaType> mediaFailed;
    // Metadata was asked for and applied.
    bool infoUpdated = false;
    // The text of the last failure or cancellation.
    std::optional<QString> error;
};
