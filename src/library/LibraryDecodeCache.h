#pragma once

#include "core/Game.h"
#include "library/LibraryFileIdentity.h"
#include "library/LibraryRecoveryResult.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The program's own copy of the games decoded from the library file, in a compact binary form,
// so that a start whose library file did not change need not decode its JSON again. It names the
// library file it was made from with that file's size, modification time and inode, and is used
// only while the file still has them: one that is missing, stale, of another file, of another format
// or damaged (each block carries its checksum) is ignored, and deleting it is always safe. Any
// thread; writes replace the file whole, so a reader never sees half of one.
class LibraryDecodeCache {
  public:
    // No cache at all when `path` is empty: nothing is read or written.
    explicit LibraryDecodeCache(QString path);

    // "Library.cache" in the program's cache folder.
    static QString defaultPath();

    // The games of the library file at `libraryPath`, when the cache holds them for that file as
    // it is now.
    std::optional<LibraryRecoveryResult::Contents> read(const QString& libraryPath) const;
    // Whether the cache was made for the file at `libraryPath` while it had identity `file`; only
    // its header is read.
    bool holds(const QString& libraryPath, const LibraryFileIdentity& file) const;
    // Replaces the cache with `games`, the games of the file at `libraryPath` while it has
    // identity `file`, written a block at a time; false when it could not be written, or when
    // `stop` (asked before each block) said to give up, which leaves the cache as it was.
    bool write(const QList<Game>& games, const QString& libraryPath, const LibraryFileIdentity& file,
               const std::function<bool()>& stop = {}) const;

    const QString& path() const { return m_path; }

  private:
    QString m_path;
};
