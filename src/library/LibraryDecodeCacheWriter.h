#pragma once

#include "core/Game.h"
#include "library/LibraryFileIdentity.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Writes the cache of the decoded library (LibraryDecodeCache) on a thread of its own after a
// library write, so neither that write nor what waits for it waits for the cache. Caches are
// written one at a time, in order; a list handed over while another is being written waits, and
// a newer one replaces it. The list is shared, never copied. Any thread.
class LibraryDecodeCacheWriter {
  public:
    LibraryDecodeCacheWriter() = default;
    LibraryDecodeCacheWriter(const LibraryDecodeCacheWriter&) = delete;
    LibraryDecodeCacheWriter& operator=(const LibraryDecodeCacheWriter&) = delete;
    ~LibraryDecodeCacheWriter();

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

    void run();

    std::mutex m_lock;
    std::condition_variable m_idle;
    std::optional<Job> m_next;
    bool m_running = false;
    std::thread m_thread;
};
