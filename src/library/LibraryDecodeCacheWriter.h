#pragma once

#include "core/Game.h"
#include "library/LibraryFileIdentity.h"
#include "platform/LatestJobThread.h"

#include <QList>
#include <QString>

#include <atomic>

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
    // Gives up the caches handed over so far, the one being written at its next block, and
    // returns once none holds its list: for an edit of a list the writer still reads, which
    // the library, and its cache, are written again after.
    void letGo();

  private:
    struct Job {
        QString cachePath;
        QList<Game> games;
        QString libraryPath;
        LibraryFileIdentity file;
        quint64 number = 0;
    };

    void write(Job& job) const;

    std::atomic<quint64> m_handedOver{0}; // caches handed over so far
    std::atomic<quint64> m_givenUpTo{0};  // those numbered up to this are given up
    LatestJobThread<Job> m_jobs{[this](Job& job) { write(job); }};
};
