#pragma once

#include "core/Game.h"
#include "platform/FolderIndex.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Finds a game's preview video: the game's own `video`, else the first matching entry of the
// system's folder in "Videos", else a video named after the ROM beside it. Reads the file system
// only through its seams, and is safe on any thread.
namespace VideoLookup {

// The video extensions, in the order they are tried.
const QStringList& extensions();

struct Seams {
    FolderIndex::Lister listFolder = FolderIndex::listFolder;
    // True for a regular file (links followed): a folder, a FIFO or a device is no file.
    std::function<bool(const QString& path)> isFile = isRegularFile;

    static bool isRegularFile(const QString& path);
};

// Whether a folder entry's name is a video of the ROM whose base name, lower-cased, is `base`:
// a video extension, and before it the base itself or the base followed by "_", "-" or a blank.
bool matchesBaseName(const QString& entryName, const QString& base);

// The path of the game's video, or nullopt. `romRoot` is the ROM root, nullopt or empty for none.
std::optional<QString> videoPath(const Game& game, const std::optional<QString>& romRoot,
                                 const Seams& seams = {});

} // namespace VideoLookup
