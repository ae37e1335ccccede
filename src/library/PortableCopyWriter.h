#pragma once

#include "core/Game.h"
#include "platform/LatestJobThread.h"

#include <QList>
#include <QString>

#include <future>

// Writes the portable copy of the library on a thread of its own, so a library save never waits
// for it. Copies are written one at a time, in order; a list handed over while another is being
// written waits, and a newer one replaces it, so the copy ends up holding the newest list. Any
// thread.
class PortableCopyWriter {
  public:
    // The one the library writes use.
    static PortableCopyWriter& shared();

    // Writes the copy of `games` into `root` (see PortableLibrary::exportLibrary) soon. With
    // `mayReplace`, a new text is put in place only once it holds true.
    void submit(QList<Game> games, QString root, std::shared_future<bool> mayReplace = {});
    // Returns once every copy handed over so far is written.
    void waitUntilIdle();

  private:
    struct Job {
        QList<Game> games;
        QString root;
        std::shared_future<bool> mayReplace;
    };

    static void write(Job& job);

    LatestJobThread<Job> m_jobs{&write};
};
