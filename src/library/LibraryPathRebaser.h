#pragma once

#include "core/Game.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Re-points ROM, cover and video paths that still name an old location of the ROM
// root onto the current root, when the same files exist there, so a moved or copied
// ROM folder keeps its library. Safe on any thread.
namespace LibraryPathRebaser {

// Existence test for a path (file or folder); tests pass a fake.
using FileExists = std::function<bool(const QString& path)>;
bool existsOnDisk(const QString& path);

struct RebasedGames {
    QList<Game> games; // input order and length
    qsizetype moved = 0;
};

// Every game replaced by its rebased form when it has one; `moved` counts them.
RebasedGames rebase(const QList<Game>& games, const QString& root, const FileExists& exists = existsOnDisk);

// The changed game (new paths, or duplicate variants dropped); nothing when unchanged.
std::optional<Game> rebase(const Game& game, const QString& root, const FileExists& exists = existsOnDisk);

// The new location of a missing absolute path outside the root: the longest tail of
// at least two components (file and its folder) that exists under the root.
std::optional<QString> rebase(const QString& path, const QString& root,
                              const FileExists& exists = existsOnDisk);

} // namespace LibraryPathRebaser
