#include "library/LibraryDecodeCacheWriter.h"

#include "library/LibraryDecodeCache.h"

LibraryDecodeCacheWriter::~LibraryDecodeCacheWriter()
{
    waitUntilIdle();
    if (m_thread.joinable())
        m_thread.join();
}

LibraryDecodeCacheWriter& LibraryDecodeCacheWriter::shared()
{
    static LibraryDecodeCacheWriter writer;
    return writer;
}

void LibraryDecodeCacheWriter::submit(QString cachePath, QList<Game> games, QString libraryPath,
                                      LibraryFileIdentity file)
{
    if (cachePath.isEmpty())
        return;
    std::unique_lock lock(m_lock);
    m_next = Job{std::move(cachePath), std::move(games), std::move(libraryPath), file};
    if (m_running)
        return; // the running thread takes it next
    m_running = true;
    // The previous thread has ended: it cleared `m_running` as its last step.
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::thread([this] { run(); });
}

void LibraryDecodeCacheWriter::waitUntilIdle()
{
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [this] { return !m_running; });
}

void LibraryDecodeCacheWriter::run()
{
    for (;;) {
        // The list may hold the last reference to a whole library: freed at the end of the
        // round, not under the lock.
        Job job;
        {
            std::lock_guard lock(m_lock);
            if (!m_next) {
                m_running = false;
                m_idle.notify_all();
                return;
            }
            job = std::move(*m_next);
            m_next.reset();
        }
        const LibraryDecodeCache cache(job.cachePath);
        // A write that left the file as it was (the same text again) leaves its cache valid.
        if (!cache.holds(job.libraryPath, job.file))
            cache.write(job.games, job.libraryPath, job.file);
    }
}
