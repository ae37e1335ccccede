#pragma once

#include "core/Game.h"
#include "library/LibraryFileIdentity.h"
#include "platform/LatestJobThread.h"

#include <QList>
#include <QString>

// Writes the cache of the decoded library (LibraryDecodeCache) on a thread of its own after a
// library write, so neither that write nor what waits for it waits for the cache. Caches are
// written one at a time, in order; a list handed over while another is being written waits, and
// a newer one replaces it. The list is shared, never copied. Any thread.
class LibraryDecodeCacheWriter {
  public:
    // The one the library writes use.
    static LibraryDecodeCacheWriter& shared();

    // Caches `games` at `cachePath` (nothing when empty) as the games of the file at
    // `libraryPath` while it has identity `file`, unless the cache holds that file already.
    void submit(QString cachePath, QList<Game> games, QString libraryPath, LibraryFileIdentity file);
    // Returns once every cache handed over so far is written.
    void waitUntilIdle();

  private:
    struct Job {
        QString cachePath;
        QList<Game> games;
        QString libraryPath;
        LibraryFileIdentity file;
    };

    static void write(Job& job);

    LatestJobThread<Job> m_jobs{&write};
};
