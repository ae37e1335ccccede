#include "library/LibraryDecodeCacheWriter.h"

#include "library/LibraryDecodeCache.h"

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
    m_jobs.submit(Job{std::move(cachePath), std::move(games), std::move(libraryPath), file, ++m_handedOver});
}

void LibraryDecodeCacheWriter::waitUntilIdle()
{
    m_jobs.waitUntilIdle();
}

void LibraryDecodeCacheWriter::letGo()
{
    const quint64 upTo = m_handedOver.load();
    quint64 before = m_givenUpTo.load();
    while (before < upTo && !m_givenUpTo.compare_exchange_weak(before, upTo)) {
    }
    // A job given up ends at its next block; the thread drops each job as it ends.
    m_jobs.waitUntilIdle();
}

void LibraryDecodeCacheWriter::write(Job& job) const
{
    const auto givenUp = [this, &job] { return job.number <= m_givenUpTo.load(std::memory_order_relaxed); };
    if (givenUp())
        return;
    const LibraryDecodeCache cache(job.cachePath);
    // A write that left the file as it was (the same text again) leaves its cache valid.
    if (!cache.holds(job.libraryPath, job.file))
        cache.write(job.games, job.libraryPath, job.file, givenUp);
}
