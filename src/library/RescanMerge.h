#pragma once

#include "core/Game.h"
#include "library/LibraryPathRebaser.h"

#include <QList>
#include <QString>

// Folds a fresh scan of the ROM root into the library the user already has, so
// ids, statistics, favourites, notes and edits survive a rescan.
namespace RescanMerge {

// Folded system, "|", folded canonical title (when set, even if empty) or else the title.
QString canonicalKey(const Game& game);

// The scanned record `scanned` taking the library record `existing`'s id and the
// metadata the scan must not overwrite, then the user's data of `existing`. The
// variants are those of both plus `existing`'s own ROM ("CD" on CD systems, else
// "AES"), each once. `exists` tells whether `existing`'s cover and video are still there.
Game merged(const Game& existing, const Game& scanned, const LibraryPathRebaser::FileExists& exists);

// The scanned games in scan order, each merged with the library game it matches,
// then every library game no scanned game matched, in library order. A library game
// is matched by at most one scanned game: first by its ROM path, then by its own
// variants' ROM paths, and last by canonical key, the first unmatched game in
// library order with that key. An empty scan gives the library unchanged.
// `unmatchedLibrary` receives the library index of each game after the scanned ones.
QList<Game> mergeWithExisting(QList<Game> scanned, const QList<Game>& library,
                              const LibraryPathRebaser::FileExists& exists = LibraryPathRebaser::existsOnDisk,
                              QList<qsizetype>* unmatchedLibrary = nullptr);

} // namespace RescanMerge
