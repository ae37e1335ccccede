#pragma once

#include "core/Game.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Writes the portable copy of the library on a thread of its own, so a library save never waits
// for it. Copies are written one at a time, in order; a list handed over while another is being
// written waits, and a newer one replaces it, so the copy ends up holding the newest list. Any
// thread.
class PortableCopyWriter {
  public:
    PortableCopyWriter() = default;
    PortableCopyWriter(const PortableCopyWriter&) = delete;
    PortableCopyWriter& operator=(const PortableCopyWriter&) = delete;
    ~PortableCopyWriter();

    // The one the library writes use.
    static PortableCopyWriter& shared();

    // Writes the copy of `games` into `root` (see PortableLibrary::exportLibrary) soon.
    void submit(QList<Game> games, QString root);
    // Returns once every copy handed over so far is written.
    void waitUntilIdle();

  private:
    struct Job {
        QList<Game> games;
        QString root;
    };

    void run();

    std::mutex m_lock;
    std::condition_variable m_idle;
    std::optional<Job> m_next;
    bool m_running = false;
    std::thread m_thread;
};
